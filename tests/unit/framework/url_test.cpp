#include "framework/url.hpp"

#include <gtest/gtest.h>

namespace quib {
namespace {

struct UrlCase {
    const char* input;
    const char* serialized; // nullptr: does not parse
    const char* origin;
};

TEST(ParseUrl, SerialisesInStandardForm) {
    const UrlCase cases[] = {
        {"HTTPS://Example.COM", "https://example.com/", "https://example.com"},
        {"http://localhost:3018/library", "http://localhost:3018/library", "http://localhost:3018"},
        {"http://localhost:80/a", "http://localhost/a", "http://localhost"},
        {"https://example.com:443/", "https://example.com/", "https://example.com"},
        {"https://example.com:8443", "https://example.com:8443/", "https://example.com:8443"},
        {"http://localhost:03018/", "http://localhost:3018/", "http://localhost:3018"},
        {"  http://a.example/\tb\n ", "http://a.example/b", "http://a.example"},
        {"http://a.example/x/../y/./z", "http://a.example/y/z", "http://a.example"},
        {"http://a.example/x/%2e%2E/y", "http://a.example/y", "http://a.example"},
        {"http:\\\\a.example\\p\\q", "http://a.example/p/q", "http://a.example"},
        {"http:a.example", "http://a.example/", "http://a.example"},
        {"http://a.example/a b?c d#e f", "http://a.example/a%20b?c%20d#e%20f", "http://a.example"},
        {"https://a.example/\xC3\xA9", "https://a.example/%C3%A9", "https://a.example"},
        {"https://a.example/?q='x'", "https://a.example/?q=%27x%27", "https://a.example"},
        {"https://user:pa@ss@a.example/", "https://user:pa%40ss@a.example/", "https://a.example"},
        {"http://localhost:3018@evil.example/", "http://localhost:3018@evil.example/", "http://evil.example"},
        {"http://127.1:3018/", "http://127.0.0.1:3018/", "http://127.0.0.1:3018"},
        {"http://0x7f.0.0.1/", "http://127.0.0.1/", "http://127.0.0.1"},
        {"http://[0:0::1]:3018/", "http://[::1]:3018/", "http://[::1]:3018"},
        {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/", "http://[2001:db8::1:0:0:1]"},
        {"http://%41.example/", "http://a.example/", "http://a.example"},
        {"mailto:Someone@Example.com", "mailto:Someone@Example.com", "null"},
        {"about:blank", "about:blank", "null"},
        {"about:blank#x", "about:blank#x", "null"},
        {"blob:http://localhost:3018/abc", "blob:http://localhost:3018/abc", "null"},
        {"data:text/html,<b>", "data:text/html,<b>", "null"},
        {"file:///home/u/a.txt", "file:///home/u/a.txt", "null"},
        {"FTP://files.example/x", "ftp://files.example/x", "ftp://files.example"},
        {"custom+app://Host/Path", "custom+app://Host/Path", "null"},
        {"not a url", nullptr, nullptr},
        {"/relative/path", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"1http://a.example/", nullptr, nullptr},
        {"http://", nullptr, nullptr},
        {"http://a.example:65536/", nullptr, nullptr},
        {"http://a.example:12x/", nullptr, nullptr},
        {"http://a b.example/", nullptr, nullptr},
        {"http://256.0.0.1/", nullptr, nullptr},
        {"http://[::1/", nullptr, nullptr},
        {"http://b\xC3\xBC"
         "cher.example/",
         nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto url = fw::parse_url(c.input);
        if (!c.serialized) {
            if (url) {
                ADD_FAILURE() << c.input << " parsed as " << url->serialize();
            } else {
                EXPECT_EQ(url.error().message, "Invalid URL");
            }
            continue;
        }
        ASSERT_TRUE(url.has_value()) << c.input;
        EXPECT_EQ(url->serialize(), c.serialized) << c.input;
        EXPECT_EQ(url->origin(), c.origin) << c.input;
        // The standard form is a fixed point.
        auto again = fw::parse_url(url->serialize());
        ASSERT_TRUE(again.has_value()) << c.input;
        EXPECT_EQ(again->serialize(), c.serialized) << c.input;
    }
}

} // namespace
} // namespace quib
