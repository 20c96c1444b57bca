/*
 * Turns a page's menu description into native entries and a side table, and carries the user's
 * choice back. Each choosable entry has an id made of the prefix and its index in the table. When
 * a menu event brings such an id, its index is stored in the shared Popup under the mutex until it
 * is taken. The index has meaning only together with the table that show_popup_menu returned for
 * the same menu.
 */
#include "popup/popup.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace quib {

std::string cut_label(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes belong to the scalar value already counted.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // The cut falls on the first byte of the character after the limit, so no character is
        // split. With limit 2, "aéb" stops at byte 3 and gives "aé", which is three bytes long.
        if (count++ == limit)
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

namespace {

// The budget is shared by reference through the recursion and so bounds the whole tree, while
// popup_list_limit bounds each list. Lists exist at depths 0 to 3; a submenu below that comes out
// empty.
std::vector<fw::MenuEntry> build_list(const std::vector<MenuItem>& items, int depth,
                                      std::vector<PopupEntry>& table, std::size_t& budget) {
    using Kind = MenuItem::Kind;
    std::vector<fw::MenuEntry> built;
    if (depth > popup_depth_limit)
        return built;
    const auto taken = std::min(items.size(), popup_list_limit);
    for (std::size_t i = 0; i < taken && budget > 0; ++i) {
        --budget;
        const auto& item = items[i];
        if (item.kind == Kind::separator) {
            built.push_back(fw::MenuEntry::separator());
            continue;
        }
        auto text = cut_label(item.label.value_or(""));
        const bool enabled = item.enabled.value_or(true);
        if (item.submenu) {
            // A submenu takes no index itself, but its children are added to the table before the
            // entries that follow it: for A, a submenu of B and C, then D, the indexes are 0, 1, 2
            // and 3.
            built.push_back(fw::MenuEntry::submenu(std::move(text), enabled,
                                                   build_list(*item.submenu, depth + 1, table, budget)));
            continue;
        }
        // The id uses the table's size before the entry is added, so exactly one table entry must
        // be added below for each id made here.
        auto id = std::string(popup_id_prefix) + std::to_string(table.size());
        if (item.kind == Kind::checkbox || item.kind == Kind::radio)
            built.push_back(
                fw::MenuEntry::check(std::move(id), std::move(text), enabled, item.checked.value_or(false)));
        else
            built.push_back(fw::MenuEntry::item(std::move(id), std::move(text), enabled));
        // A share item without a url is answered like an ordinary item, by its id.
        if (item.kind == Kind::share && item.url)
            table.emplace_back(PopupShareEntry{*item.url});
        else
            table.emplace_back(PopupIdEntry{item.id});
    }
    return built;
}

double clamped(double v) {
    return std::clamp(v, -popup_position_limit, popup_position_limit);
}

} // namespace

std::vector<fw::MenuEntry> build_popup_items(const std::vector<MenuItem>& items, int depth,
                                             std::vector<PopupEntry>& table) {
    std::size_t budget = popup_entry_limit;
    return build_list(items, depth, table, budget);
}

result<std::vector<PopupEntry>> show_popup_menu(const fw::Window& window, const std::vector<MenuItem>& items,
                                                const std::optional<MenuPosition>& at) {
    std::vector<PopupEntry> table;
    auto entries = build_popup_items(items, 0, table);
    std::optional<fw::LogicalPosition> where;
    if (at)
        // Converted to whole pixels further down, where a value out of range would be undefined.
        where = fw::LogicalPosition{clamped(at->x), clamped(at->y)};
    if (auto shown = fw::popup_context_menu(window, entries, where); !shown)
        return propagate(shown);
    return table;
}

std::optional<std::uint64_t> take_popup_choice(Popup& popup) {
    std::lock_guard lock(popup.choice_mutex);
    // Taking the choice empties the slot, so one choice is not answered twice.
    return std::exchange(popup.choice, std::nullopt);
}

void parse_popup_item_id(Popup& popup, std::string_view id) {
    if (!id.starts_with(popup_id_prefix))
        return;
    auto rest = id.substr(popup_id_prefix.size());
    // std::from_chars accepts no plus sign, so one is removed first: "+5" and "5" both give 5.
    if (rest.starts_with('+'))
        rest.remove_prefix(1);
    if (rest.empty())
        return;
    std::uint64_t index = 0;
    const auto* end = rest.data() + rest.size();
    auto [ptr, ec] = std::from_chars(rest.data(), end, index);
    // The whole rest must be a number that fits: "12x", "-1" or an overflowing value leaves the
    // recorded choice as it was.
    if (ec != std::errc() || ptr != end)
        return;
    std::lock_guard lock(popup.choice_mutex);
    popup.choice = index;
}

} // namespace quib
