#include "common/files.hpp"
#include "framework/shared/xdg_autostart.hpp"

#include <cstdlib>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quib::fw {
namespace {

namespace fs = std::filesystem;
using desktop_entry::quote_exec_argument;

TEST(DesktopExecQuoting, QuotesArgumentsWithReservedCharacters) {
    const std::pair<std::string, std::string> table[] = {
        {"/usr/bin/quib-desktop", "/usr/bin/quib-desktop"},
        {"--background", "--background"},
        {"--route=/room/x", "--route=/room/x"},
        {"/opt/My Apps/quib", R"("/opt/My Apps/quib")"},
        {"", R"("")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"$HOME", R"("\$HOME")"},
        {"`id`", R"("\`id\`")"},
        {"C:\\dir", R"("C:\\dir")"},
        {"it's", R"("it's")"},
        {"a;b|c&d", R"("a;b|c&d")"},
        {"~user", R"("~user")"},
        {"*?#()<>", R"("*?#()<>")"},
        {"tab\there", "\"tab\there\""},
        {"two\nlines", "\"two\nlines\""},
        {"100%", "100%%"},
        {"%U", "%%U"},
        {"50% off", R"("50%% off")"},
        {"/home/zoë/曲/♫", "/home/zoë/曲/♫"},
        {"/home/zoë/my 曲", R"("/home/zoë/my 曲")"},
    };
    for (const auto& [arg, quoted] : table)
        EXPECT_EQ(quote_exec_argument(arg), quoted) << arg;
}

TEST(DesktopExecQuoting, KeyFileEscapingComesOnTop) {
    EXPECT_EQ(desktop_entry::escape_string_value(R"("C:\\dir")"), R"("C:\\\\dir")");
    EXPECT_EQ(desktop_entry::escape_string_value("a\nb\tc\rd"), "a\\nb\\tc\\rd");
    EXPECT_EQ(desktop_entry::escape_string_value(" lead and inner"), "\\slead and inner");
    for (std::string s : {"plain", "back\\slash", "\n\t\r", " x", "ünï"})
        EXPECT_EQ(desktop_entry::unescape_string_value(desktop_entry::escape_string_value(s)), s);
}

TEST(DesktopExecQuoting, ParsesItsOwnCommandLinesBack) {
    const std::vector<std::string> argv = {"/opt/My Apps/quib", "--background", "", "\"$`\\", "50%", "曲 ♫"};
    auto back = desktop_entry::parse_exec_command_line(desktop_entry::exec_command_line(argv));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, argv);
    EXPECT_FALSE(desktop_entry::parse_exec_command_line(R"("/unterminated)"));
    EXPECT_FALSE(desktop_entry::parse_exec_command_line(R"("/a"b)"));
}

// Each test gets its own configuration home.
class XdgAutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            saved_ = old;
        std::string pattern = (fs::path(::testing::TempDir()) / "quib-as-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        config_ = pattern;
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_)
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        fs::remove_all(config_, ec);
    }
    fs::path entry() const { return config_ / "autostart" / "test.quib.desktop.desktop"; }
    void write_entry(const std::string& text) const { ASSERT_TRUE(write_file_atomic(entry(), text)); }

    fs::path config_;
    std::optional<std::string> saved_;
};

TEST_F(XdgAutostartTest, EnableWritesTheEntryAndDisableRemovesIt) {
    XdgAutostart autostart("test.quib.desktop", "Quib", "/usr/bin/quib-desktop", {"--background"});
    EXPECT_EQ(autostart.is_enabled(), false);
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.is_enabled(), true);
    EXPECT_EQ(read_file(entry()).value(), "[Desktop Entry]\n"
                                          "Type=Application\n"
                                          "Name=Quib\n"
                                          "Exec=/usr/bin/quib-desktop --background\n"
                                          "X-GNOME-Autostart-enabled=true\n");
    // Enabling again rewrites the entry.
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.is_enabled(), true);
    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(autostart.is_enabled(), false);
    EXPECT_TRUE(autostart.disable()) << "disabling twice is no failure";
}

TEST_F(XdgAutostartTest, AwkwardPathsSurviveAnIndependentReader) {
    // GLib reads the entry the way the session's autostart does: key-file unescaping, field codes,
    // then the shell-like unquoting of Exec.
    const std::vector<std::string> argv = {"/home/zoë/My \"Apps\"/$quib`s \\ 100%/quib desktop",
                                           "--background", "--route=/room/a b"};
    XdgAutostart autostart("test.quib.desktop", "Quib \\ Player", argv[0], {argv[1], argv[2]});
    ASSERT_TRUE(autostart.enable());
    EXPECT_EQ(autostart.is_enabled(), true);

    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    ASSERT_TRUE(g_key_file_load_from_file(file, entry().c_str(), G_KEY_FILE_NONE, &error))
        << (error ? error->message : "");
    gchar* name = g_key_file_get_string(file, "Desktop Entry", "Name", nullptr);
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    ASSERT_NE(exec, nullptr);
    EXPECT_STREQ(name, "Quib \\ Player");
    std::string expanded;
    for (const char* p = exec; *p; ++p) {
        expanded.push_back(*p);
        if (p[0] == '%' && p[1] == '%')
            ++p;
    }
    gint argc = 0;
    gchar** parsed = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(expanded.c_str(), &argc, &parsed, &error))
        << (error ? error->message : "");
    EXPECT_EQ(std::vector<std::string>(parsed, parsed + argc), argv);
    g_strfreev(parsed);
    g_free(exec);
    g_free(name);
    g_key_file_free(file);
}

TEST_F(XdgAutostartTest, EntriesThatDoNotStartUsCountAsDisabled) {
    XdgAutostart autostart("test.quib.desktop", "Quib", "/opt/quib/quib-desktop", {"--background"});
    const std::pair<const char*, std::string> table[] = {
        {"hidden by the user", "[Desktop Entry]\nType=Application\nExec=/opt/quib/quib-desktop --background\n"
                               "Hidden=true\n"},
        {"switched off in the session settings",
         "[Desktop Entry]\nType=Application\nExec=/opt/quib/quib-desktop\nX-GNOME-Autostart-enabled=false\n"},
        {"another program", "[Desktop Entry]\nType=Application\nExec=/usr/bin/other --background\n"},
        {"our path as a mere prefix", "[Desktop Entry]\nExec=/opt/quib/quib-desktop-old --background\n"},
        {"no Exec", "[Desktop Entry]\nType=Application\nName=Quib\n"},
        {"Exec in another group", "[Desktop Action x]\nExec=/opt/quib/quib-desktop\n"},
        {"broken quoting", "[Desktop Entry]\nExec=\"/opt/quib/quib-desktop\n"},
    };
    for (const auto& [what, text] : table) {
        SCOPED_TRACE(what);
        write_entry(text);
        EXPECT_EQ(autostart.is_enabled(), false);
    }
    write_entry("# edited by hand\n[Desktop Entry]\nType = Application\nExec = \"/opt/quib/quib-desktop\" "
                "--background\nHidden=false\n");
    EXPECT_EQ(autostart.is_enabled(), true) << "an entry of ours in another spelling";
}

TEST_F(XdgAutostartTest, RefusesProgramPathsExecCannotName) {
    XdgAutostart autostart("test.quib.desktop", "Quib", "/opt/a=b/quib", {"--background"});
    EXPECT_FALSE(autostart.enable());
    EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(XdgAutostartTest, FallsBackToTheHomeConfigDirectory) {
    ::unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    XdgAutostart autostart("test.quib.desktop", "Quib", "/usr/bin/quib-desktop", {});
    EXPECT_EQ(autostart.entry_path().value(), fs::path(home) / ".config/autostart/test.quib.desktop.desktop");
}

} // namespace
} // namespace quib::fw
