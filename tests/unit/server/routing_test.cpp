#include "server/handler.hpp"
#include "server/routing.hpp"
#include "server/text.hpp"
#include "support/fixture_assets.hpp"

#include <boost/beast/http/empty_body.hpp>
#include <gtest/gtest.h>

namespace quib::server {
namespace {

namespace http = boost::beast::http;

TEST(SplitTarget, TakesPathAndQueryAsReceived) {
    // The query keeps its question mark, so a bare "?" differs from no query, and path plus query
    // give back an origin-form target unchanged. For an absolute URL the scheme and authority are
    // cut, and a missing path becomes "/". Authority form and "*" have no path, so both parts are
    // empty.
    struct Case {
        std::string_view target, path, query;
    } cases[] = {
        {"/api/v1/rooms?page=2", "/api/v1/rooms", "?page=2"},
        {"/_nuvas?url=%2Flibrary", "/_nuvas", "?url=%2Flibrary"},
        {"/a%2Fb/./c?", "/a%2Fb/./c", "?"},
        {"/", "/", ""},
        {"localhost:3018", "", ""}, // authority form
        {"*", "", ""},
        {"http://localhost:3018/api/x?y=1", "/api/x", "?y=1"},
        {"http://localhost:3018", "/", ""},
        {"http://localhost:3018?q", "/", "?q"},
    };
    for (const auto& c : cases) {
        auto t = split_target(c.target);
        EXPECT_EQ(t.path, c.path) << c.target;
        EXPECT_EQ(t.query, c.query) << c.target;
    }
}

TEST(RouteRequest, RelaysOnlyItsOwnPathsWhateverTheMethod) {
    // "/api" counts only when the path ends there or a slash follows, so "/apix" and "/api2/x" are
    // files; "/_nuvas" must be the entire path. The relay check comes before the method check:
    // OPTIONS on "/api/v1/rooms" is relayed, but on "/" it is not allowed. Case matters, unlike in
    // the host name.
    struct Case {
        std::string_view path;
        http::verb method;
        Route route;
    } cases[] = {
        {"/api", http::verb::get, Route::relay},
        {"/api/x", http::verb::get, Route::relay},
        {"/api/v1/rooms", http::verb::post, Route::relay},
        {"/api/v1/rooms", http::verb::options, Route::relay},
        {"/api/", http::verb::delete_, Route::relay},
        {"/_nuvas", http::verb::get, Route::relay},
        {"/apix", http::verb::get, Route::file},
        {"/api2/x", http::verb::get, Route::file},
        {"/API/v1/rooms", http::verb::get, Route::file},
        {"/_nuvas/x", http::verb::get, Route::file},
        {"/_nuvas-manifest.json", http::verb::get, Route::file},
        {"/index.html", http::verb::head, Route::file_head},
        {"/index.html", http::verb::delete_, Route::method_not_allowed},
        {"/", http::verb::options, Route::method_not_allowed},
        {"/assets/x.js", http::verb::put, Route::method_not_allowed},
        {"/apix", http::verb::post, Route::method_not_allowed},
        {"", http::verb::get, Route::file},
    };
    for (const auto& c : cases)
        EXPECT_EQ(route_request(c.path, c.method), c.route) << c.path << " " << http::to_string(c.method);
}

http::request<http::empty_body>
request_of(unsigned version, std::initializer_list<std::pair<http::field, std::string_view>> fields) {
    http::request<http::empty_body> r{http::verb::post, "/api/x", version};
    for (auto [name, value] : fields)
        r.insert(name, boost::beast::string_view(value.data(), value.size()));
    return r;
}

TEST(KeepsConnection, AsAskedButNeverAfterAnHttp10BodyWithACoding) {
    using F = http::field;
    struct Case {
        const char* what;
        unsigned version;
        std::initializer_list<std::pair<F, std::string_view>> fields;
        bool kept;
    } cases[] = {
        {"HTTP/1.1", 11, {}, true},
        {"HTTP/1.1 close", 11, {{F::connection, "close"}}, false},
        {"HTTP/1.1 chunked", 11, {{F::transfer_encoding, "chunked"}}, true},
        {"HTTP/1.0", 10, {}, false},
        {"HTTP/1.0 keep-alive", 10, {{F::connection, "keep-alive"}}, true},
        {"HTTP/1.0 keep-alive chunked",
         10,
         {{F::connection, "keep-alive"}, {F::transfer_encoding, "chunked"}},
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keeps_connection(request_of(c.version, c.fields)), c.kept) << c.what;
}

TEST(ExpectsContinue, OnlyTheHttp11Expectation) {
    using F = http::field;
    EXPECT_TRUE(expects_continue(request_of(11, {{F::expect, "100-continue"}})));
    EXPECT_TRUE(expects_continue(request_of(11, {{F::expect, "100-Continue"}})));
    EXPECT_FALSE(expects_continue(request_of(10, {{F::expect, "100-continue"}})));
    EXPECT_FALSE(expects_continue(request_of(11, {{F::expect, "200-ok"}})));
    EXPECT_FALSE(expects_continue(request_of(11, {})));
}

TEST(LocalHost, NamesTheLocalOriginOnItsPublicPort) {
    struct Case {
        std::string_view host;
        bool local;
    } cases[] = {
        {"localhost:3018", true},   {"127.0.0.1:3018", true},
        {"[::1]:3018", true},       {"LocalHost:3018", true},
        {"localhost", false},       {"localhost:3019", false},
        {"localhost:30180", false}, {"evil.test:3018", false},
        {"127.0.0.2:3018", false},  {"", false},
        {"localhost.:3018", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_local_host(c.host, 3018), c.local) << c.host;
    // Shows that the port comes from the argument and isn't fixed at 3018.
    EXPECT_TRUE(is_local_host("localhost:4000", 4000));
}

http::request_header<> request(http::verb method, std::string_view target,
                               std::initializer_list<std::pair<std::string_view, std::string_view>> headers) {
    http::request_header<> r;
    r.method(method);
    r.target({target.data(), target.size()});
    r.version(11);
    // Repeated names must stay separate fields, because later tables send two Origin or two Host
    // fields and expect a refusal.
    for (auto [name, value] : headers)
        r.insert(boost::beast::string_view(name.data(), name.size()),
                 boost::beast::string_view(value.data(), value.size()));
    return r;
}

TEST(RelayGuard, TakesOnlyThePagesOfTheLocalOrigin) {
    struct Case {
        // The list's backing array lives as long as the table, because the rows are
        // brace-initialised in place. Copying a row into something that outlives the table would
        // leave the list dangling.
        std::initializer_list<std::pair<std::string_view, std::string_view>> headers;
        bool allowed;
    } cases[] = {
        {{}, true},
        {{{"Origin", "http://localhost:3018"}}, true},
        {{{"Origin", "http://localhost:3018"}, {"Sec-Fetch-Site", "same-origin"}}, true},
        {{{"Sec-Fetch-Site", "none"}}, true},
        {{{"Origin", "https://evil.test"}}, false},
        {{{"Origin", "http://127.0.0.1:3018"}}, false},
        {{{"Origin", "null"}}, false},
        {{{"Origin", "http://localhost:3018"}, {"Origin", "https://evil.test"}}, false},
        {{{"Sec-Fetch-Site", "cross-site"}}, false},
        {{{"Sec-Fetch-Site", "same-site"}}, false},
    };
    for (const auto& c : cases) {
        auto r = request(http::verb::get, "/api/x", c.headers);
        // The row's index is the failure message. It works only while c is a reference into the
        // array; a copy would make the subtraction meaningless.
        EXPECT_EQ(relay_allowed_from(r, 3018), c.allowed) << &c - cases;
    }
}

TEST(DotSegments, FoundPlainOrPercentEncodedBetweenAnySeparator) {
    // A segment counts only if, with %2e read as a dot, it is exactly "." or "..": "%2e%2ex" reads
    // as "..x" and passes. Slash, backslash, %2f and %5c in either case all end a segment, so
    // "/api/..%2fadmin" splits into "api", ".." and "admin" and is caught. An unfinished escape
    // separates nothing, so "..%2" is an ordinary name, and empty segments as in "%2f%5c" are
    // fine.
    struct Case {
        std::string_view path;
        bool dot;
    } cases[] = {
        {"/api/../x", true},
        {"/api/./x", true},
        {"/api/%2e%2e/x", true},
        {"/api/%2E%2E/x", true},
        {"/api/.%2e/x", true},
        {"/api/%2e/x", true},
        {"/api/x/..", true},
        {"/api/x/.", true},
        {"/api/x", false},
        {"/api/v1.2/rooms", false},
        {"/api/.../x", false},
        {"/api/..x", false},
        {"/api/%2e%2ex", false},
        {"/api/a.b", false},
        {"/api", false},
        // Separators that a server may decode or read as "/" before resolving.
        {"/api/..%2fadmin", true},
        {"/api/%2e%2e%2fadmin", true},
        {"/api/..%5cadmin", true},
        {"/api/..\\admin", true},
        {"/api/x%2F..", true},
        {"/api/.%5C", true},
        {"/api\\.\\x", true},
        {"/api/a%2fb", false},
        {"/api/..%2", false},
        {"/api/%2f%5c", false},
        {"/api/x%2e%2fy", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(has_dot_segment(c.path), c.dot) << c.path;
}

TEST(UnsoundFraming, OnlyOneExactChunkedCodingWithoutALength) {
    // The value must be exactly "chunked" in lower case and appear once. "Chunked", an empty value
    // and a list of codings all count as unsound, so the mere presence of the field matters. A
    // length is sound alone, but not beside a coding, where two parties could disagree on where
    // the body ends.
    struct Case {
        std::initializer_list<std::pair<std::string_view, std::string_view>> headers;
        bool unsound;
    } cases[] = {
        {{}, false},
        {{{"Content-Length", "5"}}, false},
        {{{"Transfer-Encoding", "chunked"}}, false},
        {{{"Transfer-Encoding", "gzip"}}, true},
        {{{"Transfer-Encoding", "chunked, gzip"}}, true},
        {{{"Transfer-Encoding", "gzip, chunked"}}, true},
        {{{"Transfer-Encoding", "Chunked"}}, true},
        {{{"Transfer-Encoding", ""}}, true},
        {{{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}, true},
        {{{"Transfer-Encoding", "chunked"}, {"Content-Length", "5"}}, true},
    };
    for (const auto& c : cases) {
        http::fields fields;
        // Collects the fields as text for the failure message, since the row has no label.
        std::string shown;
        for (auto [name, value] : c.headers) {
            fields.insert(to_beast(name), to_beast(value));
            shown.append(name).append(": ").append(value).append("; ");
        }
        EXPECT_EQ(has_unsound_framing(fields), c.unsound) << shown;
    }
}

class HandleRequest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees another's assets. The
    // 200 expected for "/index.html" depends on this set holding that page.
    test::FixtureAssets assets = test::web_fixture();

    // The status of the answer, or 0 when the request goes to the relay.
    unsigned status_of(const http::request_header<>& r) {
        auto decision = handle_request(assets, r, 3018);
        if (std::holds_alternative<RelayToService>(decision))
            return 0;
        // If the decision held some other alternative, std::get would throw and fail the test
        // instead of giving a misleading number.
        return std::get<StaticAnswer>(decision).result_int();
    }
};

TEST_F(HandleRequest, RefusesForeignHostsBeforeRouting) {
    // A missing Host and a doubled one are refused like a foreign one, even if the first of the
    // two is right.
    struct Case {
        std::initializer_list<std::pair<std::string_view, std::string_view>> headers;
        unsigned status;
    } cases[] = {
        {{{"Host", "localhost:3018"}}, 0},
        {{{"Host", "127.0.0.1:3018"}}, 0},
        {{{"Host", "[::1]:3018"}}, 0},
        {{{"Host", "rebound.evil.test:3018"}}, 421},
        {{}, 421},
        {{{"Host", "localhost:3018"}, {"Host", "evil.test"}}, 421},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(status_of(request(http::verb::get, "/api/v1/rooms", c.headers)), c.status);
        // The same headers are tried on a file path, where an accepted host gives 200 instead of
        // the relay's 0. A refusal has the same status on both paths, which shows that it doesn't
        // depend on the route.
        const unsigned file_status = c.status == 0 ? 200 : c.status;
        EXPECT_EQ(status_of(request(http::verb::get, "/index.html", c.headers)), file_status);
    }
}

TEST_F(HandleRequest, AppliesTheRelayGuardsOnlyToRelayedPaths) {
    // "/api/../index.html" gets 400 because the path is routed as received: it starts with
    // "/api/", so it is refused and never resolved to the file. A foreign Origin brings 403 on a
    // relayed path but doesn't stop "/index.html".
    struct Case {
        http::verb method;
        std::string_view target;
        std::initializer_list<std::pair<std::string_view, std::string_view>> headers;
        unsigned status;
    } cases[] = {
        {http::verb::post,
         "/api/v1/rooms",
         {{"Host", "localhost:3018"}, {"Origin", "http://localhost:3018"}},
         0},
        {http::verb::post,
         "/api/v1/rooms",
         {{"Host", "localhost:3018"}, {"Origin", "https://evil.test"}},
         403},
        {http::verb::get,
         "/api/v1/rooms",
         {{"Host", "localhost:3018"}, {"Sec-Fetch-Site", "cross-site"}},
         403},
        {http::verb::get, "/index.html", {{"Host", "localhost:3018"}, {"Origin", "https://evil.test"}}, 200},
        {http::verb::get, "/api/../index.html", {{"Host", "localhost:3018"}}, 400},
        {http::verb::get, "/api/%2E/x", {{"Host", "localhost:3018"}}, 400},
        {http::verb::get, "/_nuvas?url=%2Flibrary", {{"Host", "localhost:3018"}}, 0},
        {http::verb::delete_, "/index.html", {{"Host", "localhost:3018"}}, 405},
        {http::verb::options, "/", {{"Host", "localhost:3018"}}, 405},
        {http::verb::put, "/assets/x.js", {{"Host", "localhost:3018"}}, 405},
        {http::verb::options, "/api/v1/rooms", {{"Host", "localhost:3018"}}, 0},
        {http::verb::get, "localhost:3018", {{"Host", "localhost:3018"}}, 200}, // empty path: the index page
    };
    for (const auto& c : cases)
        EXPECT_EQ(status_of(request(c.method, c.target, c.headers)), c.status) << c.target;
}

TEST_F(HandleRequest, NotAllowedAnswerHasNoBodyAndNoAllowHeader) {
    auto decision = handle_request(
        assets, request(http::verb::delete_, "/index.html", {{"Host", "localhost:3018"}}), 3018);
    // The reference points into decision, so that variable has to stay alive for the checks below.
    auto& answer = std::get<StaticAnswer>(decision);
    EXPECT_EQ(answer.result_int(), 405u);
    EXPECT_EQ(answer.body().size(), 0u);
    EXPECT_EQ(answer.count(http::field::allow), 0u);
    EXPECT_EQ(answer.count(http::field::content_type), 0u);
}

TEST(AcceptPause, PausesOnlyWhenDescriptorsOrMemoryRunOut) {
    namespace errc = boost::system::errc;
    // Running out of descriptors or memory isn't cured by trying again at once: accept would keep
    // failing in a tight loop. The other errors concern a single connection or a moment with
    // nothing to accept, so no pause is due.
    struct Case {
        errc::errc_t error;
        bool pauses;
    } cases[] = {
        {errc::too_many_files_open, true},    {errc::too_many_files_open_in_system, true},
        {errc::no_buffer_space, true},        {errc::not_enough_memory, true},
        {errc::connection_aborted, false},    {errc::protocol_error, false},
        {errc::operation_would_block, false},
    };
    for (const auto& c : cases) {
        // On POSIX these constants are errno values, which is what the system category carries.
        auto ec = boost::system::error_code(c.error, boost::system::system_category());
        EXPECT_EQ(accept_pause(ec).has_value(), c.pauses) << ec.message();
    }
}

} // namespace
} // namespace quib::server
