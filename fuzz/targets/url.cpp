// The URL parser: page addresses checked against the permission table and the local origin, and
// addresses handed to the system's opener.
#include "framework/url.hpp"

#include "check.hpp"

using namespace quib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto url = fw::parse_url(fuzz::text_of(data, size));
    if (!url) {
        FUZZ_CHECK(url.error().message == "Invalid URL");
        return 0;
    }
    FUZZ_CHECK(!url->scheme.empty());
    for (char c : url->scheme)
        FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
    if (url->special())
        FUZZ_CHECK(url->host.has_value() && url->path.starts_with('/'));

    // The serialisation is a fixed point: it parses to the same address and serialises unchanged.
    const std::string serialised = url->serialize();
    auto again = fw::parse_url(serialised);
    FUZZ_CHECK_MSG(again.has_value(), serialised);
    FUZZ_CHECK_MSG(again->serialize() == serialised, serialised + " -> " + again->serialize());
    FUZZ_CHECK_MSG(again->origin() == url->origin(), serialised);
    FUZZ_CHECK(again->host == url->host && again->port == url->port && again->path == url->path &&
               again->query == url->query && again->fragment == url->fragment);
    // Nothing that needs percent-encoding is left in the serialisation.
    for (unsigned char c : serialised)
        FUZZ_CHECK_MSG(c >= 0x20 && c < 0x7f, serialised);
    return 0;
}
