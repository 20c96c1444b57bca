// The routing decision on a request target, and the checks that go with it: the split of the
// target, the route for each method, the dot-segment guard of the relay, the Host check.
#include "server/routing.hpp"

#include "check.hpp"

using namespace quib;
using namespace quib::server;
namespace http = boost::beast::http;

namespace {

bool inside(std::string_view part, std::string_view whole) {
    return part.empty() ||
           (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto target = fuzz::text_of(data, size);
    const auto split = split_target(target);
    // The parts are the target's own bytes (or "/" for an absolute form without a path).
    FUZZ_CHECK(inside(split.path, target) || split.path == "/");
    FUZZ_CHECK(inside(split.query, target));
    FUZZ_CHECK(split.query.empty() || split.query.front() == '?');
    FUZZ_CHECK(split.path.find('?') == std::string_view::npos);
    FUZZ_CHECK(split.path.empty() || split.path.front() == '/');
    if (target.starts_with('/'))
        FUZZ_CHECK(split.path.size() + split.query.size() == target.size());

    const bool relayed = route_request(split.path, http::verb::get) == Route::relay;
    for (auto method : {http::verb::get, http::verb::head, http::verb::post, http::verb::put,
                        http::verb::delete_, http::verb::options, http::verb::unknown}) {
        const auto route = route_request(split.path, method);
        // Whether a path goes to the service never depends on the method.
        FUZZ_CHECK((route == Route::relay) == relayed);
        if (!relayed)
            FUZZ_CHECK(route == (method == http::verb::get    ? Route::file
                                 : method == http::verb::head ? Route::file_head
                                                              : Route::method_not_allowed));
    }
    if (relayed)
        FUZZ_CHECK(split.path == "/api" || split.path.starts_with("/api/") || split.path == "/_nuvas");

    // A path whose segments hold no dot and no "%2" cannot be a dot segment.
    if (split.path.find('.') == std::string_view::npos && split.path.find("%2") == std::string_view::npos)
        FUZZ_CHECK(!has_dot_segment(split.path));
    (void)has_dot_segment(target);

    // The Host check takes exactly the three loopback names with the public port.
    const bool local = is_local_host(target, 3018);
    if (local)
        FUZZ_CHECK(target.ends_with(":3018") && target.size() <= 15);
    return 0;
}
