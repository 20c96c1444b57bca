#pragma once
// The JSON texts of a Cast session: the page's texts for the receiver application, checked before
// they are queued, and the payloads a device sends, read without trusting their shape.
#include "common/result.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace quib::cast {

inline constexpr std::size_t max_cast_message = 0x100000;
// Far deeper than any message of the Cast protocol or of the receiver application. Every walk over
// a parsed tree (copy, comparison, dump, destruction of some versions) recurses once per level, so
// a device's payload nested more deeply is never built.
inline constexpr std::size_t max_payload_depth = 64;

// Too large, or not exactly one JSON value with only whitespace around it.
result<void> check_cast_message(std::string_view message);

// A device's payload as JSON: null when it is not JSON, none when it nests deeper than
// max_payload_depth (the message is dropped unread).
std::optional<nlohmann::json> parse_device_payload(std::string_view payload);

} // namespace quib::cast
