/*
 * Writes, removes and inspects the desktop entry that starts the program at login. Enabling quotes
 * the argument vector as a command line and then escapes that line as a key-file value; the query
 * undoes the two layers in the opposite order and compares the first argument with the executable.
 * All three operations find the file through entry_path(). The entry on disk is the state: no flag
 * is cached here, so an edit made by the user or the desktop shows at the next query.
 */
#include "framework/shared/xdg_autostart.hpp"

#include "common/files.hpp"
#include "framework/paths.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace quib::fw {
namespace desktop_entry {
namespace {

// One of these anywhere in an argument forces quotes around the whole of it. "%" is not among
// them, since it is handled by doubling.
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view escaped_in_quotes = "\"`$\\";

std::string double_percent(std::string_view s) {
    std::string out;
    for (char c : s) {
        out.push_back(c);
        if (c == '%')
            out.push_back('%');
    }
    return out;
}

// Works from left to right and keeps a lone "%": "50%%" gives "50%", and "%%%" gives "%%".
std::string undouble_percent(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out.push_back(s[i]);
        if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%')
            ++i;
    }
    return out;
}

} // namespace

// An empty argument becomes a pair of quotes, as it would otherwise vanish between two spaces. The
// argument a "b" becomes "a \"b\"", and 50% needs no quotes but becomes 50%%.
std::string quote_exec_argument(std::string_view arg) {
    const bool needs_quotes = arg.empty() || arg.find_first_of(reserved) != std::string_view::npos;
    if (!needs_quotes)
        return double_percent(arg);
    std::string out = "\"";
    for (char c : arg) {
        if (escaped_in_quotes.find(c) != std::string_view::npos)
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return double_percent(out);
}

std::string exec_command_line(const std::vector<std::string>& argv) {
    std::string out;
    for (const auto& a : argv) {
        // A quoted argument is never empty text, so out is empty only before the first one and no
        // separator goes missing.
        if (!out.empty())
            out.push_back(' ');
        out += quote_exec_argument(a);
    }
    return out;
}

// Applied on top of the Exec quoting, so backslashes multiply: the argument a\$b is quoted as
// "a\\\$b" and stored as "a\\\\\\$b". Escaping line breaks keeps a value on its one line.
std::string escape_string_value(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        // Readers trim the space after "=", so a leading one must be spelled out.
        case ' ':
            out += i == 0 ? "\\s" : " ";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string unescape_string_value(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (char c = value[++i]) {
        case '\\':
            out.push_back('\\');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 's':
            out.push_back(' ');
            break;
        default:
            // An unknown escape keeps its backslash, so the Exec parser still sees a sequence such
            // as \" or \$ that was written with a single backslash.
            out.push_back('\\');
            out.push_back(c);
        }
    }
    return out;
}

// Only spaces separate arguments, and a run of them yields no empty ones; an explicit "" does. The
// line must have been through unescape_string_value() already, or doubled backslashes would be
// read wrongly.
[[nodiscard]] result<std::vector<std::string>> parse_exec_command_line(std::string_view line) {
    std::vector<std::string> argv;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string arg;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // Inside quotes a backslash escapes just the four characters that
                // quote_exec_argument() escapes; before any other it is an ordinary character.
                if (c == '\\' && i < line.size() && escaped_in_quotes.find(line[i]) != std::string_view::npos)
                    c = line[i++];
                arg.push_back(c);
            }
            if (!closed)
                return fail("unterminated quote in Exec");
            if (i < line.size() && line[i] != ' ')
                return fail("text after a closing quote in Exec");
        } else {
            while (i < line.size() && line[i] != ' ')
                arg.push_back(line[i++]);
        }
        // Percent signs are halved after the quotes are gone, the reverse of the order in which
        // quote_exec_argument() adds them.
        argv.push_back(undouble_percent(arg));
    }
    return argv;
}

} // namespace desktop_entry

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // The carriage return is dropped at the end only, which lets files with CRLF line ends be
    // read.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

struct EntryKeys {
    std::optional<std::string> exec, hidden, gnome_enabled;
};

// Reads the keys we judge the entry by from its main group; other groups and keys are not ours.
EntryKeys read_entry_keys(std::string_view text) {
    EntryKeys keys;
    bool in_main_group = false;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Any other group header ends the main group, so an Exec line in an action group is
            // not taken for the entry's own.
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        auto eq = line.find('=');
        if (!in_main_group || eq == std::string_view::npos)
            continue;
        std::string_view key = trim(line.substr(0, eq));
        // Trimming comes before unescaping; a leading space written as \s would be lost the other
        // way round.
        std::string value = desktop_entry::unescape_string_value(trim(line.substr(eq + 1)));
        // The first occurrence counts, as for the readers that launch the entry.
        if (key == "Exec" && !keys.exec)
            keys.exec = value;
        if (key == "Hidden" && !keys.hidden)
            keys.hidden = value;
        if (key == "X-GNOME-Autostart-enabled" && !keys.gnome_enabled)
            keys.gnome_enabled = value;
    }
    return keys;
}

} // namespace

XdgAutostart::XdgAutostart(std::string app_id, std::string product_name, std::filesystem::path executable,
                           std::vector<std::string> args)
    : app_id_(std::move(app_id)), product_name_(std::move(product_name)), executable_(std::move(executable)),
      args_(std::move(args)) {
    // If the link cannot be read, the path stays empty. The constructor reports nothing; enable()
    // is where it fails.
    if (executable_.empty()) {
        std::error_code ec;
        executable_ = std::filesystem::read_symlink("/proc/self/exe", ec);
    }
}

result<std::filesystem::path> XdgAutostart::entry_path() const {
    // The id becomes a file name, so a slash or a dot name that would lead to another place is
    // refused.
    if (app_id_.empty() || app_id_.find('/') != std::string::npos || app_id_ == "." || app_id_ == "..")
        return fail("invalid application id for the autostart entry");
    auto config = user_config_dir();
    if (!config)
        return propagate(config);
    return *config / "autostart" / (app_id_ + ".desktop");
}

std::string XdgAutostart::entry_text() const {
    std::vector<std::string> argv{executable_.string()};
    argv.insert(argv.end(), args_.begin(), args_.end());
    const std::string& name = product_name_.empty() ? app_id_ : product_name_;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           desktop_entry::escape_string_value(name) +
           "\n"
           "Exec=" +
           desktop_entry::escape_string_value(desktop_entry::exec_command_line(argv)) +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

result<void> XdgAutostart::enable() {
    if (executable_.empty())
        return fail("cannot find the program's own path for the autostart entry");
    // Exec may quote anything in a path but "=", which it does not allow in the program's name.
    if (executable_.string().find('=') != std::string::npos)
        return fail("the program path " + executable_.string() +
                    " cannot be started at login: it contains \"=\"");
    auto path = entry_path();
    if (!path)
        return propagate(path);
    return write_file_atomic(*path, entry_text());
}

result<void> XdgAutostart::disable() {
    auto path = entry_path();
    if (!path)
        return propagate(path);
    // An entry that is already gone counts as success, so disabling twice is fine.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT)
        return fail("cannot remove " + path->string() + ": " + std::strerror(errno));
    return {};
}

result<bool> XdgAutostart::is_enabled() const {
    auto path = entry_path();
    if (!path)
        return propagate(path);
    std::error_code ec;
    if (!std::filesystem::exists(*path, ec)) {
        // A file that simply does not exist leaves ec clear; an error here means that the question
        // could not be answered, for example for lack of permission.
        if (ec)
            return fail("cannot inspect " + path->string() + ": " + ec.message());
        return false;
    }
    auto text = read_file(*path);
    if (!text)
        return propagate(text);
    EntryKeys keys = read_entry_keys(*text);
    if (keys.hidden && trim(*keys.hidden) == "true")
        return false;
    if (keys.gnome_enabled && trim(*keys.gnome_enabled) == "false")
        return false;
    if (!keys.exec)
        return false;
    // A malformed Exec answers false rather than an error. Only the program is compared: changed
    // arguments still count as enabled, but an entry that names another path does not.
    auto argv = desktop_entry::parse_exec_command_line(*keys.exec);
    return argv && !argv->empty() && argv->front() == executable_.string();
}

} // namespace quib::fw
