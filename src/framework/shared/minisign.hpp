#pragma once
// Verification of minisign signatures (Ed25519; over the data itself, or over its BLAKE2b-512 hash
// for the prehashed form) with libsodium. Every malformed or unexpected input is refused: there is
// no lenient path.
#include "common/result.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quib::fw {

struct MinisignKey {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> key{};
};

// The text of a public-key file ("untrusted comment: …" line, then the key line), or the key line
// alone.
[[nodiscard]] result<MinisignKey> parse_minisign_key(std::string_view text);
// Base64 of a public-key file, as the build carries the updater's key.
[[nodiscard]] result<MinisignKey> decode_minisign_key_setting(std::string_view base64);

struct MinisignSignature {
    bool prehashed = false; // "ED": the signature covers BLAKE2b-512 of the data
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The four lines of a signature file.
[[nodiscard]] result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Verifies `data` against the signature text with whichever of `keys` has the signature's key id,
// including the global signature over the trusted comment; gives the trusted comment.
[[nodiscard]] result<std::string> verify_minisign(const std::vector<MinisignKey>& keys,
                                                  std::string_view signature_text, std::string_view data);

} // namespace quib::fw
