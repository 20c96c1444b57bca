// The built-in file responder on the paths of GET and HEAD requests.
#include "check.hpp"
#include "fixture_assets.hpp"
#include "server/file_responder.hpp"

using namespace quib;
namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::FixtureAssets assets;
    const auto path = fuzz::text_of(data, size);
    const auto get = server::serve_asset(assets, path, false);
    const auto head = server::serve_asset(assets, path, true);

    const auto status = get.result();
    FUZZ_CHECK(status == http::status::ok || status == http::status::not_found ||
               status == http::status::bad_request);
    // HEAD answers as GET does, without the body.
    FUZZ_CHECK(head.result() == status);
    FUZZ_CHECK(head.body().size() == 0);
    FUZZ_CHECK(head[http::field::content_length] == get[http::field::content_length]);
    FUZZ_CHECK(head[http::field::content_type] == get[http::field::content_type]);
    if (path.find("..") != std::string_view::npos || path.find('\0') != std::string_view::npos)
        FUZZ_CHECK(status == http::status::bad_request);
    if (status != http::status::ok) {
        FUZZ_CHECK(get.body().size() == 0);
        return 0;
    }
    // The body is one of the provider's files, whole, and the length says so.
    const std::string_view body(get.body().data(), get.body().size());
    bool known = false;
    for (const auto& [key, bytes] : assets.list_assets())
        known = known || (bytes.data() == body.data() && bytes.size() == body.size());
    FUZZ_CHECK(known);
    FUZZ_CHECK(get[http::field::content_length] == std::to_string(body.size()));
    FUZZ_CHECK(!get[http::field::content_type].empty());
    FUZZ_CHECK(!get[http::field::cache_control].empty());
    (void)server::content_type_for(path);
    return 0;
}
