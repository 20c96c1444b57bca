// The launch message that a later start of the program hands to the running one over the
// single-instance socket. Any process of the user can connect and send these bytes.
#include "check.hpp"
#include "framework/shared/single_instance.hpp"

using namespace quib;
namespace si = fw::single_instance;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto payload = fuzz::text_of(data, size);
    auto decoded = si::decode(payload);
    if (decoded) {
        // The encoding is canonical: encoding the decoded message gives the length and the same bytes.
        const std::string encoded = si::encode(*decoded);
        FUZZ_CHECK(encoded.size() == payload.size() + 4);
        FUZZ_CHECK(encoded.substr(4) == payload);
        const std::uint32_t length = (std::uint32_t(std::uint8_t(encoded[0])) << 24) |
                                     (std::uint32_t(std::uint8_t(encoded[1])) << 16) |
                                     (std::uint32_t(std::uint8_t(encoded[2])) << 8) |
                                     std::uint8_t(encoded[3]);
        FUZZ_CHECK(length == payload.size());
    } else {
        FUZZ_CHECK(!decoded.error().message.empty());
    }

    // Any message made of the input (arguments split at NUL bytes, the last piece the directory)
    // survives encoding and decoding.
    fw::LaunchMessage message;
    std::string_view rest = payload;
    for (auto nul = rest.find('\0'); nul != std::string_view::npos; nul = rest.find('\0')) {
        message.args.emplace_back(rest.substr(0, nul));
        rest.remove_prefix(nul + 1);
    }
    message.cwd = std::string(rest);
    const std::string encoded = si::encode(message);
    auto back = si::decode(std::string_view(encoded).substr(4));
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(back->args == message.args && back->cwd == message.cwd);
    return 0;
}
