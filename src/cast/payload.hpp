#pragma once
// The JSON texts of a Cast session: the page's texts for the receiver application, checked before
// they are queued.
#include "common/result.hpp"

#include <cstddef>
#include <string_view>

namespace quib::cast {

inline constexpr std::size_t max_cast_message = 0x100000;

// Too large, or not exactly one JSON value with only whitespace around it.
result<void> check_cast_message(std::string_view message);

} // namespace quib::cast
