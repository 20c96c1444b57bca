#pragma once
// Context menus of the player pages: the menu built from a page's items, its entry table, and the
// chosen entry that the menu event records.
#include "framework/app.hpp"
#include "framework/menu.hpp"
#include "popup/popup_items.hpp"
#include "popup/popup_state.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quib {

inline constexpr std::string_view popup_id_prefix = "quib-popup-";
inline constexpr std::size_t popup_list_limit = 60;
inline constexpr int popup_depth_limit = 3;
inline constexpr std::size_t popup_label_limit = 120;
// Entries of one menu in all, separators and submenus included; the rest of a larger menu is cut.
inline constexpr std::size_t popup_entry_limit = 1000;
// How far from the window's origin, in logical pixels, a menu may be asked to open.
inline constexpr double popup_position_limit = 100000;

// What choosing one entry of the menu does: answer the item's id, or open a share link.
struct PopupIdEntry {
    std::optional<std::string> id;
    bool operator==(const PopupIdEntry&) const = default;
};
struct PopupShareEntry {
    std::string url;
    bool operator==(const PopupShareEntry&) const = default;
};
using PopupEntry = std::variant<PopupIdEntry, PopupShareEntry>;

// The first `limit` Unicode scalar values of UTF-8 text.
std::string cut_label(std::string_view text, std::size_t limit = popup_label_limit);

// Builds one list at `depth` (0 for the top list); every choosable entry gets the next index of
// `table`, depth first. At most popup_entry_limit entries are built in all.
std::vector<fw::MenuEntry> build_popup_items(const std::vector<MenuItem>& items, int depth,
                                             std::vector<PopupEntry>& table);

// Event-loop thread: shows the menu and answers its entry table once it has closed.
[[nodiscard]] result<std::vector<PopupEntry>> show_popup_menu(const fw::Window& window,
                                                              const std::vector<MenuItem>& items,
                                                              const std::optional<MenuPosition>& at);

std::optional<std::uint64_t> take_popup_choice(Popup& popup);

// Records the index of a context-menu id; any other id is left alone.
void parse_popup_item_id(Popup& popup, std::string_view id);

} // namespace quib
