/*
 * Checks how a request path is turned into a complete HTTP answer from a set of assets held in
 * memory. The fixture gives each test its own assets, serve_asset builds an answer from them, and
 * two small helpers turn the answer's fields and body into strings that can be compared. The
 * tables cover the file chosen, its type and its cache policy, then the failures, which must carry
 * no file headers. The content type rule is also tested by itself, without assets.
 */
#include "server/file_responder.hpp"
#include "support/fixture_assets.hpp"

#include <gtest/gtest.h>

namespace quib::server {
namespace {

namespace http = boost::beast::http;

std::string header(const StaticAnswer& a, std::string_view name) {
    auto it = a.find(boost::beast::string_view(name.data(), name.size()));
    return it == a.end() ? std::string("<none>") : std::string(it->value());
}

// The body is a pointer with a size and has no terminator to rely on, so both are used for the
// copy.
std::string body(const StaticAnswer& a) {
    return std::string(a.body().data(), a.body().size());
}

class ServeAsset : public ::testing::Test {
protected:
    test::FixtureAssets assets = test::web_fixture();
};

// The type follows the file that is served, but the cache policy follows the path that was asked
// for. "/assets/rooms" has no dot in its last segment and falls back to the index page, yet it
// still gets the year-long policy (31536000 s = 365 days) of "/assets/". Percent escapes are not
// decoded: "/assets/app%2Ejs" has no dot either and also gets the index. JSON is "no-cache", while
// other files outside "/assets/" may be kept for an hour.
TEST_F(ServeAsset, ChoosesFileTypeAndCachePolicy) {
    struct Case {
        std::string_view path;
        std::string_view body, type, cache;
    } cases[] = {
        {"/", "<!doctype html><title>Quib</title>", "text/html; charset=utf-8", "no-cache"},
        {"/library", "<!doctype html><title>Quib</title>", "text/html; charset=utf-8", "no-cache"},
        {"/room/abc", "<!doctype html><title>Quib</title>", "text/html; charset=utf-8", "no-cache"},
        {"/room/abc/", "<!doctype html><title>Quib</title>", "text/html; charset=utf-8", "no-cache"},
        {"/index.html", "<!doctype html><title>Quib</title>", "text/html; charset=utf-8", "no-cache"},
        {"/.well-known/apple-app-site-association", "<!doctype html><title>Quib</title>",
         "text/html; charset=utf-8", "no-cache"},
        {"/assets/rooms", "<!doctype html><title>Quib</title>", "text/html; charset=utf-8",
         "public, max-age=31536000, immutable"},
        {"/assets/app%2Ejs", "<!doctype html><title>Quib</title>", "text/html; charset=utf-8",
         "public, max-age=31536000, immutable"},
        {"/assets/app.js", "console.log('app')", "text/javascript; charset=utf-8",
         "public, max-age=31536000, immutable"},
        {"/assets//app.js", "console.log('app')", "text/javascript; charset=utf-8",
         "public, max-age=31536000, immutable"},
        {"/assets/./app.js", "console.log('app')", "text/javascript; charset=utf-8",
         "public, max-age=31536000, immutable"},
        // The backslash separates too; the path does not start with "/assets/", so the hour rule applies.
        {"/assets\\app.js", "console.log('app')", "text/javascript; charset=utf-8", "public, max-age=3600"},
        {"/assets/style.css", "body{}", "text/css; charset=utf-8", "public, max-age=31536000, immutable"},
        {"/site.webmanifest", "{\"name\":\"Quib\"}", "application/manifest+json", "public, max-age=3600"},
        {"/_nuvas-manifest.json", "{\"routes\":{}}", "application/json; charset=utf-8", "no-cache"},
        {"/data/report.json", "{}", "application/json; charset=utf-8", "no-cache"},
        {"/LOGO.PNG", "PNGBYTES", "application/octet-stream", "public, max-age=3600"},
        {"/notes.unknownext", "??", "application/octet-stream", "public, max-age=3600"},
        {"/favicon.ico", "ICO", "image/x-icon", "public, max-age=3600"},
        {"/fonts/a.woff2", "W2", "font/woff2", "public, max-age=3600"},
    };
    for (const auto& c : cases) {
        auto a = serve_asset(assets, c.path, false);
        // The path is printed with a failure, as the table's rows share these lines.
        ASSERT_EQ(a.result_int(), 200u) << c.path;
        EXPECT_EQ(body(a), c.body) << c.path;
        EXPECT_EQ(header(a, "Content-Type"), c.type) << c.path;
        EXPECT_EQ(header(a, "Cache-Control"), c.cache) << c.path;
        // The length is that of the file served: "console.log('app')" must give "18".
        EXPECT_EQ(header(a, "Content-Length"), std::to_string(c.body.size())) << c.path;
        EXPECT_EQ(header(a, "X-Content-Type-Options"), "nosniff") << c.path;
    }
}

// Beast keeps fields in the order of their insertion and iterates in that order, so this fixes the
// order in which they are written out.
TEST_F(ServeAsset, HeadersComeInTheirOrder) {
    auto a = serve_asset(assets, "/assets/app.js", false);
    std::vector<std::string> names;
    for (const auto& f : a)
        names.emplace_back(f.name_string());
    EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "Content-Length", "Cache-Control",
                                               "X-Content-Type-Options"}));
}

// Comparing addresses, not contents, shows that the file is not copied into the answer. The
// provider's bytes must therefore outlive every answer made from them.
TEST_F(ServeAsset, BodyRefersToTheProvidersBytes) {
    auto stored = assets.get_asset("/assets/app.js");
    auto a = serve_asset(assets, "/assets/app.js", false);
    EXPECT_EQ(a.body().data(), stored->data());
}

// For HEAD the length must stay that of the file, 18 here, although the body is empty. It
// therefore cannot be derived from the body at the time of sending.
TEST_F(ServeAsset, HeadKeepsHeadersAndRealLengthWithoutBody) {
    auto get = serve_asset(assets, "/assets/app.js", false);
    auto head = serve_asset(assets, "/assets/app.js", true);
    EXPECT_EQ(head.result_int(), 200u);
    EXPECT_EQ(head.body().size(), 0u);
    for (auto name : {"Content-Type", "Content-Length", "Cache-Control", "X-Content-Type-Options"})
        EXPECT_EQ(header(head, name), header(get, name)) << name;
}

// Two dots in a row are refused wherever they stand, even inside a name such as "a..b.js". A
// missing path with an extension gives 404 and not the index page. Names are case-sensitive, and a
// second separator at the very start is not folded away, unlike the one in "/assets//app.js"
// above.
TEST_F(ServeAsset, FailuresAreEmptyAnswersWithoutFileHeaders) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the text after the embedded NUL; a view made from a plain literal would
    // end before it, and the case would ask for the existing "/assets/app.js".
    struct Case {
        std::string_view path;
        unsigned status;
    } cases[] = {
        {"/assets/a..b.js", 400},     {"/../index.html", 400},   {"/..", 400},
        {"/assets/app.js\0x"sv, 400}, {"/missing.js", 404},      {"/ASSETS/app.js", 404},
        {"//assets/app.js", 404},     {"/\\assets/app.js", 404},
    };
    for (const auto& c : cases) {
        for (bool head_only : {false, true}) {
            auto a = serve_asset(assets, c.path, head_only);
            EXPECT_EQ(a.result_int(), c.status) << c.path;
            EXPECT_EQ(a.body().size(), 0u) << c.path;
            EXPECT_EQ(header(a, "Content-Type"), "<none>") << c.path;
            EXPECT_EQ(header(a, "Cache-Control"), "<none>") << c.path;
            EXPECT_EQ(header(a, "X-Content-Type-Options"), "<none>") << c.path;
        }
    }
}

// The fallback for paths without an extension needs an index page; without one it ends in 404, not
// in an empty 200.
TEST_F(ServeAsset, MissingIndexIsNotFound) {
    test::FixtureAssets empty;
    EXPECT_EQ(serve_asset(empty, "/library", false).result_int(), 404u);
}

// Only the text after the last dot counts, in its exact case: "/a.tar.gz" is looked up as "gz" and
// "/a.JS" does not match "js". Whatever is not known, including no dot or nothing after it,
// becomes application/octet-stream.
TEST(ContentType, ByTheTextAfterTheLastDot) {
    struct Case {
        std::string_view key, type;
    } cases[] = {
        {"/a.js", "text/javascript; charset=utf-8"},
        {"/a.mjs", "text/javascript; charset=utf-8"},
        {"/a.html", "text/html; charset=utf-8"},
        {"/a.txt", "text/plain; charset=utf-8"},
        {"/a.svg", "image/svg+xml"},
        {"/a.png", "image/png"},
        {"/a.jpg", "image/jpeg"},
        {"/a.jpeg", "image/jpeg"},
        {"/a.gif", "image/gif"},
        {"/a.webp", "image/webp"},
        {"/a.avif", "image/avif"},
        {"/a.woff", "font/woff"},
        {"/a.tar.gz", "application/octet-stream"},
        {"/a.JS", "application/octet-stream"},
        {"/noext", "application/octet-stream"},
        {"/a.", "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(content_type_for(c.key), c.type) << c.key;
}

} // namespace
} // namespace quib::server
