/*
 * Checks the application menu on a fake window layer, from its plain entry list and shortcut
 * notation to its behaviour in a running shell. The shell tests act as the page: install_title_bar
 * has to succeed before popup_app_menu works, and now_playing reports switch entries on and off.
 * Choices and shortcuts end in on_menu_event, which sends scripts to a window, opens addresses or
 * starts an update check; the tests read these effects back from the fakes. Effects of popups and
 * shortcuts are looked for after pumping the loop, those of a direct on_menu_event call right
 * away.
 */
#include "framework/fake/invoke_harness.hpp"
#include "framework/fake/menu_control.hpp"
#include "main/app_menu.hpp"
#include "main/commands/bodies.hpp"
#include "main/page_events.hpp"
#include "main/player_windows.hpp"
#include "popup/popup.hpp"
#include "quib/build_config.hpp"
#include "support/shell_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace quib {
namespace {

using fw::MenuEntry;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Passed as the calling page's address for every command, whichever window label the call names.
constexpr const char* main_page = "http://localhost:3018/library";

// One line per entry: "id|text|shortcut|on", "-" for a separator.
std::vector<std::string> lines(const std::vector<MenuEntry>& entries) {
    // Entries with a role print like ordinary ones, and a missing shortcut leaves its field empty:
    // "quib-app-about|About Quib||on". Nested entries are not followed, so each submenu is passed
    // in separately.
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.kind == MenuEntry::Kind::separator
                          ? "-"
                          : e.id + "|" + e.text + "|" + e.accelerator + "|" + (e.enabled ? "on" : "off"));
    return out;
}

// Searches depth first through submenus. A submenu itself is not matched, even by its own id. The
// result points into the given list, so callers keep that list in a variable for as long as they
// use the pointer.
const MenuEntry* find(const std::vector<MenuEntry>& entries, const std::string& id) {
    for (const auto& e : entries) {
        if (e.kind == MenuEntry::Kind::submenu) {
            if (const auto* inner = find(e.entries, id))
                return inner;
        } else if (e.id == id) {
            return &e;
        }
    }
    return nullptr;
}

TEST(AppMenuEntries, EightSubmenusWithTheirEntriesInOrder) {
    const auto menu = app_menu_entries();
    std::vector<std::string> titles;
    for (const auto& sub : menu) {
        EXPECT_EQ(sub.kind, MenuEntry::Kind::submenu);
        titles.push_back(sub.text);
    }
    EXPECT_THAT(titles, ElementsAre("Quib", "File", "Edit", "View", "Controls", "Room", "Window", "Help"));
    // An ASSERT, because the checks below index menu[0] to menu[7] and a shorter list would be
    // read past its end.
    ASSERT_EQ(menu.size(), 8u);

    EXPECT_THAT(lines(menu[0].entries),
                ElementsAre("quib-app-about|About Quib||on", "quib-app-check-updates|Check for Updates…||on",
                            "-", "quib-app-settings|Settings…|CmdOrCtrl+,|on", "-",
                            "quib-menu-quit|Quit|CmdOrCtrl+Q|on"));
    EXPECT_THAT(lines(menu[1].entries),
                ElementsAre("quib-app-create|New Room|CmdOrCtrl+N|on",
                            "quib-app-generate|Generate Room with AI…|Alt+CmdOrCtrl+N|on", "-",
                            "quib-app-library|Library|CmdOrCtrl+L|on", "quib-app-search|Find…|CmdOrCtrl+F|on",
                            "-", "quib-menu-close-window|Close Window|CmdOrCtrl+W|on"));
    EXPECT_THAT(lines(menu[2].entries),
                ElementsAre("quib-menu-undo|Undo|CmdOrCtrl+Z|on", "quib-menu-redo|Redo|Shift+CmdOrCtrl+Z|on",
                            "-", "quib-menu-cut|Cut|CmdOrCtrl+X|on", "quib-menu-copy|Copy|CmdOrCtrl+C|on",
                            "quib-menu-paste|Paste|CmdOrCtrl+V|on",
                            "quib-menu-select-all|Select All|CmdOrCtrl+A|on"));
    // The entries that are "off" here and in the next two submenus need a room or something to
    // skip to; this is the state before any player has reported.
    EXPECT_THAT(lines(menu[3].entries),
                ElementsAre("quib-app-sidebar|Toggle Sidebar|Shift+CmdOrCtrl+L|on", "-",
                            "quib-app-inspector-queue|Up Next|Alt+CmdOrCtrl+1|off",
                            "quib-app-inspector-chat|Chat|Alt+CmdOrCtrl+2|off",
                            "quib-app-inspector-people|People|Alt+CmdOrCtrl+3|off",
                            "quib-app-inspector|Toggle Inspector|Alt+CmdOrCtrl+0|off", "-",
                            "quib-app-back|Back|CmdOrCtrl+[|on", "quib-app-forward|Forward|CmdOrCtrl+]|on",
                            "-", "quib-menu-fullscreen|Full Screen|F11|on"));
    // Space and the arrow combinations appear in the text while the shortcut field is empty, so
    // the menu does not register these keys. A change that moved them into the shortcut field
    // would make the menu take them from the page.
    EXPECT_THAT(lines(menu[4].entries),
                ElementsAre("quib-app-play-pause|Play (Space)||on", "quib-app-next|Next (Ctrl+→)||off", "-",
                            "quib-app-volume-up|Volume Up (Ctrl+↑)||off",
                            "quib-app-volume-down|Volume Down (Ctrl+↓)||off",
                            "quib-app-mute|Mute (Ctrl+Alt+↓)||off", "-",
                            "quib-app-resume|Resume Last Room|Shift+CmdOrCtrl+P|on"));
    EXPECT_THAT(lines(menu[5].entries),
                ElementsAre("quib-app-add|Add to Queue…|CmdOrCtrl+K|off",
                            "quib-app-copy-link|Copy Room Link|Shift+CmdOrCtrl+C|off",
                            "quib-app-share|Share Room…||off", "-",
                            "quib-app-favourite|Favourite|CmdOrCtrl+D|off",
                            "quib-app-room-settings|Room Settings…|Shift+CmdOrCtrl+,|off"));
    EXPECT_THAT(lines(menu[6].entries),
                ElementsAre("quib-menu-minimize|Minimize||on", "quib-menu-maximize|Maximize||on", "-"));
    EXPECT_THAT(lines(menu[7].entries),
                ElementsAre("quib-app-help|Quib Help||on", "quib-app-release-notes|Release Notes||on"));
}

TEST(AppMenuEntries, TheLayersEntriesCarryTheirRoles) {
    const auto menu = app_menu_entries();
    const struct {
        const char* id;
        fw::MenuRole role;
    } cases[] = {{"quib-menu-quit", fw::MenuRole::quit},
                 {"quib-menu-close-window", fw::MenuRole::close_window},
                 {"quib-menu-copy", fw::MenuRole::copy},
                 {"quib-menu-select-all", fw::MenuRole::select_all},
                 {"quib-menu-fullscreen", fw::MenuRole::fullscreen},
                 {"quib-menu-maximize", fw::MenuRole::maximize}};
    for (const auto& c : cases) {
        // Looked up by id, so the test holds wherever in the menu the entry stands.
        const auto* e = find(menu, c.id);
        ASSERT_TRUE(e) << c.id;
        EXPECT_EQ(e->kind, MenuEntry::Kind::role) << c.id;
        EXPECT_EQ(e->role, c.role) << c.id;
    }
}

TEST(Accelerators, TheMenuLayersNotation) {
    using A = fw::Accelerator;
    // The four flags are, in order, CmdOrCtrl, Alt, Shift and Super, then the key in its normal
    // spelling: "p" becomes "P", "pageup" becomes "PageUp", and the second plus of "CmdOrCtrl++"
    // becomes "Plus". Refused are an empty text, a missing key, an unknown modifier, F25 and two
    // letters in a row.
    const struct {
        const char* text;
        std::optional<A> parsed;
    } cases[] = {
        {"CmdOrCtrl+,", A{true, false, false, false, ","}},
        {"Shift+CmdOrCtrl+L", A{true, false, true, false, "L"}},
        {"Alt+CmdOrCtrl+1", A{true, true, false, false, "1"}},
        {"CommandOrControl+Shift+p", A{true, false, true, false, "P"}},
        {"CmdOrCtrl+[", A{true, false, false, false, "["}},
        {"CmdOrCtrl++", A{true, false, false, false, "Plus"}},
        {"F11", A{false, false, false, false, "F11"}},
        {"Super+pageup", A{false, false, false, true, "PageUp"}},
        {"", std::nullopt},
        {"CmdOrCtrl+", std::nullopt},
        {"Hyper+K", std::nullopt},
        {"CmdOrCtrl+F25", std::nullopt},
        {"CmdOrCtrl+KK", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = fw::parse_accelerator(c.text);
        if (c.parsed) {
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(*parsed, *c.parsed) << c.text;
        } else {
            EXPECT_FALSE(parsed) << c.text;
        }
    }
    // Every shortcut of the application menu is one the layer can register.
    for (const auto& sub : app_menu_entries()) {
        for (const auto& e : sub.entries) {
            // Entries without a shortcut are skipped, since the parser refuses an empty text.
            if (!e.accelerator.empty()) {
                EXPECT_TRUE(fw::parse_accelerator(e.accelerator)) << e.accelerator;
            }
        }
    }
}

class AppMenuTest : public testing::ShellFixture {
protected:
    void SetUp() override {
        // The shell has to be up before the invoke harness is made, because that is built from
        // *harness. It is also why invoke is an optional and not a plain member.
        ASSERT_TRUE(start({"quib"}).has_value());
        invoke.emplace(*harness);
    }

    // Turns the answer into one string the tests can compare: the result as JSON text, "error: "
    // with the message, or "<no answer>" when none arrived. A command without a result therefore
    // shows as "null".
    std::string call(const std::string& label, const std::string& command,
                     const std::string& payload = "{}") {
        auto a = invoke->call_and_wait(label, main_page, command, payload);
        if (!a)
            return "<no answer>";
        return (a->ok ? "" : "error: ") + a->text;
    }
    std::string install() { return call("main", "install_title_bar"); }
    // The permission table keeps other windows away; the bodies refuse them too.
    std::string body_from(const std::string& label, commands::Body body,
                          std::vector<commands::ArgValue> args) {
        // Runs a command body directly, past the permission table and the JSON payload. When the
        // label has no window, the floating one is built and used, so a test may name "floating"
        // without preparing it.
        auto w = app().get_window(label);
        if (!w)
            w = build_floating();
        auto a = body(commands::Call{app(), *w, "test"}, commands::Args(std::move(args)));
        return a ? a->dump() : "error: " + a.error().message;
    }
    // std::to_string writes 12.5 as "12.500000", which is valid JSON. Infinity would become "inf",
    // which is not, so bad positions are tested through body_from instead.
    std::string popup(double x = 10, double y = 20) {
        return call("main", "popup_app_menu",
                    R"({"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + "}");
    }
    // Sets what the simulated user does with each popup from now on, until the next call: pick
    // this id, or dismiss the menu with nullopt. The id is returned without looking at the menu
    // shown, so a disabled entry can be picked as well.
    void choose(std::optional<std::string> id) {
        fw::fake::set_menu_user(app(), [id](const fw::fake::ShownMenu&) { return id; });
    }
    // fields is spliced into the state object as raw JSON members, so it needs quoted names and no
    // comma at its end.
    std::string now_playing(const std::string& label, const std::string& fields) {
        return call(label, "now_playing",
                    R"({"state":{"durationMs":1,"positionMs":0,"positionAt":0,"volume":50,)" + fields + "}}");
    }
    fw::Window main_window() { return fw::Window(window("main")); }
    // A window without a menu gives an empty list, so a test that indexes the result has to
    // install the title bar first.
    std::vector<MenuEntry> menu_of(const std::string& label) {
        return fw::fake::window_menu_entries(fw::Window(window(label))).value_or(std::vector<MenuEntry>{});
    }
    // The Controls entries and the first room item, as "text|on".
    std::vector<std::string> controls() {
        // One entry for each thing that changes on its own: the play text, skipping, resuming, and
        // "add" on behalf of the room items. A lost entry shows as "<missing>" in the comparison
        // instead of crashing the test.
        std::vector<std::string> out;
        auto menu = menu_of("main");
        for (const char* id : {"quib-app-play-pause", "quib-app-next", "quib-app-resume", "quib-app-add"}) {
            const auto* e = find(menu, id);
            out.push_back(e ? e->text + "|" + (e->enabled ? "on" : "off") : "<missing>");
        }
        return out;
    }
    // Copied under the harness's lock, so the test can search the list while the fake goes on
    // adding to it.
    std::vector<std::string> evals(const std::string& label) {
        auto w = window(label);
        std::lock_guard lock(harness->impl().mutex);
        return w->evals;
    }
    void clear_evals(const std::string& label) {
        auto w = window(label);
        std::lock_guard lock(harness->impl().mutex);
        w->evals.clear();
    }
    std::vector<std::string> opened_urls() {
        std::lock_guard lock(harness->impl().mutex);
        return harness->impl().opened_urls;
    }
    fw::Window build_floating() {
        auto w = build_player_window(app(), "floating", "/abc");
        EXPECT_TRUE(w.has_value());
        return *w;
    }

    std::optional<fw::fake::InvokeHarness> invoke;
};

TEST_F(AppMenuTest, InstallingTheTitleBarBuildsTheMenuOnceAndShowsTheWindowUndecorated) {
    // Runs before any install, and has the side effect of opening the floating window. The two
    // checks after it make sure that the refusal left neither a menu nor its state behind.
    EXPECT_EQ(body_from("floating", commands::install_title_bar_body, {}),
              "error: Title bar requires the main window");
    EXPECT_EQ(fw::fake::window_menus_built(app()), 0u);
    EXPECT_FALSE(app().try_state<AppMenu>());
    EXPECT_FALSE(window("main")->visible) << "the main window waits for its page";

    EXPECT_EQ(install(), "null");
    EXPECT_TRUE(window("main")->visible);
    EXPECT_FALSE(window("main")->decorated);
    EXPECT_TRUE(window("main")->menu_bar_hidden);
    // Index 4 is the Controls submenu, as in the entry list test.
    EXPECT_THAT(lines(menu_of("main")[4].entries), Contains("quib-app-play-pause|Play (Space)||on"));
    ASSERT_TRUE(app().try_state<AppMenu>());
    // The menu is built in its no-room form, and applied has to say so: later reports are compared
    // with it to find the entries that need a change.
    EXPECT_EQ(app().state<AppMenu>().applied, no_room_sync);

    // The fallback or the user may have changed the window meanwhile; a second install puts it back.
    (void)main_window().set_decorations(true);
    (void)main_window().hide();
    EXPECT_EQ(install(), "null");
    // Still one: the second install uses the existing menu again. Building another would lose the
    // enabled states reached so far.
    EXPECT_EQ(fw::fake::window_menus_built(app()), 1u);
    EXPECT_TRUE(window("main")->visible);
    EXPECT_FALSE(window("main")->decorated);
    // The player state did not change between the two installs, so no entry may be touched.
    EXPECT_THAT(fw::fake::window_menu_changes(main_window()), IsEmpty());
}

TEST_F(AppMenuTest, AFailedInstallRegistersNothingAndALaterOneBuildsTheMenu) {
    // The failure stays in force until it is cleared with nullopt, so the popup below is asked
    // while the layer is still broken.
    fw::fake::fail_menus(app(), "menu layer broke");
    EXPECT_EQ(install(), "error: menu layer broke");
    EXPECT_FALSE(app().try_state<AppMenu>());
    EXPECT_FALSE(window("main")->visible);
    // The answer is the same as before any install, not the layer's message, because the failed
    // attempt left no menu state to work with.
    EXPECT_EQ(popup(), "error: Application menu unavailable");
    fw::fake::fail_menus(app(), std::nullopt);
    EXPECT_EQ(install(), "null");
    // The failed attempt does not count as a built menu.
    EXPECT_EQ(fw::fake::window_menus_built(app()), 1u);
}

TEST_F(AppMenuTest, PopupAnswersItsErrors) {
    EXPECT_EQ(popup(), "error: Application menu unavailable");
    ASSERT_EQ(install(), "null");
    // Another window gets the same message as a bad position, so the menu has to exist already;
    // otherwise "unavailable" would be the answer.
    EXPECT_EQ(body_from("floating", commands::popup_app_menu_body, {1.0, 2.0}),
              "error: Expected a position in the main window");
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(body_from("main", commands::popup_app_menu_body, {1.0, bad}),
                  "error: Expected a position in the main window");
    fw::fake::fail_menus(app(), "no grab");
    EXPECT_EQ(popup(), "error: no grab");
}

TEST_F(AppMenuTest, AChoiceInThePopupArrivesAfterTheAnswer) {
    ASSERT_EQ(install(), "null");
    choose("quib-app-settings");
    // The popup answers with "null" whether or not something was chosen; the choice reaches the
    // page later, through the loop.
    EXPECT_EQ(popup(12.5, 40), "null");
    auto shown = fw::fake::shown_menus(app());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].window, "main");
    // The page's coordinates arrive unscaled, as a logical position.
    EXPECT_EQ(shown[0].at, (fw::LogicalPosition{12.5, 40}));
    ASSERT_TRUE(harness->pump_until([&] {
        auto e = evals("main");
        return std::find(e.begin(), e.end(), page_command_script("settings")) != e.end();
    }));

    // Dismissed, or a disabled entry: nothing happens.
    clear_evals("main");
    choose(std::nullopt);
    EXPECT_EQ(popup(), "null");
    // "Add to Queue…" is disabled as no room has been reported, yet the fake user picks it; the
    // choice has to be dropped.
    choose("quib-app-add");
    EXPECT_EQ(popup(), "null");
    // A wrongly accepted choice would arrive with the next loop round, so the loop runs before the
    // list is found empty.
    harness->pump();
    EXPECT_THAT(evals("main"), IsEmpty());
}

TEST_F(AppMenuTest, ShortcutsBecomePageCommandsButLeaveTheEditingKeysToThePage) {
    ASSERT_EQ(install(), "null");
    // press_shortcut tells whether the menu took the key; false leaves it to the page.
    EXPECT_TRUE(fw::fake::press_shortcut(main_window(), "CmdOrCtrl+L"));
    EXPECT_TRUE(fw::fake::press_shortcut(main_window(), "Shift+CmdOrCtrl+,") == false)
        << "Room Settings… is disabled without a room";
    // These five are listed in the Edit submenu with their shortcuts, but the page has to get the
    // keys itself, so that typing and pasting in its text fields keep working.
    for (const char* key : {"CmdOrCtrl+C", "CmdOrCtrl+V", "CmdOrCtrl+X", "CmdOrCtrl+Z", "CmdOrCtrl+A"})
        EXPECT_FALSE(fw::fake::press_shortcut(main_window(), key)) << key;
    harness->pump();
    EXPECT_THAT(evals("main"), Contains(page_command_script("library")));

    // A report with a room id enables the room entries, and with them the two shortcuts tried
    // next.
    ASSERT_EQ(now_playing("main", R"("roomId":"r1","isPlaying":false,"canPlay":true,"canSkip":true)"),
              "null");
    clear_evals("main");
    EXPECT_TRUE(fw::fake::press_shortcut(main_window(), "CmdOrCtrl+K"));
    EXPECT_TRUE(fw::fake::press_shortcut(main_window(), "Shift+CmdOrCtrl+C"));
    harness->pump();
    // Compares the whole list, so a command that arrives twice, or in the other order, fails as
    // well.
    EXPECT_THAT(evals("main"), ElementsAre(page_command_script("add"), page_command_script("copy-link")));
}

TEST_F(AppMenuTest, TheChangingEntriesFollowThePlayerWindow) {
    ASSERT_EQ(install(), "null");
    EXPECT_THAT(controls(), ElementsAre("Play (Space)|on", "Next (Ctrl+→)|off", "Resume Last Room|on",
                                        "Add to Queue…|off"));

    auto floating = build_floating();
    // The floating window's report now drives the main window's menu. Next stays off although a
    // room is playing, because it follows canSkip; Resume goes off because a room is already open.
    ASSERT_EQ(now_playing("floating", R"("roomId":"r1","isPlaying":true,"canPlay":true,"canSkip":false)"),
              "null");
    EXPECT_THAT(controls(), ElementsAre("Pause (Space)|on", "Next (Ctrl+→)|off", "Resume Last Room|off",
                                        "Add to Queue…|on"));
    const auto menu = menu_of("main");
    for (const auto& id : app().state<AppMenu>().room_items) {
        const auto* e = find(menu, id);
        ASSERT_TRUE(e) << id;
        EXPECT_TRUE(e->enabled) << id;
    }
    // Twelve are the four inspector entries, three for volume and mute, and the five of the Room
    // submenu. Next is not among them, since it depends on canSkip and not on the room alone. A
    // new entry that needs a room changes this number and the one in the next test.
    EXPECT_EQ(app().state<AppMenu>().room_items.size(), 12u);

    // The floating window goes and the main window has no report: back to no room.
    harness->user_close("floating");
    EXPECT_THAT(controls(), ElementsAre("Play (Space)|on", "Next (Ctrl+→)|off", "Resume Last Room|on",
                                        "Add to Queue…|off"));
}

TEST_F(AppMenuTest, OnlyTheFlagsThatChangeMoveTheEntries) {
    ASSERT_EQ(install(), "null");
    // The list keeps growing from the build on and is not cleared, so the steps below compare
    // sizes and slice off what is new.
    const auto changes = [&] { return fw::fake::window_menu_changes(main_window()); };
    const std::string playing = R"("roomId":"r1","isPlaying":true,"canPlay":true,"canSkip":false)";
    ASSERT_EQ(now_playing("main", playing), "null");
    const auto after_first = changes().size();
    // 14 in all. Next is not counted, since canSkip is false and it was off already; neither is
    // the enabling of Play, which was on from the start.
    EXPECT_EQ(after_first, 1u + 1u + 12u) << "the play text, resume and the room items";

    // The same report again, and one that differs only in its position: no entry changes.
    ASSERT_EQ(now_playing("main", playing), "null");
    ASSERT_EQ(
        call("main", "now_playing",
             R"({"state":{"durationMs":1,"positionMs":900,"positionAt":5,"volume":50,)" + playing + "}}"),
        "null");
    EXPECT_EQ(changes().size(), after_first);

    ASSERT_EQ(now_playing("main", R"("roomId":"r1","isPlaying":true,"canPlay":true,"canSkip":true)"), "null");
    const auto all = changes();
    // The changes from index 14 on are what this report caused: canSkip alone went from false to
    // true, so exactly one entry moves.
    EXPECT_THAT(std::vector(all.begin() + after_first, all.end()), ElementsAre("enable quib-app-next"));

    // A report without a room id counts as no room, whatever it says of playing.
    ASSERT_EQ(now_playing("main", R"("roomId":null,"isPlaying":true,"canPlay":true,"canSkip":true)"), "null");
    // isPlaying and canSkip are true in this report, yet the applied state equals the one without
    // a room. Otherwise the menu would offer Pause for a player that is not there.
    EXPECT_EQ(app().state<AppMenu>().applied, no_room_sync);
    EXPECT_THAT(controls(), ElementsAre("Play (Space)|on", "Next (Ctrl+→)|off", "Resume Last Room|on",
                                        "Add to Queue…|off"));
}

TEST_F(AppMenuTest, MenuEventsGoWhereTheirEntriesSay) {
    ASSERT_EQ(install(), "null");
    report("main", "r1");
    // The last three rows are ids with no effect on the page or the browser: an unknown one, one
    // of the tray and one of a context menu. They share the handler with the menu, so it has to
    // tell them apart by id.
    const struct {
        const char* id;
        std::vector<std::string> commands; // what the main page receives
        std::vector<std::string> urls;     // what the system browser opens
    } cases[] = {
        {"quib-app-settings", {"settings"}, {}},
        {"quib-app-about", {"about"}, {}},
        {"quib-app-room-settings", {"room-settings"}, {}},
        {"quib-app-play-pause", {"play-pause"}, {}},
        {"quib-app-resume", {"resume"}, {}},
        {"quib-app-mute", {"mute"}, {}},
        {"quib-app-help", {}, {std::string(build::help_url)}},
        {"quib-app-release-notes", {}, {std::string(build::release_notes_url)}},
        {"quib-app-unknown", {}, {}},
        {"tray-quit", {}, {}},
        {"quib-popup-3", {}, {}},
    };
    for (const auto& c : cases) {
        clear_evals("main");
        // The opened addresses cannot be cleared like the scripts, so each case notes the size
        // first and looks at what was added after it.
        const auto urls_before = opened_urls().size();
        on_menu_event(app(), c.id);
        std::vector<std::string> scripts;
        for (const auto& text : c.commands)
            scripts.push_back(page_command_script(text));
        // The whole list is compared, so a row without commands also proves that nothing was sent.
        EXPECT_EQ(evals("main"), scripts) << c.id;
        auto urls = opened_urls();
        EXPECT_EQ(std::vector(urls.begin() + urls_before, urls.end()), c.urls) << c.id;
    }
    // The 3 is the number at the end of "quib-popup-3" from the last case, so the handler must
    // have passed it on to the popup state.
    EXPECT_EQ(take_popup_choice(app().state<Popup>()), 3u) << "context-menu ids still reach their choice";
    EXPECT_FALSE(harness->exit_code());
}

TEST_F(AppMenuTest, CheckForUpdatesShowsTheAboutPageAndStartsOneCheck) {
    ASSERT_EQ(install(), "null");
    on_menu_event(app(), "quib-app-check-updates");
    EXPECT_EQ(evals("main"), std::vector{page_command_script("about")});
    ASSERT_TRUE(harness->pump_until([&] { return harness->waiting_checks() == 1; }));
    // Ends the check with no update found. None is left waiting, so the zero at the end of the
    // test speaks for the second attempt alone.
    harness->finish_check(std::optional<fw::Update>());

    // Without a main window there is no page to show the result: nothing starts.
    ASSERT_TRUE(main_window().destroy().has_value());
    // The window goes through the loop, so the menu event has to wait until it is really gone.
    ASSERT_TRUE(harness->pump_until([&] { return !window("main"); }));
    on_menu_event(app(), "quib-app-check-updates");
    // Gives a check that was wrongly started the chance to show up before the count is read.
    harness->pump();
    EXPECT_EQ(harness->waiting_checks(), 0u);
}

TEST_F(AppMenuTest, PlayerEntriesGoToTheFloatingWindowWhileItExists) {
    ASSERT_EQ(install(), "null");
    build_floating();
    report("floating", "r1");
    on_menu_event(app(), "quib-app-next");
    // The same event must reach the floating page and not the main one; a command sent to both
    // would be carried out twice.
    EXPECT_THAT(window("floating")->evals, Contains(page_command_script("next")));
    EXPECT_THAT(evals("main"), Not(Contains(page_command_script("next"))));
    // Page commands stay with the main page.
    on_menu_event(app(), "quib-app-library");
    EXPECT_THAT(evals("main"), Contains(page_command_script("library")));
}

TEST_F(AppMenuTest, TheLayersOwnEntriesActOnTheWindow) {
    ASSERT_EQ(install(), "null");
    choose("quib-menu-copy");
    ASSERT_EQ(popup(), "null");
    choose("quib-menu-fullscreen");
    ASSERT_EQ(popup(), "null");
    // Copy is carried out on the window as an editing command of its role, unlike "quib-app-"
    // entries, which become scripts for the page.
    EXPECT_THAT(window("main")->editing_commands, ElementsAre(fw::MenuRole::copy));
    EXPECT_TRUE(window("main")->fullscreen);
    EXPECT_FALSE(harness->exit_code());
    // Quit, unlike the editing keys, is taken by the menu. The exit is only asked for here and
    // takes effect once the loop runs, hence the wait before the code is read.
    EXPECT_TRUE(fw::fake::press_shortcut(main_window(), "CmdOrCtrl+Q"));
    ASSERT_TRUE(harness->pump_until([&] { return harness->exit_code().has_value(); }));
    EXPECT_EQ(*harness->exit_code(), 0);
}

TEST_F(AppMenuTest, ANewMainWindowGetsTheMenu) {
    ASSERT_EQ(install(), "null");
    ASSERT_TRUE(main_window().destroy().has_value());
    // The old window has to be gone before the next line takes the label "main" again.
    ASSERT_TRUE(harness->pump_until([&] { return !window("main"); }));
    ASSERT_TRUE(build_player_window(app(), "main", "/library").has_value());
    // The menu state from the first install still exists, so the refusal here comes from the new
    // window not having the menu yet.
    EXPECT_EQ(popup(), "error: Application menu unavailable") << "not before its page installs the title bar";
    EXPECT_EQ(install(), "null");
    // Install attaches the existing menu to the new window instead of building a second one.
    EXPECT_EQ(fw::fake::window_menus_built(app()), 1u);
    EXPECT_FALSE(menu_of("main").empty());
    EXPECT_TRUE(window("main")->menu_bar_hidden);
    // Shows that the shortcuts came along with the menu and now act on the new window's page.
    EXPECT_TRUE(fw::fake::press_shortcut(main_window(), "CmdOrCtrl+L"));
    harness->pump();
    EXPECT_THAT(evals("main"), Contains(page_command_script("library")));
}

} // namespace
} // namespace quib
