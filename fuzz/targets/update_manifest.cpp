// The update host's answers: the manifest, and the signature text and key that it and the build
// carry. What the manifest offers must be an https package address with a version.
#include "framework/shared/update_manifest.hpp"

#include "check.hpp"
#include "common/semver.hpp"
#include "framework/shared/minisign.hpp"
#include "framework/url.hpp"

using namespace quib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::text_of(data, size);
    if (auto offer = fw::read_update_manifest(text, fw::installer_platform)) {
        FUZZ_CHECK(SemVer::parse(offer->version).has_value());
        auto url = fw::parse_url(offer->url);
        FUZZ_CHECK_MSG(url && url->scheme == "https" && url->host && !url->host->empty(), offer->url);
        FUZZ_CHECK(!offer->signature.empty());
    }
    if (auto sig = fw::parse_minisign_signature(text))
        FUZZ_CHECK(sig->trusted_comment.find('\n') == std::string::npos);
    (void)fw::parse_minisign_key(text);
    // Without a key that matches, nothing verifies.
    FUZZ_CHECK(!fw::verify_minisign({}, text, text).has_value());
    return 0;
}
