#pragma once
#include <string_view>

namespace quib {

inline constexpr std::string_view LOCAL_ORIGIN = "http://localhost:3018";
inline constexpr std::string_view default_route = "/library";
inline constexpr std::string_view background_arg = "--background";
inline constexpr std::string_view route_arg = "--route=";

// The user agent of the player windows; the floating window appends " QuibFloating".
inline constexpr std::string_view base_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/130.0.0.0 Safari/537.36 QuibDesktop/0.1.28";

} // namespace quib
