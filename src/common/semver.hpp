#pragma once
// Semantic versions (semver.org 2.0.0): the program's own version and the versions that an update
// offers are compared with these.
#include "common/result.hpp"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace quib {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre;   // pre-release, without the "-"
    std::string build; // build metadata, without the "+"
    [[nodiscard]] static result<SemVer> parse(std::string_view text);
    std::string to_string() const;
    // Semantic-version precedence (build metadata is ignored).
    std::strong_ordering operator<=>(const SemVer& other) const;
    bool operator==(const SemVer& other) const { return std::is_eq(*this <=> other); }
};

} // namespace quib
