#pragma once
// What a page asks a context menu to show, as the menu command decodes it.
#include <optional>
#include <string>
#include <vector>

namespace quib {

// One entry of a context-menu description (`items` of `popup_menu`).
struct MenuItem {
    enum class Kind { normal, separator, checkbox, radio, share };
    Kind kind = Kind::normal;
    std::optional<std::string> id;
    std::optional<std::string> label;
    std::optional<bool> enabled;
    std::optional<bool> checked;
    std::optional<std::string> url;
    std::optional<std::vector<MenuItem>> submenu;
};

// `at` of `popup_menu`, logical pixels in the calling window.
struct MenuPosition {
    double x = 0;
    double y = 0;
};

} // namespace quib
