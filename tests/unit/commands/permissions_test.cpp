#include "commands_fixture.hpp"
#include "main/commands/command_table.hpp"

#include <set>

namespace quib {
namespace {

using testing::CommandsFixture;

const std::set<std::string> main_only = {"desktop_update", "install_title_bar", "popup_app_menu",
                                         "window_idle"};
const std::set<std::string> tray_only = {"tray_command", "tray_resize", "tray_state"};

bool granted(const std::string& command, const std::string& label) {
    if (tray_only.count(command))
        return label == "tray";
    if (main_only.count(command))
        return label == "main";
    return label == "main" || label == "floating";
}

TEST(CommandPermissions, OwnManifestHasAllowAndDenyForEachName) {
    const auto& permissions = own_permissions();
    ASSERT_EQ(permissions.size(), 46u);
    std::set<std::string> ids;
    for (const auto& p : permissions)
        ids.insert(p.identifier);
    EXPECT_EQ(ids.size(), 46u);
    EXPECT_TRUE(ids.count("allow-cast-stop-discovery"));
    EXPECT_TRUE(ids.count("deny-launcher-reply"));
    for (const auto& p : permissions) {
        const bool allow = p.identifier.rfind("allow-", 0) == 0;
        EXPECT_EQ(p.allow.size(), allow ? 1u : 0u) << p.identifier;
        EXPECT_EQ(p.deny.size(), allow ? 0u : 1u) << p.identifier;
    }
    // Only the 21 commands have grants; each has a local and a remote one.
    const auto& table = command_permissions();
    EXPECT_EQ(table.grants.size(), 21u);
    for (const auto& [name, grants] : table.grants) {
        ASSERT_EQ(grants.size(), 2u) << name;
        EXPECT_EQ(grants[0].context, fw::CommandGrant::Context::local);
        EXPECT_EQ(grants[1].pattern, "http://localhost:3018/*");
        EXPECT_EQ(grants[0].windows, grants[1].windows);
    }
    EXPECT_EQ(table.remote_origins(), std::vector<std::string>{"http://localhost:3018"});
}

TEST_F(CommandsFixture, PermissionMatrix) {
    const std::vector<std::string> labels = {"main", "floating", "tray", "other"};
    const std::vector<std::string> pages = {"http://localhost:3018/library",   "http://127.0.0.1:3018/",
                                            "http://localhost:3019/",          "https://localhost:3018/",
                                            "https://www.youtube.com/embed/x", "about:blank"};
    ASSERT_EQ(commands::command_table().size(), 21u);
    int admitted = 0;
    for (const auto& spec : commands::command_table()) {
        const std::string name(spec.name);
        for (const auto& label : labels)
            for (const auto& page : pages) {
                const bool expected = granted(name, label) && page == pages[0];
                auto answer = call(label, page, name, "{}");
                const std::string refusal = "Command " + name + " not allowed by ACL";
                if (expected) {
                    ++admitted;
                    EXPECT_NE(answer.text, refusal) << name << " from " << label << " at " << page;
                } else {
                    EXPECT_FALSE(answer.ok);
                    EXPECT_EQ(answer.text, refusal) << name << " from " << label << " at " << page;
                }
            }
    }
    EXPECT_EQ(admitted, 18 + 14 + 3);
}

TEST_F(CommandsFixture, EveryOtherNameIsRefusedByTheTable) {
    const char* names[] = {"launcher_connect",
                           "launcher_reply",
                           "plugin:opener|open_url",
                           "plugin:window|close",
                           "plugin:event|listen",
                           "plugin:updater|check",
                           "open",
                           "Settings",
                           "settings ",
                           ""};
    for (const char* name : names)
        for (const char* label : {"main", "floating", "tray"}) {
            auto answer = call(label, testing::local_page, name);
            EXPECT_EQ(answer.text, std::string("Command ") + name + " not allowed by ACL") << name;
        }
}

TEST_F(CommandsFixture, PatternMatchesAnyPathQueryAndFragmentOfTheLocalOrigin) {
    const char* admitted[] = {"http://localhost:3018/", "http://localhost:3018",
                              "http://LOCALHOST:3018/room/x?y#z", "http://localhost:3018/a/../b"};
    for (const char* page : admitted)
        EXPECT_NE(call("main", page, "settings").text, "Command settings not allowed by ACL") << page;
    const char* refused[] = {"http://localhost:3018@evil.example/", "http://localhost.:3018/",
                             "ws://localhost:3018/", "http://evil.example/?http://localhost:3018/",
                             "not a url"};
    for (const char* page : refused)
        EXPECT_EQ(call("main", page, "settings").text, "Command settings not allowed by ACL") << page;
}

} // namespace
} // namespace quib
