#pragma once
#include "quib/build_config.hpp"

#include <string_view>

namespace quib {

inline constexpr std::string_view LOCAL_ORIGIN = build::local_origin;
inline constexpr std::string_view default_route = "/library";
inline constexpr std::string_view background_arg = "--background";
inline constexpr std::string_view route_arg = "--route=";

// The user agent of the player windows; the floating window appends " QuibFloating".
inline constexpr std::string_view base_user_agent = build::user_agent;

} // namespace quib
