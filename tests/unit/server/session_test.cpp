// The server over real sockets: files, routing refusals and the connection's behaviour.
#include "common/runtime.hpp"
#include "server/server.hpp"
#include "support/fixture_assets.hpp"
#include "support/raw_client.hpp"

#include <gtest/gtest.h>

namespace quib::server {
namespace {

using test::RawClient;
using test::request_text;

// gtest builds a new fixture object for each test, so every test gets its own runtime, listener
// and port. Members are destroyed in reverse order of declaration: runtime goes before assets, the
// object that start_server was given. Keep assets declared first.
class SessionTest : public ::testing::Test {
protected:
    // A failed ASSERT here is a fatal failure, and gtest then skips the test body, so the tests
    // can use runtime and port without checking them again.
    void SetUp() override {
        auto rt = Runtime::create();
        ASSERT_TRUE(rt);
        runtime = std::move(*rt);
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // The real number is read back from the listener, and this has to happen before the
        // listener is moved into start_server below.
        auto l = bind_listener(0);
        ASSERT_TRUE(l) << l.error().message;
        port = l->port();
        // A negative v6 descriptor means that there is no IPv6 listener; the IPv6 test skips
        // itself in that case.
        has_v6 = l->v6() >= 0;
        // Nothing listens on the service origin: the relay is not under test here.
        ServerOptions options{"https://127.0.0.1:9", "", port};
        ASSERT_TRUE(start_server(*runtime, assets, std::move(*l), options));
    }

    test::FixtureAssets assets = test::web_fixture();
    std::unique_ptr<Runtime> runtime;
    std::uint16_t port = 0;
    bool has_v6 = false;
};

TEST_F(SessionTest, ServesFilesWithDateOnAKeptAliveConnection) {
    RawClient c(port);
    ASSERT_TRUE(c.connected());
    // The fixture key is "/assets/app.js", so getting its text back shows that the query "?v=1"
    // plays no part in finding the file.
    ASSERT_TRUE(c.send(request_text("GET", "/assets/app.js?v=1", port)));
    auto first = c.read_response();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200u);
    EXPECT_EQ(first->body, "console.log('app')");
    // The whole list is compared in order, so an extra header, a missing one or a changed order
    // fails the test.
    EXPECT_EQ(first->names(), (std::vector<std::string>{"Content-Type", "Content-Length", "Cache-Control",
                                                        "X-Content-Type-Options", "Date"}));
    EXPECT_TRUE(first->header("Date").ends_with(" GMT"));

    // This goes out on the same socket, so it fails if the server closed after the first answer.
    // The fixture holds no "/library" entry, yet the path is expected to give an HTML page with
    // status 200.
    ASSERT_TRUE(c.send(request_text("GET", "/library", port)));
    auto second = c.read_response();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 200u);
    EXPECT_EQ(second->header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(second->header("Cache-Control"), "no-cache");
}

TEST_F(SessionTest, HeadGivesTheRealLengthAndNoBody) {
    RawClient c(port);
    // Both requests leave in one send, so the second may already be waiting at the server while it
    // answers the first.
    ASSERT_TRUE(
        c.send(request_text("HEAD", "/assets/app.js", port) + request_text("GET", "/favicon.ico", port)));
    // The argument tells the parser to expect no body. Without it the parser would wait for the 18
    // bytes that Content-Length announces and would swallow the start of the next answer.
    auto head = c.read_response(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200u);
    // "console.log('app')" is 18 characters long, the length a GET of the same file would
    // announce.
    EXPECT_EQ(head->header("Content-Length"), "18");
    EXPECT_EQ(head->body, "");
    // The next answer on the connection starts right after the head: no body bytes were sent.
    auto next = c.read_response();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, "ICO");
}

TEST_F(SessionTest, EmptyAnswers) {
    // The requests are built inside the test body because their Host header needs the port that
    // SetUp obtained.
    struct Case {
        std::string request;
        unsigned status;
    } cases[] = {
        {request_text("DELETE", "/index.html", port), 405},
        {request_text("OPTIONS", "/", port), 405},
        {request_text("PUT", "/assets/x.js", port, {}, "payload"), 405},
        {request_text("GET", "/missing.js", port), 404},
        {request_text("GET", "/assets/a..b.js", port), 400},
        {request_text("GET", "/api/../index.html", port), 400},
        {request_text("GET", "/api/%2e%2e/index.html", port), 400},
        {request_text("GET", "/api/..%2fadmin", port), 400},
        {request_text("GET", "/api/%2e%2e%2fadmin", port), 400},
        {request_text("GET", "/api/..%5cadmin", port), 400},
        {request_text("GET", "/api/..\\admin", port), 400},
        {"GET /index.html HTTP/1.1\r\nHost: rebound.evil.test:" + std::to_string(port) + "\r\n\r\n", 421},
        {request_text("GET", "/api/v1/rooms", port, "Origin: https://evil.test\r\n"), 403},
        {request_text("POST", "/api/v1/rooms", port, "Sec-Fetch-Site: cross-site\r\n", "{}"), 403},
    };
    // All the cases share one connection, so each refusal must also leave it usable. For the PUT
    // this means that the 7 bytes of "payload" must be consumed, or they would be parsed as the
    // start of the following request.
    RawClient c(port);
    for (const auto& k : cases) {
        ASSERT_TRUE(c.send(k.request));
        auto r = c.read_response();
        ASSERT_TRUE(r) << k.request;
        EXPECT_EQ(r->status, k.status) << k.request;
        EXPECT_EQ(r->body, "") << k.request;
        EXPECT_EQ(r->header("Allow"), "<none>") << k.request;
        EXPECT_EQ(r->header("Content-Type"), "<none>") << k.request;
        EXPECT_NE(r->header("Date"), "<none>") << k.request;
    }
}

TEST_F(SessionTest, MalformedRequestIsAnswered400AndClosed) {
    RawClient c(port);
    // The Host line has no colon, so it is not a valid header field and the request cannot be
    // parsed.
    ASSERT_TRUE(c.send("GET /index.html HTTP/1.1\r\nHost localhost\r\n\r\n"));
    auto r = c.read_response();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400u);
    EXPECT_TRUE(c.closed_by_peer());
}

TEST_F(SessionTest, HeadersUpTo64KiBAreRead) {
    RawClient c(port);
    // 60 * 1024 is 61440 bytes of cookie, which together with the request line and Host stays
    // below 65536.
    std::string cookie = "Cookie: s=" + std::string(60 * 1024, 'x') + "\r\n";
    ASSERT_TRUE(c.send(request_text("GET", "/index.html", port, cookie)));
    auto r = c.read_response();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200u);

    RawClient big(port);
    // 70 * 1024 is 71680 bytes, over the limit with this one header alone. It is sent on a fresh
    // connection and expects an answer with status 400, not just a dropped socket.
    std::string huge = "Cookie: s=" + std::string(70 * 1024, 'x') + "\r\n";
    ASSERT_TRUE(big.send(request_text("GET", "/index.html", port, huge)));
    auto refused = big.read_response();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400u);
}

TEST_F(SessionTest, BodyOfAFileRequestIsReadAwayBeforeTheNextRequest) {
    RawClient c(port);
    // The single chunk holds the four bytes "GET ", which look like the start of a request. If the
    // server left the body unread, chunk data would be parsed in place of the style.css request
    // that follows.
    ASSERT_TRUE(c.send("GET /favicon.ico HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                       "\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nGET \r\n0\r\n\r\n" +
                       request_text("GET", "/assets/style.css", port)));
    auto first = c.read_response();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, "ICO");
    auto second = c.read_response();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->body, "body{}");
}

// A body whose end the server cannot know for sure is never read as the next request: a request
// hidden in it would reach the service behind the page's back.
TEST_F(SessionTest, UnsoundBodyFramingIsRefusedAndClosed) {
    // If a server took this for a request of its own, its answer would turn up in pending() after
    // the 400.
    const std::string smuggled = request_text("GET", "/favicon.ico", port);
    // The list includes "gzip, chunked", which does end in chunked, and "Chunked", which differs
    // only in case. Both are expected to be refused like the rest.
    for (std::string coding : {"gzip", "chunked, gzip", "gzip, chunked", "identity", "Chunked"}) {
        // Each coding is tried on a file path and on an API path, so the refusal has to hold on
        // both.
        for (std::string target : {"/index.html", "/api/v1/rooms"}) {
            RawClient c(port);
            ASSERT_TRUE(c.send("POST " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                               "\r\nTransfer-Encoding: " + coding + "\r\n\r\n" + smuggled));
            auto r = c.read_response();
            ASSERT_TRUE(r) << coding;
            EXPECT_EQ(r->status, 400u) << coding << " " << target;
            EXPECT_EQ(r->header("Connection"), "close") << coding;
            // The order matters: closed_by_peer reads into pending until the connection ends, so
            // the check after it sees everything the server sent beyond the first answer.
            EXPECT_TRUE(c.closed_by_peer()) << coding;
            EXPECT_EQ(c.pending(), "") << coding << ": answered the body as a request";
        }
    }
    struct Case {
        std::string_view what, headers;
    } framings[] = {
        {"two codings", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"},
        {"coding and length", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n"},
    };
    for (const auto& k : framings) {
        RawClient c(port);
        // The body "0\r\n\r\n" is exactly 5 bytes, so in the second case Content-Length and the
        // chunked coding agree on where it ends. The request must be refused all the same.
        ASSERT_TRUE(c.send("POST /index.html HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n" +
                           std::string(k.headers) + "\r\n0\r\n\r\n" + smuggled));
        auto r = c.read_response();
        ASSERT_TRUE(r) << k.what;
        EXPECT_EQ(r->status, 400u) << k.what;
        EXPECT_TRUE(c.closed_by_peer()) << k.what;
        EXPECT_EQ(c.pending(), "") << k.what;
    }
}

// An HTTP/1.0 sender knows no codings: its chunked body is read as such and answered, and the
// connection goes, as where the body really ends is a guess.
TEST_F(SessionTest, AnHttp10RequestWithACodingIsAnsweredAndClosed) {
    RawClient c(port);
    ASSERT_TRUE(c.send("POST /index.html HTTP/1.0\r\nHost: localhost:" + std::to_string(port) +
                       "\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
                       request_text("GET", "/favicon.ico", port)));
    auto r = c.read_response();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 405u);
    EXPECT_TRUE(c.closed_by_peer());
    EXPECT_EQ(c.pending(), "");
}

TEST_F(SessionTest, ExpectContinueIsAnsweredBeforeTheBodyIsRead) {
    RawClient c(port);
    ASSERT_TRUE(c.send("PUT /assets/x.js HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                       "\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
    ASSERT_TRUE(c.read_until("HTTP/1.1 100 Continue\r\n\r\n"));
    c.take_pending();
    ASSERT_TRUE(c.send("body" + request_text("GET", "/favicon.ico", port)));
    auto r = c.read_response();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 405u);
    auto next = c.read_response();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->body, "ICO");
}

TEST_F(SessionTest, ConnectionCloseIsHonoured) {
    RawClient c(port);
    ASSERT_TRUE(c.send(request_text("GET", "/favicon.ico", port, "Connection: close\r\n")));
    auto r = c.read_response();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header("Connection"), "close");
    EXPECT_TRUE(c.closed_by_peer());
}

TEST_F(SessionTest, Ipv6LoopbackIsServedTheSameWay) {
    if (!has_v6)
        GTEST_SKIP() << "no IPv6 loopback";
    RawClient c(port, true);
    ASSERT_TRUE(c.connected());
    // Written by hand because request_text puts "localhost" in the Host header, and this test
    // needs the bracketed IPv6 form.
    ASSERT_TRUE(c.send("GET /favicon.ico HTTP/1.1\r\nHost: [::1]:" + std::to_string(port) + "\r\n\r\n"));
    auto r = c.read_response();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "ICO");
}

TEST_F(SessionTest, AnIdleConnectionDoesNotHoldUpOthers) {
    RawClient idle(port);
    // The request stops in the middle of the Host value. The client lives until the end of the
    // test, so its connection stays open and unfinished while the second one is served.
    ASSERT_TRUE(idle.send("GET /index.html HTTP/1.1\r\nHost: loc")); // never finished
    RawClient c(port);
    ASSERT_TRUE(c.send(request_text("GET", "/favicon.ico", port)));
    auto r = c.read_response();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "ICO");
}

} // namespace
} // namespace quib::server
