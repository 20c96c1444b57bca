#pragma once
// The JSON reading of command payloads, with the failure texts that pages see: the reader's own
// descriptions ("invalid type: string \"x\", expected a boolean", "missing field `volume`",
// "duplicate field `title`", ...). Payloads keep their key order; a key given twice keeps its last
// value and is remembered, so records that must refuse it can.
#include "common/result.hpp"

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

namespace quib::commands {

using Json = nlohmann::ordered_json;

struct Payload {
    Json value;
    // JSON pointers of members whose key appeared more than once in their object.
    std::set<std::string> duplicates;
};

[[nodiscard]] result<Payload> parse_payload(std::string_view text);

// A value being read: the JSON and where it sits in the payload.
struct Node {
    const Json& json;
    std::string pointer;
    const Payload& payload;

    Node member(const std::string& key) const;
    Node element(std::size_t index) const;
    bool duplicated(const std::string& key) const;
};

// What the reader says it found: "string \"x\"", "integer `5`", "map", ...
std::string describe_value(const Json& value);
inline std::string invalid_type(const Json& value, std::string_view expected) {
    return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}
std::string unknown_variant(std::string_view name, std::initializer_list<std::string_view> variants);

[[nodiscard]] result<std::string> read_string(const Json& value);
[[nodiscard]] result<bool> read_bool(const Json& value);
[[nodiscard]] result<double> read_f64(const Json& value);

} // namespace quib::commands
