#include "server/http_date.hpp"
#include "server/relay.hpp"

#include <gtest/gtest.h>

namespace quib::server {
namespace {

namespace http = boost::beast::http;

TEST(HopByHop, ExactLowerCaseNames) {
    for (auto name : {"te", "trailer", "upgrade", "connection", "keep-alive", "proxy-connection",
                      "transfer-encoding", "proxy-authenticate", "proxy-authorization"})
        EXPECT_TRUE(is_hop_by_hop(name)) << name;
    // Matching is exact and case-sensitive, so a name must be lower-cased before the call:
    // "Connection" isn't matched here, yet the relay tests below expect it to be dropped. "tee"
    // and "x-connection" would slip in if the match went by prefix or suffix.
    for (auto name : {"Connection", "content-length", "cookie", "host", "tee", "x-connection", ""})
        EXPECT_FALSE(is_hop_by_hop(name)) << name;
}

TEST(CookieRewrite, DropsSecureAndKeepsEveryOtherPartAsWritten) {
    // Parts are split at semicolons only, so the comma inside Expires is harmless. A part goes
    // together with the semicolon before it, and its blanks and tabs don't count in the match:
    // "a=b; SECURE ;Path=/" loses "; SECURE " and becomes "a=b;Path=/". The whole part must match,
    // so "Secured" and "Secure=1" stay, and empty parts keep their semicolons. The first part gets
    // no exemption, which is why a lone "Secure" leaves an empty string.
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"a=b; Secure; HttpOnly", "a=b; HttpOnly"},
        {"a=b; Secure; Path=/", "a=b; Path=/"},
        {"a=b;secure", "a=b"},
        {"a=b; SECURE ;Path=/", "a=b;Path=/"},
        {"a=b;\tsEcUrE\t; SameSite=Lax", "a=b; SameSite=Lax"},
        {"a=b; Domain=x.test; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Max-Age=3",
         "a=b; Domain=x.test; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Max-Age=3"},
        {"a=b;", "a=b;"},
        {"a=b;;c", "a=b;;c"},
        {"a=b; Secured", "a=b; Secured"},
        {"a=b; Secure=1", "a=b; Secure=1"},
        {"Secure", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewrite_set_cookie(c.in), c.out) << c.in;
}

// The argument is the raw text between two semicolons, blanks included. An empty part has to be
// kept, in line with "a=b;" and "a=b;;c" coming through unchanged above.
TEST(CookieAttribute, OnlySecureGoes) {
    EXPECT_FALSE(keep_cookie_attribute(" Secure "));
    EXPECT_FALSE(keep_cookie_attribute("secure"));
    EXPECT_TRUE(keep_cookie_attribute(" HttpOnly"));
    EXPECT_TRUE(keep_cookie_attribute(""));
}

http::request_header<>
incoming(http::verb method, std::string_view target,
         std::initializer_list<std::pair<std::string_view, std::string_view>> headers) {
    http::request_header<> r;
    r.method(method);
    r.target({target.data(), target.size()});
    r.version(11);
    // insert adds a field where set would replace one, so both X-Custom values survive. Beast
    // places a repeated name right after the last field of that name, not at the end of the list.
    for (auto [name, value] : headers)
        r.insert(boost::beast::string_view(name.data(), name.size()),
                 boost::beast::string_view(value.data(), value.size()));
    return r;
}

TEST(UpstreamRequest, KeepsTargetMethodAndEndToEndHeadersInOrder) {
    auto r = incoming(http::verb::get, "/api/v1/rooms?page=2",
                      {{"Host", "localhost:3018"},
                       {"Connection", "keep-alive"},
                       {"Cookie", "sid=1"},
                       {"Keep-Alive", "timeout=5"},
                       {"TE", "trailers"},
                       {"Origin", "http://localhost:3018"},
                       {"Referer", "http://localhost:3018/library"},
                       {"X-Custom", "one"},
                       {"Content-Length", "0"},
                       {"Upgrade", "websocket"},
                       {"Proxy-Authorization", "Basic eA=="},
                       {"X-Custom", "two"},
                       {"Accept-Encoding", "gzip"},
                       {"Connection", "X-Hop,, x-other "},
                       {"X-Hop", "named by Connection"},
                       {"X-Other", "named by Connection"},
                       {"Expect", "100-Continue"}});
    auto out = upstream_request("https://svc.test", r, UploadMode::none, 0);
    EXPECT_EQ(out.url, "https://svc.test/api/v1/rooms?page=2");
    EXPECT_EQ(out.method, "GET");
    EXPECT_FALSE(out.head);
    EXPECT_EQ(out.headers, (HeaderList{{"Cookie", "sid=1"},
                                       {"X-Custom", "one"},
                                       {"X-Custom", "two"},
                                       {"Accept-Encoding", "gzip"},
                                       {"Origin", "https://svc.test"},
                                       {"Referer", "https://svc.test/"}}));
}

TEST(UpstreamRequest, PathAndQueryAreNeitherDecodedNorNormalised) {
    auto out =
        upstream_request("https://svc.test", incoming(http::verb::get, "/_nuvas?url=%2Flibrary%2F..", {}),
                         UploadMode::none, 0);
    // The URL is the base followed by the target byte for byte. Decoding would turn %2F into a
    // slash and %41 into "A", and tidying the path would fold the double slash; either could make
    // the service see another resource than the browser asked for.
    EXPECT_EQ(out.url, "https://svc.test/_nuvas?url=%2Flibrary%2F..");
    out = upstream_request("https://svc.test", incoming(http::verb::get, "/api//x%41", {}), UploadMode::none,
                           0);
    EXPECT_EQ(out.url, "https://svc.test/api//x%41");
}

TEST(UpstreamRequest, BodiesOfGetAndHeadAreDroppedOthersKeepTheirFraming) {
    // GET and HEAD lose their body whatever framing came in, and the length is reset with it:
    // sized 5 becomes none and 0. For POST, sized with length 0 must stay distinct from none,
    // because an explicit empty body is still a declared length.
    struct Case {
        http::verb method;
        UploadMode in;
        std::uint64_t length;
        UploadMode out;
        std::uint64_t out_length;
    } cases[] = {
        {http::verb::get, UploadMode::sized, 5, UploadMode::none, 0},
        {http::verb::head, UploadMode::chunked, 0, UploadMode::none, 0},
        {http::verb::post, UploadMode::sized, 17, UploadMode::sized, 17},
        {http::verb::post, UploadMode::sized, 0, UploadMode::sized, 0},
        {http::verb::put, UploadMode::chunked, 0, UploadMode::chunked, 0},
        {http::verb::delete_, UploadMode::none, 0, UploadMode::none, 0},
    };
    for (const auto& c : cases) {
        auto out = upstream_request("https://svc.test", incoming(c.method, "/api/x", {}), c.in, c.length);
        EXPECT_EQ(out.upload, c.out) << http::to_string(c.method);
        EXPECT_EQ(out.content_length, c.out_length) << http::to_string(c.method);
        EXPECT_EQ(out.head, c.method == http::verb::head);
    }
}

// Copies the fields in the order they would be written, duplicates included, so one comparison
// covers names, values, order and repeats. The strings own their text and don't depend on the
// message afterwards.
std::vector<std::pair<std::string, std::string>> fields_of(const http::response<http::buffer_body>& m) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : m)
        out.emplace_back(f.name_string(), f.value());
    return out;
}

TEST(RelayAnswerHead, PassesHeadersButHopByHopAndRewritesCookies) {
    UpstreamHead head{200,
                      {{"Content-Type", "application/json"},
                       {"Connection", "keep-alive"},
                       {"Set-Cookie", "a=b; Secure; HttpOnly"},
                       {"Keep-Alive", "timeout=5"},
                       {"Set-Cookie", "c=d"},
                       {"Set-Cookie", "bad=\xC3\xA9"},
                       {"X-_nuvas-Redirect", "/login"},
                       {"Connection", "close, X-Conn"},
                       {"X-Conn", "named by Connection"},
                       {"Content-Length", "12"}}};
    auto made = relay_answer_head(head, false, 11);
    ASSERT_TRUE(made);
    auto& out = *made;
    EXPECT_EQ(out.message.result_int(), 200u);
    EXPECT_TRUE(out.has_body);
    EXPECT_FALSE(out.must_close);
    EXPECT_EQ(fields_of(out.message),
              (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"},
                                                                {"Set-Cookie", "a=b; HttpOnly"},
                                                                {"Set-Cookie", "c=d"},
                                                                {"X-_nuvas-Redirect", "/login"},
                                                                {"Content-Length", "12"}}));
}

TEST(RelayAnswerHead, FramesTheBodyItself) {
    // A transfer coding outranks any length, so the stale "99" is removed and the body is chunked
    // anew. With neither, HTTP/1.1 gets chunked, while HTTP/1.0 has no chunking and must mark the
    // end by closing. has_body follows the method and status, not the length: a 302 with length 0
    // still counts as having one, whereas HEAD and 304 keep the length and send nothing.
    struct Case {
        const char* what;
        unsigned status;
        HeaderList headers;
        bool head_request;
        unsigned version;
        bool has_body, chunked, must_close;
        std::string length;
    } cases[] = {
        {"length passed on", 200, {{"Content-Length", "5"}}, false, 11, true, false, false, "5"},
        {"chunked from the service",
         200,
         {{"Transfer-Encoding", "chunked"}},
         false,
         11,
         true,
         true,
         false,
         ""},
        {"stale length beside a coding",
         200,
         {{"Transfer-Encoding", "chunked"}, {"Content-Length", "99"}},
         false,
         11,
         true,
         true,
         false,
         ""},
        {"close-delimited", 200, {}, false, 11, true, true, false, ""},
        {"HTTP/1.0 page", 200, {}, false, 10, true, false, true, ""},
        {"HEAD keeps the length", 200, {{"Content-Length", "5"}}, true, 11, false, false, false, "5"},
        {"204", 204, {}, false, 11, false, false, false, ""},
        {"304 keeps the length", 304, {{"Content-Length", "5"}}, false, 11, false, false, false, "5"},
        {"redirect", 302, {{"Location", "/x"}, {"Content-Length", "0"}}, false, 11, true, false, false, "0"},
    };
    for (const auto& c : cases) {
        auto made = relay_answer_head(UpstreamHead{c.status, c.headers}, c.head_request, c.version);
        ASSERT_TRUE(made) << c.what;
        auto& out = *made;
        EXPECT_EQ(out.message.result_int(), c.status) << c.what;
        EXPECT_EQ(out.has_body, c.has_body) << c.what;
        EXPECT_EQ(out.message.chunked(), c.chunked) << c.what;
        EXPECT_EQ(out.must_close, c.must_close) << c.what;
        // An empty expected length stands for a missing Content-Length, since find then returns
        // end().
        auto it = out.message.find(http::field::content_length);
        EXPECT_EQ(it == out.message.end() ? std::string() : std::string(it->value()), c.length) << c.what;
    }
}

TEST(RelayAnswerHead, RefusesHeadsThatCannotBePassedOn) {
    struct Case {
        const char* what;
        HeaderList headers;
        bool usable;
    } cases[] = {
        {"two lengths", {{"Content-Length", "5"}, {"Content-Length", "7"}}, false},
        {"a list of two lengths", {{"Content-Length", "5, 7"}}, false},
        {"a length that is no number", {{"Content-Length", "5x"}}, false},
        {"an empty length", {{"Content-Length", ""}}, false},
        {"the same length twice", {{"Content-Length", "5"}, {"content-length", "5"}}, true},
        {"a list of one length", {{"Content-Length", "5, 5"}}, true},
        {"lengths beside a coding",
         {{"Transfer-Encoding", "chunked"}, {"Content-Length", "5"}, {"Content-Length", "7"}},
         true},
        {"a bare CR", {{"X-A", "a\rSet-Cookie: evil=1"}}, false},
        {"a bare LF", {{"X-A", "a\nSet-Cookie: evil=1"}}, false},
        {"a NUL", {{"X-A", std::string("a\0b", 3)}}, false},
        {"a name with a space", {{"X A", "b"}}, false},
        {"a name with a control", {{"X\x01-A", "b"}}, false},
        {"a name with a colon", {{"X:A", "b"}}, false},
        {"a name with a non-ASCII byte", {{"X-\xC3\xA9", "b"}}, false},
        {"an empty name", {{"", "b"}}, false},
        {"a Set-Cookie with a CR only loses its cookie",
         {{"Set-Cookie", "a=b\rX: y"}, {"X-B", "kept"}},
         true},
        {"a hop-by-hop field with a CR goes anyway", {{"Keep-Alive", "a\rb"}}, true},
        {"tokens and visible values", {{"X-A_b.c~!#$%&'*+^`|", "a\tb \x80\xff"}}, true},
        {"a value as long as a field holds", {{"X-Big", std::string(65'533, 'v')}}, true},
        {"a value longer than a field holds", {{"X-Big", std::string(65'534, 'v')}}, false},
        {"a Set-Cookie longer than a field holds", {{"Set-Cookie", "a=" + std::string(70'000, 'v')}}, false},
        {"a name longer than a field holds", {{std::string(65'534, 'n'), "v"}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relay_answer_head(UpstreamHead{200, c.headers}, false, 11).has_value(), c.usable) << c.what;
    EXPECT_FALSE(relay_answer_head(UpstreamHead{200, {{"X-A", "a"}}, true}, false, 11)) << "a bare LF";
}

TEST(RelayAnswerHead, AnUnknownStatusKeepsASensibleReasonPhrase) {
    struct Case {
        unsigned status;
        std::string service_reason, reason;
    } cases[] = {
        {570, "Custom Thing", "Custom Thing"},
        {570, "", "Server Error"},
        {470, "Bad\x01", "Client Error"},
        {299, std::string(300, 'r'), "Success"},
        {399, "", "Redirection"},
        {999, "", "Unknown"},
        {200, "Fine", "OK"}, // a status that the library knows keeps its own phrase
    };
    for (const auto& c : cases) {
        auto made = relay_answer_head(UpstreamHead{c.status, {}, false, c.service_reason}, false, 11);
        ASSERT_TRUE(made) << c.status;
        EXPECT_EQ(std::string(made->message.reason()), c.reason) << c.status;
    }
}

TEST(UnreachableAnswer, IsTheExact502) {
    auto a = unreachable_answer();
    EXPECT_EQ(a.result_int(), 502u);
    EXPECT_EQ(std::string(a[http::field::content_type]), "application/json; charset=utf-8");
    std::string body(a.body().data(), a.body().size());
    EXPECT_EQ(body, R"({"error":"Upstream API unreachable"})");
    // HEAD has to announce this same size, so a change to the body text also changes the "36" in
    // the next test.
    EXPECT_EQ(body.size(), 36u);
}

TEST(UnreachableAnswer, ForHeadHasTheLengthButNoBody) {
    // The length can't be derived from the body here, because the body is empty; it must be that
    // of the answer a GET would get.
    auto a = unreachable_answer(true);
    EXPECT_EQ(a.result_int(), 502u);
    EXPECT_EQ(std::string(a[http::field::content_type]), "application/json; charset=utf-8");
    EXPECT_EQ(std::string(a[http::field::content_length]), "36");
    EXPECT_EQ(a.body().size(), 0u);
}

TEST(HttpDate, ImfFixdate) {
    using namespace std::chrono;
    // 784111777 seconds are 9075 full days plus 31777 seconds, which is 08:49:37. Counting 9075
    // days on from a Thursday, three past whole weeks, gives Sunday. Both dates also check that a
    // one-digit day is padded to two.
    EXPECT_EQ(format_http_date(system_clock::time_point(seconds(784111777))),
              "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(format_http_date(system_clock::time_point(seconds(0))), "Thu, 01 Jan 1970 00:00:00 GMT");
}

} // namespace
} // namespace quib::server
