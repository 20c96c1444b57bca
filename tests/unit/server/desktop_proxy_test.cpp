// The desktop's proxy settings, read through GLib's resolver: here GNOME's settings in memory.
#include "server/desktop_proxy.hpp"

#include <cstdlib>
#include <gio/gio.h>
#include <gtest/gtest.h>

namespace quib::server {
namespace {

// Before GLib picks its resolver and settings backend for the process.
const bool gnome_settings_in_memory = [] {
    ::setenv("GIO_USE_PROXY_RESOLVER", "gnome", 1);
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    // The value itself is of no use; the lambda runs for its setenv calls while static objects are
    // initialised, which comes before the test bodies run and before anything here asks GLib for a
    // proxy.
    return true;
}();

TEST(CurlProxyFor, MapsGlibAnswersToLibcurlsValues) {
    struct Case {
        std::string_view glib;
        std::optional<std::string> curl;
    } cases[] = {
        {"direct://", ""},
        {"http://proxy.test:3128", "http://proxy.test:3128"},
        {"https://proxy.test:443", "https://proxy.test:443"},
        {"socks://proxy.test:1080", "socks5://proxy.test:1080"},
        {"socks4://proxy.test:1080", "socks4://proxy.test:1080"},
        {"socks5://proxy.test:1080", "socks5://proxy.test:1080"},
        {"http://", std::nullopt},
        {"ftp://proxy.test:21", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(curl_proxy_for(c.glib), c.curl) << c.glib;
}

class DesktopSettings : public ::testing::Test {
protected:
    void SetUp() override {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        // g_settings_new ends the whole process when a schema is not installed, so the schema is
        // looked up first and the test skipped without it. TRUE also searches the parent sources.
        GSettingsSchema* schema =
            source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
        if (!schema)
            GTEST_SKIP() << "no org.gnome.system.proxy schema";
        // The lookup returned a reference of its own; g_settings_new finds the schema again by its
        // id.
        g_settings_schema_unref(schema);
        proxy = g_settings_new("org.gnome.system.proxy");
        https = g_settings_get_child(proxy, "https");
        // A list holding just its terminator is an empty one, so no host is exempt from the proxy.
        const char* none[] = {nullptr};
        g_settings_set_strv(proxy, "ignore-hosts", none);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, and then both pointers are still null. The
        // memory backend keeps its values for the life of the process, so the mode is put back for
        // the next test.
        if (proxy) {
            g_settings_set_string(proxy, "mode", "none");
            settle();
            g_object_unref(https);
            g_object_unref(proxy);
        }
    }
    // The resolver learns of changed settings by signals on this thread's main context.
    static void settle() {
        g_settings_sync();
        // FALSE means do not block: the loop dispatches what is pending and ends at the first turn
        // that finds nothing to do.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    GSettings* proxy = nullptr;
    GSettings* https = nullptr;
};

TEST_F(DesktopSettings, ManualProxyAndDirectAreLookedUp) {
    g_settings_set_string(https, "host", "proxy.test");
    g_settings_set_int(https, "port", 3128);
    g_settings_set_string(proxy, "mode", "manual");
    settle();
    EXPECT_EQ(lookup_desktop_proxy("https://service.test/"), "http://proxy.test:3128");

    g_settings_set_string(proxy, "mode", "none");
    settle();
    EXPECT_EQ(lookup_desktop_proxy("https://service.test/"), "");
}

TEST_F(DesktopSettings, TheEnvironmentComesFirst) {
    g_settings_set_string(https, "host", "proxy.test");
    g_settings_set_int(https, "port", 3128);
    g_settings_set_string(proxy, "mode", "manual");
    settle();
    ::setenv("https_proxy", "http://env-proxy.test:8080", 1);
    EXPECT_TRUE(proxy_environment_set());
    // Null here means that the desktop is not asked at all, although its settings name a proxy at
    // this moment.
    EXPECT_EQ(DesktopProxy::for_url("https://service.test/"), nullptr);
    ::unsetenv("https_proxy");

    // Other tests of this program name no_proxy for their loopback services.
    const char* kept[] = {"no_proxy", "NO_PROXY"};
    std::string values[2];
    for (int i = 0; i < 2; ++i) {
        const char* v = std::getenv(kept[i]);
        // The text is copied before the variable is unset, since getenv's pointer need not stay
        // valid after that. Unset and empty variables are both kept as "" and are not set again
        // below.
        values[i] = v ? v : "";
        ::unsetenv(kept[i]);
    }
    EXPECT_FALSE(proxy_environment_set());
    auto desktop = DesktopProxy::for_url("https://service.test/");
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->current(), "http://proxy.test:3128");
    for (int i = 0; i < 2; ++i)
        if (!values[i].empty())
            ::setenv(kept[i], values[i].c_str(), 1);
}

} // namespace
} // namespace quib::server
