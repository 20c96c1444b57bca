// The parts of the menu layer that do not depend on the backend: the role entries and the
// shortcut notation.
#include "framework/detail/menu_roles.hpp"
#include "framework/menu.hpp"

#include <array>
#include <cctype>

namespace quib::fw {
namespace {

// One row of the table that the role functions below read. The texts are string_views over
// literals, so the views handed out by role_id and its siblings stay valid for the whole run.
struct RoleInfo {
    MenuRole role;
    std::string_view id;
    std::string_view text;
    std::string_view accelerator;
    bool registered;
};

// The desktop's usual texts and keys. The editing keys are shown beside their entries but left
// to the web view, which handles them in its text fields.
constexpr std::array<RoleInfo, 11> roles = {{
    {MenuRole::quit, "quib-menu-quit", "Quit", "CmdOrCtrl+Q", true},
    {MenuRole::close_window, "quib-menu-close-window", "Close Window", "CmdOrCtrl+W", true},
    {MenuRole::undo, "quib-menu-undo", "Undo", "CmdOrCtrl+Z", false},
    {MenuRole::redo, "quib-menu-redo", "Redo", "Shift+CmdOrCtrl+Z", false},
    {MenuRole::cut, "quib-menu-cut", "Cut", "CmdOrCtrl+X", false},
    {MenuRole::copy, "quib-menu-copy", "Copy", "CmdOrCtrl+C", false},
    {MenuRole::paste, "quib-menu-paste", "Paste", "CmdOrCtrl+V", false},
    {MenuRole::select_all, "quib-menu-select-all", "Select All", "CmdOrCtrl+A", false},
    {MenuRole::minimize, "quib-menu-minimize", "Minimize", "", false},
    {MenuRole::maximize, "quib-menu-maximize", "Maximize", "", false},
    {MenuRole::fullscreen, "quib-menu-fullscreen", "Full Screen", "F11", true},
}};

// Linear lookup by role. The table holds a row for each MenuRole, so the fallback serves only a
// value without a row; a role added to the enum but not to the table would appear with Quit's id,
// text and shortcut.
const RoleInfo& info(MenuRole role) {
    for (const auto& r : roles)
        if (r.role == role)
            return r;
    return roles[0];
}

// Compares ASCII words without regard to case. The casts matter because std::tolower is undefined
// for a negative char, which a byte of UTF-8 text can be.
bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool one_of(std::string_view word, std::initializer_list<std::string_view> names) {
    for (auto n : names)
        if (same_word(word, n))
            return true;
    return false;
}

// These spellings are what key_name returns whatever case was typed, so "pageup" becomes "PageUp"
// and equal shortcuts compare equal.
constexpr std::array<std::string_view, 16> named_keys = {
    "Space", "Tab",    "Enter",    "Escape", "Backspace", "Delete", "Insert", "Home",
    "End",   "PageUp", "PageDown", "Up",     "Down",      "Left",   "Right",  "Plus"};

// Turns the last word of a shortcut into its one canonical name, or nothing when it is no known
// key. The word must not be empty, since word[0] is read below; parse_accelerator always passes at
// least one character.
std::optional<std::string> key_name(std::string_view word) {
    if (word.size() == 1) {
        const auto c = static_cast<unsigned char>(word[0]);
        // Control characters, the space and bytes outside ASCII are refused; the space bar has to
        // be written "Space".
        if (c <= 0x20 || c >= 0x7f)
            return std::nullopt;
        // Upper-casing does not imply Shift: "Ctrl+a" and "Ctrl+A" both give key "A" with shift
        // left false.
        return std::string(1, static_cast<char>(std::toupper(c)));
    }
    for (auto name : named_keys)
        if (same_word(word, name))
            return std::string(name);
    // A lone "F" was taken as a letter above, so at least one more character follows here. The
    // three-character limit keeps n at 99 or below.
    if ((word[0] == 'F' || word[0] == 'f') && word.size() <= 3) {
        int n = 0;
        for (char c : word.substr(1)) {
            if (c < '0' || c > '9')
                return std::nullopt;
            n = n * 10 + (c - '0');
        }
        // The check on word[1] refuses leading zeros: "f5" gives "F5" and "F24" passes, while
        // "F05", "F0" and "F25" fail.
        if (n >= 1 && n <= 24 && word[1] != '0')
            return "F" + std::to_string(n);
    }
    return std::nullopt;
}

} // namespace

// Starts from a plain item to fill in id, text and shortcut, then turns it into a role entry. The
// kind must be set afterwards, because item() leaves it at Kind::item.
MenuEntry MenuEntry::predefined(MenuRole role) {
    const auto& r = info(role);
    MenuEntry e = item(std::string(r.id), std::string(r.text), true, std::string(r.accelerator));
    e.kind = Kind::role;
    e.role = role;
    return e;
}

std::string_view role_id(MenuRole role) {
    return info(role).id;
}
std::string_view role_text(MenuRole role) {
    return info(role).text;
}
std::string_view role_accelerator(MenuRole role) {
    return info(role).accelerator;
}
bool role_shortcut_registered(MenuRole role) {
    return info(role).registered;
}

// Walks the words from left to right: each one but the last must be a modifier, and the last must
// be the key. So "Shift+Ctrl+A" equals "Ctrl+Shift+A", a repeated modifier changes nothing, and
// "A+Ctrl" fails because "A" is no modifier. Any failure reports the whole text as it was given.
result<Accelerator> parse_accelerator(std::string_view text) {
    Accelerator out;
    const auto invalid = [&] { return fail("Invalid shortcut \"" + std::string(text) + "\""); };
    if (text.empty())
        return invalid();
    std::size_t start = 0;
    while (true) {
        // A "+" right after a separator (or alone) is the key itself: "CmdOrCtrl++".
        std::size_t end = text.find('+', start == text.size() - 1 ? text.size() : start + 1);
        if (end == std::string_view::npos)
            end = text.size();
        // The search starts one character past start, so the word is never empty. In "CmdOrCtrl++"
        // the first word ends at 9, start becomes 10, the last index, and the word is "+". In
        // "Ctrl++B" the last word is "+B", which is no key.
        const auto word = text.substr(start, end - start);
        const bool last = end == text.size();
        if (last) {
            auto key = key_name(word);
            if (!key)
                return invalid();
            // Gives the character the same name as the written word, so "Ctrl++" and "Ctrl+Plus"
            // parse to equal values.
            out.key = *key == "+" ? "Plus" : *key;
            return out;
        }
        if (one_of(word, {"CmdOrCtrl", "CommandOrControl", "Ctrl", "Control"}))
            out.control = true;
        else if (one_of(word, {"Alt", "Option"}))
            out.alt = true;
        else if (one_of(word, {"Shift"}))
            out.shift = true;
        else if (one_of(word, {"Super", "Meta", "Cmd", "Command"}))
            out.super = true;
        else
            return invalid();
        start = end + 1;
        // Catches a text that ends in a separator, such as "Ctrl+", and keeps start inside the
        // text for the next round.
        if (start >= text.size())
            return invalid();
    }
}

namespace detail {

// Returns true when the role was dealt with here, even if the window refused the request, since
// those results are dropped. False means an editing role, which this function leaves to its
// caller.
bool perform_window_role(const App& app, const Window& window, MenuRole role) {
    switch (role) {
    case MenuRole::quit:
        app.request_exit(0);
        return true;
    case MenuRole::close_window:
        (void)window.close();
        return true;
    case MenuRole::minimize:
        (void)window.minimize();
        return true;
    case MenuRole::maximize:
        (void)window.maximize();
        return true;
    case MenuRole::fullscreen:
        // Toggles from the window's present state; when that state cannot be read, nothing is
        // changed.
        if (auto on = window.is_fullscreen())
            (void)window.set_fullscreen(!*on);
        return true;
    default:
        return false;
    }
}

} // namespace detail
} // namespace quib::fw
