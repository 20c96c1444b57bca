// The relay end to end: a page stand-in on a raw socket, the server, and a TLS service stand-in.
#include "common/runtime.hpp"
#include "server/server.hpp"
#include "support/fixture_assets.hpp"
#include "support/raw_client.hpp"
#include "support/tls_upstream.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quib::server {
namespace {

using test::RawClient;
using test::ReceivedRequest;
using test::request_text;
using test::UpstreamConnection;

using test::answer;

// The length is given because the data contains NUL bytes, at the first of which a string made
// from the bare literal would end.
const std::string GZIP_BYTES(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00\x86\xa6\x10\x36\x05\x00\x00\x00",
    25);

// The service's side of each test, by path.
bool service(test::TlsUpstream& self, const ReceivedRequest& r, UpstreamConnection& c) {
    std::string_view path = std::string_view(r.target).substr(0, r.target.find('?'));
    if (path == "/api/cookies")
        return c.write(
            answer("200 OK", "Set-Cookie: a=b; Secure; HttpOnly\r\nSet-Cookie: c=d; Path=/\r\n", "{}"));
    if (path == "/api/redirect")
        return c.write(answer("302 Found", "Location: https://elsewhere.test/next\r\n", ""));
    if (path == "/api/gzip")
        return c.write(
            answer("200 OK", "Content-Encoding: gzip\r\nContent-Type: text/plain\r\n", GZIP_BYTES));
    if (path == "/api/chunked")
        return c.write(
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    if (path.starts_with("/api/unusable/")) {
        // Heads that cannot be passed on, as written by a faulty or hostile service.
        static const std::pair<std::string_view, std::string> HEADS[] = {
            {"two-lengths", "Content-Length: 2\r\nContent-Length: 5\r\n"},
            {"bare-cr", "X-A: a\rSet-Cookie: evil=1\r\nContent-Length: 2\r\n"},
            {"bare-lf", "X-A: a\nSet-Cookie: evil=1\r\nContent-Length: 2\r\n"},
            {"nul", std::string("X-A: a\0b\r\nContent-Length: 2\r\n", 29)},
            {"name-space", "X Bad: b\r\nContent-Length: 2\r\n"},
            {"name-control", "X\x01"
                             "Bad: b\r\nContent-Length: 2\r\n"},
            // As a misbehaving proxy in front of the service may send it: more than a field holds.
            {"long-cookie", "Set-Cookie: a=" + std::string(70'000, 'b') + "\r\nContent-Length: 2\r\n"},
        };
        for (const auto& [name, head] : HEADS)
            if (path.substr(14) == name)
                return c.write("HTTP/1.1 200 OK\r\n" + head + "\r\nok");
    }
    if (path == "/api/coded-and-sized")
        return c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 100\r\n\r\n"
                       "5\r\nhello\r\n0\r\n\r\n");
    if (path == "/api/early-hints")
        return c.write("HTTP/1.1 103 Early Hints\r\nSet-Cookie: early=1\r\nLink: </a.css>\r\n\r\n" +
                       answer("200 OK", "Set-Cookie: final=1\r\n", "ok"));
    if (path == "/api/no-content")
        return c.write("HTTP/1.1 204 No Content\r\nX-Seen: yes\r\n\r\n");
    if (path == "/api/stall") {
        c.hold();
        return false;
    }
    if (path.ends_with("/events")) {
        if (!c.write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n"))
            return false;
        std::string event;
        while (self.next_event(event)) {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", event.size());
            if (!c.write(std::string(size) + event + "\r\n"))
                return false;
        }
        return false;
    }
    if (path == "/api/unknown-status")
        return c.write("HTTP/1.1 570 Custom Thing\r\nContent-Length: 0\r\n\r\n");
    if (path == "/api/close")
        return !c.write(answer("200 OK", "Connection: close\r\n", "closed"));
    if (path == "/api/big")
        return c.write(answer("200 OK", "", std::string(3 * 1024 * 1024, 'z')));
    if (path == "/api/records") {
        // Head and body in TLS records of their own, written at once: they reach the relay together.
        for (std::string_view part : {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "first", "-last"})
            if (!c.write(part))
                return false;
        return true;
    }
    if (r.method == "HEAD")
        return c.write("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n");
    return c.write(answer("200 OK", "Content-Type: application/json\r\n", "{\"ok\":true}"));
}

class RelayPumpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pki = new test::TestPki(test::make_test_pki("Quib test CA"));
        ca_file = new std::string(test::write_temp_file("ca.pem", pki->ca_pem));
    }

    static void TearDownTestSuite() {
        test::remove_temp_file(*ca_file);
        delete ca_file;
        delete pki;
    }

    void SetUp() override {
        // The handler looks up the upstream member when a request arrives, not when the lambda is
        // made; by then the assignment has finished.
        upstream = std::make_unique<test::TlsUpstream>(
            *pki,
            [this](const ReceivedRequest& r, UpstreamConnection& c) { return service(*upstream, r, c); });
        // The service comes first because the server needs its origin, whose port is known only
        // once the service exists.
        port = start(upstream->origin(), *ca_file);
        ASSERT_NE(port, 0);
    }

    void TearDown() override {
        runtimes.clear(); // the servers and their client first, then the service
        upstream.reset();
    }

    // Starts one more server, with its own runtime, relaying to the origin.
    std::uint16_t start(const std::string& origin, const std::string& ca,
                        std::chrono::milliseconds pool_idle_timeout = std::chrono::seconds(30),
                        const std::string& system_ca = {}) {
        auto rt = Runtime::create();
        if (!rt)
            return 0;
        auto l = bind_listener(0);
        if (!l)
            return 0;
        auto p = l->port();
        if (!start_server(**rt, assets, std::move(*l),
                          ServerOptions{origin, ca, p, pool_idle_timeout, system_ca}))
            return 0;
        runtimes.push_back(std::move(*rt));
        return p;
    }

    std::optional<test::Response> exchange(std::uint16_t on_port, const std::string& text,
                                           bool head = false) {
        // A new page connection for each call, closed on return. Tests about several requests on
        // one connection use RawClient directly.
        RawClient c(on_port);
        if (!c.send(text))
            return std::nullopt;
        // The reader must know that the request was a HEAD, or it would wait for a body that the
        // Content-Length announces but that never comes.
        return c.read_response(head);
    }

    static inline test::TestPki* pki = nullptr;
    static inline std::string* ca_file = nullptr;
    test::FixtureAssets assets = test::web_fixture();
    std::unique_ptr<test::TlsUpstream> upstream;
    // Declared after the assets and the service, so the servers are also destroyed before them if
    // TearDown has not emptied the list.
    std::vector<std::unique_ptr<Runtime>> runtimes;
    std::uint16_t port = 0;
};

// A loopback port that nothing listens on any more.
std::uint16_t closed_port() {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname then tells the number. The socket never listens
    // and is closed again, so a connect to that port is refused.
    socklen_t len = sizeof a;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        std::abort();
    ::close(probe);
    return ntohs(a.sin_port);
}

// The body has 36 bytes, which the last check compares as text. The ASSERT leaves only this helper
// and not the test that called it.
void expect_unreachable(const std::optional<test::Response>& r) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 502u);
    EXPECT_EQ(r->header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r->body, R"({"error":"Upstream API unreachable"})");
    EXPECT_EQ(r->header("Content-Length"), "36");
}

TEST_F(RelayPumpTest, GetArrivesWithItsTargetAndTheServicesOriginWithoutHopByHopHeaders) {
    auto r = exchange(port, request_text("GET", "/api/v1/rooms?page=2", port,
                                         "Origin: http://localhost:" + std::to_string(port) +
                                             "\r\nReferer: http://localhost:" + std::to_string(port) +
                                             "/library\r\nCookie: sid=s1; theme=dark\r\nX-Custom: kept\r\n"
                                             "Connection: keep-alive, X-Hop\r\nX-Hop: this connection's\r\n"
                                             "Keep-Alive: timeout=5\r\n"
                                             "TE: trailers\r\nX-Empty:\r\nUser-Agent: QuibPage/1\r\n"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200u);
    EXPECT_EQ(r->body, "{\"ok\":true}");
    EXPECT_NE(r->header("Date"), "<none>");
    ASSERT_TRUE(upstream->wait_for_requests(1));
    auto got = upstream->requests().at(0);
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.target, "/api/v1/rooms?page=2");
    EXPECT_EQ(got.header("Host"), "127.0.0.1:" + std::to_string(upstream->port()));
    EXPECT_EQ(got.header("Origin"), upstream->origin());
    EXPECT_EQ(got.header("Referer"), upstream->origin() + "/");
    EXPECT_EQ(got.header("Cookie"), "sid=s1; theme=dark");
    EXPECT_EQ(got.header("X-Custom"), "kept");
    EXPECT_EQ(got.header("X-Empty"), "");
    EXPECT_EQ(got.header("User-Agent"), "QuibPage/1");
    EXPECT_EQ(got.header("Accept"), "*/*");
    for (auto gone :
         {"Connection", "X-Hop", "Keep-Alive", "TE", "Expect", "Accept-Encoding", "Content-Length"})
        EXPECT_EQ(got.header(gone), "<none>") << gone;
}

// Host must carry the name from the configured origin and not the address it resolves to.
TEST_F(RelayPumpTest, AServiceNamedByHostNameIsReached) {
    auto named = start("https://localhost:" + std::to_string(upstream->port()), *ca_file);
    ASSERT_NE(named, 0);
    auto r = exchange(named, request_text("GET", "/api/v1/rooms", named));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200u);
    ASSERT_TRUE(upstream->wait_for_requests(1));
    EXPECT_EQ(upstream->requests().at(0).header("Host"), "localhost:" + std::to_string(upstream->port()));
}

// Double slashes, escapes and the query must not be normalised or decoded: "%2F" turned into "/"
// would be another path. The last target shows that "/_nuvas" is relayed as well as "/api".
TEST_F(RelayPumpTest, PathsAreForwardedExactly) {
    for (std::string target : {"/api", "/api/x//y%2Fz?q=a%20b&r", "/_nuvas?url=%2Flibrary"}) {
        auto r = exchange(port, request_text("GET", target, port));
        ASSERT_TRUE(r) << target;
        EXPECT_EQ(r->status, 200u) << target;
    }
    ASSERT_TRUE(upstream->wait_for_requests(3));
    auto got = upstream->requests();
    EXPECT_EQ(got[0].target, "/api");
    EXPECT_EQ(got[1].target, "/api/x//y%2Fz?q=a%20b&r");
    EXPECT_EQ(got[2].target, "/_nuvas?url=%2Flibrary");
}

TEST_F(RelayPumpTest, BodiesOfGetAreDroppedOthersKeptWithTheirLength) {
    // One connection carries all three requests. The 7 bytes "dropped" must be read off it
    // although they are not forwarded, or they would be taken for the start of the POST.
    RawClient c(port);
    ASSERT_TRUE(c.send(request_text("GET", "/api/a", port, {}, "dropped")));
    ASSERT_TRUE(c.read_response());
    ASSERT_TRUE(
        c.send(request_text("POST", "/api/b", port, "Content-Type: application/json\r\n", "{\"x\":1}")));
    ASSERT_TRUE(c.read_response());
    // A length of 0 is still a statement about the body and reaches the service, unlike the GET
    // above, which arrives without the field.
    ASSERT_TRUE(c.send(request_text("DELETE", "/api/c", port, "Content-Length: 0\r\n")));
    ASSERT_TRUE(c.read_response());
    ASSERT_TRUE(upstream->wait_for_requests(3));
    auto got = upstream->requests();
    EXPECT_EQ(got[0].body, "");
    EXPECT_EQ(got[0].header("Content-Length"), "<none>");
    EXPECT_EQ(got[1].method, "POST");
    EXPECT_EQ(got[1].body, "{\"x\":1}");
    EXPECT_EQ(got[1].header("Content-Length"), "7");
    EXPECT_EQ(got[1].header("Content-Type"), "application/json");
    EXPECT_EQ(got[2].method, "DELETE");
    EXPECT_EQ(got[2].header("Content-Length"), "0");
}

// The client reuses the handles of finished transfers: nothing of one request may reach the next
// (a HEAD's "no body", an upload, a header).
TEST_F(RelayPumpTest, EachRequestCarriesOnlyItsOwnSettings) {
    const std::string none = "<none>";
    struct Case {
        std::string text;
        std::string method, body, x_first, content_type;
    };
    // The order matters: HEAD comes before POST, whose answer has a body, and POST before GET,
    // which has no upload.
    const std::vector<Case> cases = {
        {request_text("HEAD", "/api/first", port, "X-First: 1\r\n"), "HEAD", "", "1", none},
        {request_text("POST", "/api/second", port, "Content-Type: text/plain\r\n", "body"), "POST", "body",
         none, "text/plain"},
        {request_text("GET", "/api/third", port), "GET", "", none, none},
    };
    RawClient c(port);
    std::optional<test::Response> last;
    for (const auto& one : cases) {
        ASSERT_TRUE(c.send(one.text));
        last = c.read_response(one.method == "HEAD");
        ASSERT_TRUE(last) << one.method;
    }
    EXPECT_EQ(last->body, "{\"ok\":true}");
    ASSERT_TRUE(upstream->wait_for_requests(cases.size()));
    auto got = upstream->requests();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(got[i].method, cases[i].method);
        EXPECT_EQ(got[i].body, cases[i].body) << cases[i].method;
        EXPECT_EQ(got[i].header("X-First"), cases[i].x_first) << cases[i].method;
        EXPECT_EQ(got[i].header("Content-Type"), cases[i].content_type) << cases[i].method;
    }
    EXPECT_EQ(got[2].header("Transfer-Encoding"), none);
    // A single connection confirms that the three transfers followed each other on the same one,
    // where leftovers could show.
    EXPECT_EQ(upstream->connections(), 1);
}

// The page hears "100 Continue" from the relay and the service gets the body at once, without
// the expectation (libcurl would wait a second for the service's own "100 Continue").
TEST_F(RelayPumpTest, ExpectContinueIsAnsweredHere) {
    RawClient c(port);
    ASSERT_TRUE(c.send("POST /api/echo HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                       "\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
    ASSERT_TRUE(c.read_until("HTTP/1.1 100 Continue\r\n\r\n"));
    ASSERT_TRUE(c.send("body"));
    ASSERT_TRUE(c.read_until("{\"ok\":true}"));
    ASSERT_TRUE(upstream->wait_for_requests(1));
    auto got = upstream->requests().at(0);
    EXPECT_EQ(got.body, "body");
    EXPECT_EQ(got.header("Expect"), "<none>");
}

TEST_F(RelayPumpTest, AnUnknownStatusKeepsTheServicesReasonPhrase) {
    RawClient c(port);
    ASSERT_TRUE(c.send(request_text("GET", "/api/unknown-status", port)));
    EXPECT_TRUE(c.read_until("HTTP/1.1 570 Custom Thing\r\n"));
}

TEST_F(RelayPumpTest, ChunkedUploadStreamsPieceByPiece) {
    RawClient c(port);
    // The body is left open after its first chunk, so a relay that collected the whole body before
    // connecting would never pass the wait below.
    ASSERT_TRUE(c.send("PUT /api/upload HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                       "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nfirst\r\n"));
    // The service gets the request while the page has not finished its body.
    ASSERT_TRUE(upstream->wait_for_heads(1));
    ASSERT_TRUE(c.send("6\r\nsecond\r\n0\r\n\r\n"));
    auto r = c.read_response();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200u);
    ASSERT_TRUE(upstream->wait_for_requests(1));
    auto got = upstream->requests().at(0);
    EXPECT_EQ(got.method, "PUT");
    // The total length is unknown when the request is passed on, so the service also gets the body
    // in chunks.
    EXPECT_TRUE(got.chunked);
    EXPECT_EQ(got.body, "firstsecond");
}

TEST_F(RelayPumpTest, LargeUploadAndDownloadPassWhole) {
    // 2097169 bytes; the odd 17 keeps the size from being a multiple of a round buffer size, so
    // the last piece is a partial one.
    std::string big(2 * 1024 * 1024 + 17, 'u');
    auto r = exchange(port, request_text("POST", "/api/echo-size", port, {}, big));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200u);
    // The service does not echo anything for this path; the size is checked in its own record of
    // the request.
    ASSERT_TRUE(upstream->wait_for_requests(1));
    EXPECT_EQ(upstream->requests().at(0).body.size(), big.size());
    auto down = exchange(port, request_text("GET", "/api/big", port));
    ASSERT_TRUE(down);
    EXPECT_EQ(down->body, std::string(3 * 1024 * 1024, 'z'));
}

TEST_F(RelayPumpTest, AnswersPassThroughAsTheServiceSentThem) {
    auto cookies = exchange(port, request_text("GET", "/api/cookies", port));
    ASSERT_TRUE(cookies);
    // The two cookies must stay separate fields in their order. The one change is that "Secure" is
    // taken out: the page speaks plain HTTP to this server.
    EXPECT_EQ(cookies->all("Set-Cookie"), (std::vector<std::string>{"a=b; HttpOnly", "c=d; Path=/"}));

    auto redirect = exchange(port, request_text("GET", "/api/redirect", port));
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 302u);
    EXPECT_EQ(redirect->header("Location"), "https://elsewhere.test/next");

    auto gzip = exchange(port, request_text("GET", "/api/gzip", port, "Accept-Encoding: gzip\r\n"));
    ASSERT_TRUE(gzip);
    EXPECT_EQ(gzip->header("Content-Encoding"), "gzip");
    // The compressed bytes go through as they are; unpacking them while keeping Content-Encoding
    // would give the page a body it cannot read.
    EXPECT_EQ(gzip->body, GZIP_BYTES);

    auto early = exchange(port, request_text("GET", "/api/early-hints", port));
    ASSERT_TRUE(early);
    EXPECT_EQ(early->status, 200u);
    // Nothing of the interim 103 may reach the page, neither its cookie nor its Link.
    EXPECT_EQ(early->all("Set-Cookie"), (std::vector<std::string>{"final=1"}));
    EXPECT_EQ(early->header("Link"), "<none>");

    ASSERT_TRUE(upstream->wait_for_requests(4));
    EXPECT_EQ(upstream->requests().size(), 4u); // the redirect was not followed
    // Index 2 is the gzip request, the third of the four sent here.
    EXPECT_EQ(upstream->requests().at(2).header("Accept-Encoding"), "gzip");
}

TEST_F(RelayPumpTest, FramingIsTheServersOwn) {
    auto chunked = exchange(port, request_text("GET", "/api/chunked", port));
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->body, "hello world");
    // The service's chunks of 5 and 6 bytes are decoded and framed anew; only the joined text is
    // fixed, not the sizes of the new chunks.
    EXPECT_EQ(chunked->header("Transfer-Encoding"), "chunked");

    auto both = exchange(port, request_text("GET", "/api/coded-and-sized", port));
    ASSERT_TRUE(both);
    EXPECT_EQ(both->body, "hello");
    // Passing on the false length of 100 would leave the page waiting after "hello".
    EXPECT_EQ(both->header("Content-Length"), "<none>");

    RawClient c(port);
    // The three requests are sent at once. The answers to HEAD and with status 204 have no body,
    // so a single stray byte after either would be read as the start of the next answer.
    ASSERT_TRUE(c.send(request_text("HEAD", "/api/thing", port) +
                       request_text("GET", "/api/no-content", port) + request_text("GET", "/api/x", port)));
    auto head = c.read_response(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->header("Content-Length"), "1234");
    auto none = c.read_response();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 204u);
    EXPECT_EQ(none->header("X-Seen"), "yes");
    auto after = c.read_response();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "{\"ok\":true}");
}

// An answer whose head cannot be passed on gives the page an empty 502, never the fields.
TEST_F(RelayPumpTest, UnusableHeadsGiveAnEmpty502) {
    RawClient c(port);
    for (auto name :
         {"two-lengths", "bare-cr", "bare-lf", "nul", "name-space", "name-control", "long-cookie"}) {
        ASSERT_TRUE(c.send(request_text("GET", std::string("/api/unusable/") + name, port)));
        auto r = c.read_response();
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(r->status, 502u) << name;
        EXPECT_EQ(r->body, "") << name;
        EXPECT_EQ(r->header("Content-Type"), "<none>") << name;
        EXPECT_EQ(r->header("Set-Cookie"), "<none>") << name;
        EXPECT_EQ(r->header("X-A"), "<none>") << name;
    }
    // The connection is still in step.
    ASSERT_TRUE(c.send(request_text("GET", "/api/x", port)));
    auto after = c.read_response();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "{\"ok\":true}");
}

TEST_F(RelayPumpTest, EventsArriveWhileTheStreamStaysOpen) {
    RawClient c(port);
    ASSERT_TRUE(
        c.send(request_text("GET", "/api/v1/rooms/r1/events", port, "Accept: text/event-stream\r\n")));
    // The request must have reached the service before the first event is pushed. The page then
    // has to see each event without the stream ending.
    ASSERT_TRUE(upstream->wait_for_requests(1));
    upstream->push_event("data: one\n\n");
    ASSERT_TRUE(c.read_until("data: one\n\n"));
    // The received bytes stay pending after read_until, so the head can still be searched here.
    EXPECT_NE(c.pending().find("text/event-stream"), std::string::npos);
    upstream->push_event("data: two\n\n");
    ASSERT_TRUE(c.read_until("data: two\n\n"));
    EXPECT_EQ(c.pending().find("0\r\n\r\n"), std::string::npos); // not ended
}

TEST_F(RelayPumpTest, AStalledServiceDoesNotHoldUpOtherConnections) {
    // Stays in scope to the end of the test, so its request is still open while the others are
    // answered, one from the assets and one by the same service.
    RawClient stalled(port);
    ASSERT_TRUE(stalled.send(request_text("GET", "/api/stall", port)));
    ASSERT_TRUE(upstream->wait_for_requests(1));
    auto file = exchange(port, request_text("GET", "/favicon.ico", port));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, "ICO");
    auto relayed = exchange(port, request_text("GET", "/api/x", port));
    ASSERT_TRUE(relayed);
    EXPECT_EQ(relayed->status, 200u);
}

// Page connections go to the workers in turn, and each worker keeps a pool of its own: one service
// connection per worker carries every request.
TEST_F(RelayPumpTest, PooledConnectionIsReused) {
    for (int i = 0; i < 3 * Runtime::worker_threads; ++i) {
        auto r = exchange(port, request_text("GET", "/api/x", port));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200u);
    }
    EXPECT_EQ(upstream->connections(), Runtime::worker_threads);
}

// An idle pooled connection is closed once its idle time has passed, not at the next request.
TEST_F(RelayPumpTest, IdlePooledConnectionIsClosedOnTime) {
    using namespace std::chrono;
    auto quick = start(upstream->origin(), *ca_file, milliseconds(300));
    ASSERT_NE(quick, 0);
    auto r = exchange(quick, request_text("GET", "/api/x", quick));
    ASSERT_TRUE(r);
    const auto answered = steady_clock::now();
    ASSERT_TRUE(upstream->wait_for_closed(1, seconds(10)));
    EXPECT_GE(steady_clock::now() - answered, milliseconds(250));
    auto again = exchange(quick, request_text("GET", "/api/x", quick));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200u);
    EXPECT_EQ(upstream->connections(), 2);

    // A transfer that runs longer than the idle time keeps its connection, while a connection left
    // idle beside it goes on time.
    RawClient stream(quick);
    ASSERT_TRUE(stream.send(request_text("GET", "/api/events", quick)));
    upstream->push_event("data: one\n\n");
    ASSERT_TRUE(stream.read_until("data: one"));
    auto beside = exchange(quick, request_text("GET", "/api/x", quick));
    ASSERT_TRUE(beside);
    EXPECT_EQ(upstream->connections(), 3);
    EXPECT_TRUE(upstream->wait_for_closed(2, seconds(10)));
    EXPECT_FALSE(upstream->wait_for_closed(3, milliseconds(900)));
    upstream->push_event("data: two\n\n");
    EXPECT_TRUE(stream.read_until("data: two"));
    // The pool goes on serving: the cut-off connection is not used again.
    auto after = exchange(quick, request_text("GET", "/api/x", quick));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200u);
    EXPECT_EQ(upstream->connections(), 4);
    upstream->push_event("data: three\n\n");
    EXPECT_TRUE(stream.read_until("data: three"));
}

TEST_F(RelayPumpTest, UnreachableServiceGivesThe502) {
    auto down = start("https://127.0.0.1:" + std::to_string(closed_port()), *ca_file);
    ASSERT_NE(down, 0);
    // Starting the server succeeds without the service; the refused connect shows only when a
    // request is relayed.
    expect_unreachable(exchange(down, request_text("GET", "/api/v1/rooms", down)));
}

TEST_F(RelayPumpTest, UnreachableAnswerToHeadLeavesTheConnectionInStep) {
    auto down = start("https://127.0.0.1:" + std::to_string(closed_port()), *ca_file);
    ASSERT_NE(down, 0);
    RawClient c(down);
    ASSERT_TRUE(
        c.send(request_text("HEAD", "/api/v1/rooms", down) + request_text("GET", "/api/v1/rooms", down)));
    // The HEAD answer declares the 36 bytes of the error body without sending them. Were they
    // sent, they would stand in front of the GET's answer.
    auto head = c.read_response(true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 502u);
    EXPECT_EQ(head->header("Content-Length"), "36");
    EXPECT_EQ(head->body, "");
    expect_unreachable(c.read_response());
    EXPECT_EQ(c.pending(), "");
}

// The refused connect is reported before the page has sent all of its body: the 502 goes out at
// once, the rest of the body is read away, and the connection carries the next request.
TEST_F(RelayPumpTest, UnreachableAnswerBeforeTheWholeBodyKeepsTheConnection) {
    auto down = start("https://127.0.0.1:" + std::to_string(closed_port()), *ca_file);
    ASSERT_NE(down, 0);
    const std::string host = "Host: localhost:" + std::to_string(down) + "\r\n";
    // The same 12-byte body, cut after 4 bytes: once with a declared length (4 + 8 = 12) and once
    // as chunks of 4 and 8. The server has to find the end of the body by both kinds of framing.
    struct Case {
        std::string head, first, rest;
    } cases[] = {
        {"POST /api/v1/rooms HTTP/1.1\r\n" + host + "Content-Length: 12\r\n\r\n", "{\"na", "me\":\"r\"}"},
        {"PUT /api/v1/rooms HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", "4\r\n{\"na\r\n",
         "8\r\nme\":\"r\"}\r\n0\r\n\r\n"},
    };
    for (const auto& k : cases) {
        RawClient c(down);
        ASSERT_TRUE(c.send(k.head + k.first));
        auto early = c.read_response();
        expect_unreachable(early);
        // Repeated here because the helper's own ASSERT does not end this test, and the next line
        // dereferences the answer.
        ASSERT_TRUE(early);
        EXPECT_EQ(early->header("Connection"), "<none>") << k.head;
        // The next request follows the rest of the body without a gap. Reading away too little or
        // too much would spoil it, and the HEAD would not get its answer.
        ASSERT_TRUE(c.send(k.rest + request_text("HEAD", "/api/v1/rooms", down)));
        auto head = c.read_response(true);
        ASSERT_TRUE(head) << k.head;
        EXPECT_EQ(head->status, 502u);
        EXPECT_EQ(head->header("Content-Length"), "36");
        EXPECT_EQ(c.pending(), "");
    }
}

// A page that stops sending in the middle of its body has abandoned the request: whether the 502
// of the unreachable service reaches it first or not, the connection ends.
TEST_F(RelayPumpTest, APageThatStopsSendingMidBodyHasItsConnectionEnded) {
    auto down = start("https://127.0.0.1:" + std::to_string(closed_port()), *ca_file);
    ASSERT_NE(down, 0);
    for (int i = 0; i < 20; ++i) {
        RawClient c(down);
        ASSERT_TRUE(c.send("PUT /api/v1/rooms HTTP/1.1\r\nHost: localhost:" + std::to_string(down) +
                           "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nTrailer: x\r\n"));
        c.finish_sending();
        EXPECT_TRUE(c.closed_by_peer());
        if (!c.pending().empty())
            expect_unreachable(c.read_response());
    }
}

// The other authority did not sign the service's certificate. The failed TLS handshake must look
// to the page like a refused connect, and the server itself still starts.
TEST_F(RelayPumpTest, UntrustedCertificateGivesThe502) {
    auto other = test::write_temp_file("other.pem", test::make_test_pki("Another CA").ca_pem);
    for (const auto& ca : {std::string(), other}) {
        auto p = start(upstream->origin(), ca);
        ASSERT_NE(p, 0);
        expect_unreachable(exchange(p, request_text("POST", "/api/v1/rooms", p, {}, "{}")));
    }
    test::remove_temp_file(other);
}

// Each service connection trusts what the client read when it started (the system's bundle) and
// the extra CA file as it is now.
TEST_F(RelayPumpTest, TrustIsReadOnceButTheExtraFileWhenItChanges) {
    const auto other_ca = test::make_test_pki("Another CA").ca_pem;
    auto bundle = test::write_temp_file("bundle.pem", pki->ca_pem);
    auto from_bundle = start(upstream->origin(), "", std::chrono::seconds(30), bundle);
    ASSERT_NE(from_bundle, 0);
    auto extra = test::write_temp_file("extra.pem", other_ca);
    auto from_extra = start(upstream->origin(), extra, std::chrono::seconds(30), bundle + ".none");
    ASSERT_NE(from_extra, 0);

    // Every answer of /api/close ends its service connection, so each request opens a new one.
    auto status = [&](std::uint16_t p) {
        auto r = exchange(p, request_text("GET", "/api/close", p));
        return r ? r->status : 0u;
    };
    EXPECT_EQ(status(from_bundle), 200u);
    EXPECT_EQ(status(from_extra), 502u);
    std::ofstream(bundle, std::ios::trunc) << other_ca;
    std::ofstream(extra, std::ios::trunc) << pki->ca_pem;
    EXPECT_EQ(status(from_bundle), 200u) << "the bundle was read again";
    EXPECT_EQ(status(from_extra), 200u) << "the changed extra file was not read";
    test::remove_temp_file(bundle);
    test::remove_temp_file(extra);
}

// Records that arrive together are all passed on at once, though the relay's TLS layer takes them
// in from the socket in one read: none waits for more to arrive from the service.
TEST_F(RelayPumpTest, RecordsThatArriveTogetherArePassedOnAtOnce) {
    RawClient c(port);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(c.send(request_text("GET", "/api/records", port)));
        auto r = c.read_response(false);
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->body, "first-last");
    }
    RawClient stream(port);
    ASSERT_TRUE(stream.send(request_text("GET", "/api/events", port)));
    for (int i = 0; i < 20; ++i) {
        const auto one = "data: one " + std::to_string(i) + "\n\n";
        const auto two = "data: two " + std::to_string(i) + "\n\n";
        upstream->push_event(one);
        upstream->push_event(two);
        ASSERT_TRUE(stream.read_until(two, std::chrono::seconds(5))) << i;
    }
}

TEST_F(RelayPumpTest, PageGoingAwayEndsTheServicesStream) {
    {
        RawClient c(port);
        ASSERT_TRUE(c.send(request_text("GET", "/api/events", port)));
        upstream->push_event("data: one\n\n");
        // Seeing the event first makes sure that the transfer is running when the end of this
        // block closes the page's connection.
        ASSERT_TRUE(c.read_until("data: one"));
    }
    // The transfer was cancelled, so its connection is gone: the next request needs a new one.
    auto r = exchange(port, request_text("GET", "/api/x", port));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200u);
    // The count would stay at 1 if the abandoned stream's connection had gone back to the pool,
    // where unread events could mix with the next answer.
    EXPECT_EQ(upstream->connections(), 2);
}

// A page that sends its next request while an answer is outstanding and then goes away has
// abandoned both: the service's transfer ends with the connection.
TEST_F(RelayPumpTest, PageGoingAwayAfterItsNextRequestEndsTheTransfer) {
    {
        RawClient c(port);
        ASSERT_TRUE(c.send(request_text("GET", "/api/stall", port)));
        ASSERT_TRUE(upstream->wait_for_requests(1));
        ASSERT_TRUE(c.send(request_text("GET", "/api/x", port)));
    }
    EXPECT_TRUE(upstream->wait_for_closed(1));
}

} // namespace
} // namespace quib::server
