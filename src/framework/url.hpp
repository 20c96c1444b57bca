#pragma once
// Absolute URLs in their standard serialisation: origins, the permission patterns and the
// addresses handed to the system are all compared in this form.
#include "common/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quib::fw {

// A parsed absolute URL in its standard serialisation: scheme and host lower case, the scheme's
// default port dropped, dot segments removed, and the characters that a URL may not carry
// percent-encoded.
struct Url {
    std::string scheme; // without ":"
    std::string username;
    std::string password;
    std::optional<std::string> host;   // none for URLs without an authority (mailto:, about:blank)
    std::optional<std::uint16_t> port; // none when absent or the scheme's default
    std::string path;                  // "/..." for hierarchical URLs, the opaque text otherwise
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool special() const;
    // "scheme://host[:port]" for http, https, ws, wss and ftp; "null" (an opaque origin) otherwise.
    std::string origin() const;
    std::string serialize() const;
};

[[nodiscard]] result<Url> parse_url(std::string_view text);

} // namespace quib::fw
