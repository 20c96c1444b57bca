/*
 * Follows a context menu from the page's request to its answer. build_popup_items turns the
 * requested items into menu entries and fills a table, and the number in an entry's id is its
 * index in that table. A menu event parses that number into a one-place slot in Popup; the command
 * takes it out after the menu closes, looks it up, and answers with an id, opens a link or answers
 * null. The first tests call these steps directly, and the later ones send JSON through the whole
 * command with a scripted user in place of a real menu.
 */
#include "framework/fake/invoke_harness.hpp"
#include "framework/fake/menu_control.hpp"
#include "framework/window_builder.hpp"
#include "main/commands/bodies.hpp"
#include "main/startup.hpp"
#include "popup/popup.hpp"
#include "support/shell_fixture.hpp"

#include <chrono>
#include <condition_variable>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>

namespace quib {
namespace {

using commands::MenuItem;
using Kind = MenuItem::Kind;
using E = fw::MenuEntry;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Address used for a calling page whose window does not exist.
constexpr const char* library_page = "http://localhost:3018/library";

// Without a label the built entry shows empty text; without an id it can still be chosen, but the
// answer is then null.
MenuItem item(std::optional<std::string> id, std::optional<std::string> label = std::nullopt,
              Kind kind = Kind::normal) {
    MenuItem m;
    m.kind = kind;
    m.id = std::move(id);
    m.label = std::move(label);
    return m;
}
// Having a nested list, even an empty one, is what sets these apart; the kind stays normal.
MenuItem submenu(std::optional<std::string> id, std::vector<MenuItem> items) {
    auto m = item(std::move(id), "sub");
    m.submenu = std::move(items);
    return m;
}

// ---- building the menu ---------------------------------------------------------------------------

TEST(BuildPopupItems, NumbersChoosableEntriesDepthFirstAndSkipsSeparatorsAndSubmenus) {
    // The table receives b, c and d at indexes 0, 1 and 2. The separator drops its id and label,
    // and the submenu's own id "a" is not recorded.
    std::vector<PopupEntry> table;
    // The 0 is the depth of this list; nested lists count up from it.
    auto built = build_popup_items({item("x", "ignored", Kind::separator),
                                    submenu("a", {item("b", "B"), item("c", "C")}), item("d", "D")},
                                   0, table);
    EXPECT_THAT(built, ElementsAre(E::separator(),
                                   E::submenu("sub", true,
                                              {E::item("quib-popup-0", "B", true),
                                               E::item("quib-popup-1", "C", true)}),
                                   E::item("quib-popup-2", "D", true)));
    EXPECT_THAT(table, ElementsAre(PopupEntry{PopupIdEntry{"b"}}, PopupEntry{PopupIdEntry{"c"}},
                                   PopupEntry{PopupIdEntry{"d"}}));
}

TEST(BuildPopupItems, EachKindBecomesItsEntry) {
    struct Case {
        const char* name;
        MenuItem item;
        E entry;
        PopupEntry recorded;
    };
    // Takes its item by value, so a case can alter one field without touching another case.
    auto with = [](MenuItem m, auto change) {
        change(m);
        return m;
    };
    // A share item is recorded as a link only if it has a url; without one it falls back to its
    // id. A url on a normal item is ignored. An item without an id still takes a number, so that
    // the ids stay in step with the table.
    const std::vector<Case> cases = {
        {"normal, defaults", MenuItem{}, E::item("quib-popup-0", "", true), PopupIdEntry{}},
        {"normal ignores checked", with(item("n", "N"), [](MenuItem& m) { m.checked = true; }),
         E::item("quib-popup-0", "N", true), PopupIdEntry{"n"}},
        {"disabled", with(item("n", "N"), [](MenuItem& m) { m.enabled = false; }),
         E::item("quib-popup-0", "N", false), PopupIdEntry{"n"}},
        {"checkbox unchecked", item("c", "C", Kind::checkbox), E::check("quib-popup-0", "C", true, false),
         PopupIdEntry{"c"}},
        {"checkbox checked", with(item("c", "C", Kind::checkbox), [](MenuItem& m) { m.checked = true; }),
         E::check("quib-popup-0", "C", true, true), PopupIdEntry{"c"}},
        {"radio is a plain check", with(item("r", "R", Kind::radio), [](MenuItem& m) { m.checked = true; }),
         E::check("quib-popup-0", "R", true, true), PopupIdEntry{"r"}},
        {"share with a link",
         with(item("s", "Share", Kind::share), [](MenuItem& m) { m.url = "https://x.test/r"; }),
         E::item("quib-popup-0", "Share", true), PopupShareEntry{"https://x.test/r"}},
        {"share without a link", item("s", "Share", Kind::share), E::item("quib-popup-0", "Share", true),
         PopupIdEntry{"s"}},
        {"url on a normal entry", with(item("n", "N"), [](MenuItem& m) { m.url = "https://x.test/"; }),
         E::item("quib-popup-0", "N", true), PopupIdEntry{"n"}},
    };
    for (const auto& c : cases) {
        // A fresh table per case, which is why the expected id is quib-popup-0 throughout.
        std::vector<PopupEntry> table;
        EXPECT_THAT(build_popup_items({c.item}, 0, table), ElementsAre(c.entry)) << c.name;
        EXPECT_THAT(table, ElementsAre(c.recorded)) << c.name;
    }
}

// The nested list outranks the kind: share, url and checked have no effect here, while the label
// and the disabled state survive. The inner item gets number 0, since the submenu uses none.
TEST(BuildPopupItems, ASubmenuKeepsItsTextAndStateButNotItsOwnIdUrlOrCheck) {
    auto sub = submenu("own", {item("in", "In")});
    sub.kind = Kind::share;
    sub.url = "https://x.test/";
    sub.checked = true;
    sub.enabled = false;
    std::vector<PopupEntry> table;
    EXPECT_THAT(build_popup_items({sub}, 0, table),
                ElementsAre(E::submenu("sub", false, {E::item("quib-popup-0", "In", true)})));
    EXPECT_THAT(table, ElementsAre(PopupEntry{PopupIdEntry{"in"}}));
}

TEST(BuildPopupItems, TakesAtMostSixtyEntriesOfEveryList) {
    std::vector<MenuItem> inner, top;
    for (int i = 0; i < 70; ++i)
        inner.push_back(item(std::to_string(i)));
    top.push_back(item("sep", std::nullopt, Kind::separator));
    for (int i = 0; i < 69; ++i)
        top.push_back(item("t" + std::to_string(i)));
    // Takes the place of t4. The table therefore runs t0 to t3 at 0 to 3, the inner "0" to "59" at
    // 4 to 63, then t5 to t58 at 64 to 117.
    top[5] = submenu(std::nullopt, inner);
    std::vector<PopupEntry> table;
    auto built = build_popup_items(top, 0, table);
    ASSERT_EQ(built.size(), 60u);
    EXPECT_EQ(built[5].entries.size(), 60u);
    // 58 top-level choosable entries (60 minus the separator and the submenu) and 60 inside.
    ASSERT_EQ(table.size(), 118u);
    EXPECT_EQ(table[3], PopupEntry{PopupIdEntry{"t3"}});
    EXPECT_EQ(table[4], PopupEntry{PopupIdEntry{"0"}}) << "the submenu's entries follow the four before it";
    EXPECT_EQ(table[63], PopupEntry{PopupIdEntry{"59"}});
    EXPECT_EQ(table[64], PopupEntry{PopupIdEntry{"t5"}});
    EXPECT_EQ(table.back(), PopupEntry{PopupIdEntry{"t58"}});
}

// Four levels of 60 would give millions of leaves, so the total limit has to stop the walk. Depth
// first, two submenus lead down to the third level, leaving 998 entries. A submenu there with its
// leaves uses 61, so 16 fit whole (976), and the last 22 are one submenu and 21 leaves. That is 2
// + 17 = 19 submenus and 16 * 60 + 21 = 981 leaves.
TEST(BuildPopupItems, BuildsAtMostAThousandEntriesInAll) {
    std::vector<MenuItem> level(60, item("leaf"));
    for (int depth = 0; depth < 3; ++depth)
        level = std::vector<MenuItem>(60, submenu(std::nullopt, level));
    std::vector<PopupEntry> table;
    auto built = build_popup_items(level, 0, table);
    // Receives itself as an argument because a lambda cannot call itself by name. Submenus count
    // as entries along with their contents.
    auto count = [](const auto& self, const std::vector<fw::MenuEntry>& entries) -> std::size_t {
        std::size_t n = entries.size();
        for (const auto& e : entries)
            n += self(self, e.entries);
        return n;
    };
    EXPECT_EQ(count(count, built), popup_entry_limit);
    EXPECT_EQ(table.size(), 981u) << "19 of the thousand entries are submenus";
}

// The top list is depth 0 and the list inside C is depth 3, the last one built. D is kept as an
// empty submenu, and in-d takes no number, so "after" follows in-c directly at index 1.
TEST(BuildPopupItems, BuildsFourLevelsOfLists) {
    auto d = submenu("D", {item("in-d")});
    auto c = submenu("C", {item("in-c"), d});
    auto b = submenu("B", {c});
    auto a = submenu("A", {b});
    std::vector<PopupEntry> table;
    auto built = build_popup_items({a, item("after")}, 0, table);
    ASSERT_EQ(built.size(), 2u);
    const auto& c_entries = built[0].entries.at(0).entries.at(0).entries;
    EXPECT_THAT(c_entries, ElementsAre(E::item("quib-popup-0", "", true), E::submenu("sub", true, {})));
    EXPECT_THAT(table, ElementsAre(PopupEntry{PopupIdEntry{"in-c"}}, PopupEntry{PopupIdEntry{"after"}}));
    // Depth 4 is already past the limit, so even a single item yields nothing.
    EXPECT_THAT(build_popup_items({item("x")}, 4, table), IsEmpty());
}

// The limit is 120 scalar values, whatever their length in bytes. In the last case 119 letters and
// a two-byte character make 120 values in 121 bytes; a cut at 120 bytes would split that
// character.
TEST(CutLabel, CutsByUnicodeScalarValues) {
    const std::string emoji = "\xF0\x9F\x8E\xB5"; // one scalar value, four bytes
    std::string emojis;
    for (int i = 0; i < 130; ++i)
        emojis += emoji;
    std::string expected_emojis;
    for (int i = 0; i < 120; ++i)
        expected_emojis += emoji;
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {std::string(120, 'a'), std::string(120, 'a')},
        {std::string(130, 'a'), std::string(120, 'a')},
        {emojis, expected_emojis},
        {std::string(119, 'a') + "\xC3\xA9" + "zz", std::string(119, 'a') + "\xC3\xA9"},
    };
    // On failure the input's length in bytes identifies the case.
    for (const auto& c : cases)
        EXPECT_EQ(cut_label(c.in), c.out) << c.in.size();
}

// ---- the chosen entry ----------------------------------------------------------------------------

TEST(ParsePopupItemId, RecordsOnlyContextMenuIndexes) {
    // After the exact, case-sensitive prefix comes a decimal number with at most one plus sign;
    // leading zeros are accepted. The largest 64-bit value is recorded, and one more overflows and
    // is dropped. An empty number, a minus, a space or trailing characters are dropped too.
    struct Case {
        const char* id;
        std::optional<std::uint64_t> recorded;
    };
    const std::vector<Case> cases = {
        {"quib-popup-0", 0},
        {"quib-popup-17", 17},
        {"quib-popup-+7", 7},
        {"quib-popup-007", 7},
        {"quib-popup-18446744073709551615", 18446744073709551615ull},
        {"quib-popup-18446744073709551616", std::nullopt},
        {"quib-popup-", std::nullopt},
        {"quib-popup-+", std::nullopt},
        {"quib-popup-++1", std::nullopt},
        {"quib-popup--1", std::nullopt},
        {"quib-popup- 1", std::nullopt},
        {"quib-popup-1a", std::nullopt},
        {"quib-popup-0x1", std::nullopt},
        {"quib-app-3", std::nullopt},
        {"Quib-popup-3", std::nullopt},
        {"3", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new slot per case, so that a rejected id shows as empty and not as an earlier choice.
        Popup popup;
        parse_popup_item_id(popup, c.id);
        EXPECT_EQ(take_popup_choice(popup), c.recorded) << c.id;
    }
}

TEST(ParsePopupItemId, ANewerEventReplacesTheOlderAndTakingEmptiesTheSlot) {
    Popup popup;
    parse_popup_item_id(popup, "quib-popup-2");
    // A malformed id leaves the slot as it was, so the 2 recorded before it survives.
    parse_popup_item_id(popup, "quib-popup-x");
    EXPECT_EQ(take_popup_choice(popup), 2u);
    parse_popup_item_id(popup, "quib-popup-2");
    parse_popup_item_id(popup, "quib-popup-5");
    EXPECT_EQ(take_popup_choice(popup), 5u);
    EXPECT_EQ(take_popup_choice(popup), std::nullopt);
}

// ---- the command ---------------------------------------------------------------------------------

constexpr const char* share_menu =
    R"({"items":[{"id":"copy","label":"Copy Link","accelerator":"Shift+CmdOrCtrl+C"},)"
    R"({"type":"share","label":"Share","url":"https://quib.test/r/abc"}]})";

// Runs the whole program with its main window and calls popup_menu as a page would. The fake menu
// backend records what was shown and lets a callback stand for the user.
class PopupMenuCommand : public testing::ShellFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(start({"quib"}).has_value());
        // Held in an optional because it can be built only once start has succeeded.
        invoke.emplace(*harness);
    }

    // Reads the window's url under the harness mutex, which guards the fake state. A label without
    // a window, such as floating in one test below, falls back to the library page.
    std::string page(const std::string& label) {
        if (auto w = window(label)) {
            std::lock_guard lock(harness->impl().mutex);
            return w->url;
        }
        return library_page;
    }
    // Folds the reply into one string for comparison. A success is raw JSON, so an id arrives with
    // its quotes and no choice is the word null; a failure gets the prefix "error: ".
    std::string answer(const std::string& label, const std::string& payload) {
        auto a = invoke->call_and_wait(label, page(label), "popup_menu", payload);
        if (!a)
            return "<no answer>";
        return (a->ok ? "" : "error: ") + a->text;
    }
    // The user chooses the entry with this system id in every menu.
    void choose(std::optional<std::string> id) {
        // The id is captured by value because the callback stays installed after choose returns.
        fw::fake::set_menu_user(app(), [id](const fw::fake::ShownMenu&) { return id; });
    }
    std::vector<fw::fake::ShownMenu> shown() { return fw::fake::shown_menus(app()); }
    // Returns a copy made under the lock, so callers can compare it without holding the mutex.
    std::vector<std::string> opened_urls() {
        std::lock_guard lock(harness->impl().mutex);
        return harness->impl().opened_urls;
    }

    std::optional<fw::fake::InvokeHarness> invoke;
};

// Entry 0 has an id, which becomes the answer. Entry 1 is a share item with a link: the link is
// opened and the page gets null, just as it does after a dismissal, so the opened list is what
// tells those two apart.
TEST_F(PopupMenuCommand, TheShareMenuAnswersTheChosenIdOrOpensTheLink) {
    struct Case {
        std::optional<std::string> chosen;
        std::string answer;
        std::vector<std::string> opened;
    };
    const std::vector<Case> cases = {
        {"quib-popup-0", R"("copy")", {}},
        {"quib-popup-1", "null", {"https://quib.test/r/abc"}},
        {std::nullopt, "null", {}},
    };
    for (const auto& c : cases) {
        {
            // The braces release the mutex before the command runs and before opened_urls locks it
            // again.
            std::lock_guard lock(harness->impl().mutex);
            harness->impl().opened_urls.clear();
        }
        choose(c.chosen);
        EXPECT_EQ(answer("main", share_menu), c.answer) << c.chosen.value_or("dismissed");
        EXPECT_EQ(opened_urls(), c.opened) << c.chosen.value_or("dismissed");
    }
    // The record of shown menus is not cleared between rounds, so it holds one per case.
    ASSERT_EQ(shown().size(), cases.size());
    EXPECT_EQ(shown()[0].window, "main");
    EXPECT_EQ(shown()[0].at, std::nullopt) << "no `at` puts the menu at the cursor";
    // The accelerator in the request does not show up in the entry.
    EXPECT_THAT(shown()[0].entries, ElementsAre(E::item("quib-popup-0", "Copy Link", true),
                                                E::item("quib-popup-1", "Share", true)));
}

// In each case the first choosable entry is picked. A bad link is reported when it is chosen, not
// when the menu is built. An item may also be written as a positional array, as the checkbox case
// does. In the last case the submenu takes no number, so quib-popup-0 is "inner".
TEST_F(PopupMenuCommand, AnswersOfOneChosenEntry) {
    struct Case {
        const char* items;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {R"([{"type":"share","label":"Share","url":"http://quib.test/r"}])",
         "error: Only HTTPS links can be opened"},
        {R"([{"type":"share","label":"Share","url":"not a link"}])", "error: Invalid URL"},
        {R"([{"type":"share","id":"s","label":"Share"}])", R"("s")"},
        {R"([{"label":"No id"}])", "null"},
        {R"([["checkbox","c","Check",null,true,null,null]])", R"("c")"},
        {R"([{"id":"skip","submenu":[{"id":"inner"}]}])", R"("inner")"},
    };
    choose("quib-popup-0");
    for (const auto& c : cases)
        EXPECT_EQ(answer("main", std::string(R"({"items":)") + c.items + "}"), c.answer) << c.items;
    EXPECT_THAT(opened_urls(), IsEmpty());
}

TEST_F(PopupMenuCommand, ShowsAtTheGivenPointOverTheFloatingWindowToo) {
    choose("quib-popup-0");
    EXPECT_EQ(answer("floating", R"({"items":[{"id":"a"}],"at":{"x":12.5,"y":40}})"), R"("a")");
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].window, "floating");
    // The fraction in x survives; the point is in logical units and is not rounded.
    EXPECT_EQ(shown()[0].at, (fw::LogicalPosition{12.5, 40}));
}

// Number 1 belongs to "b" in both menus: first b itself is disabled, then the submenu around it.
// Either way the attempt has to end like a dismissal.
TEST_F(PopupMenuCommand, ADisabledEntryCannotBeChosen) {
    choose("quib-popup-1");
    EXPECT_EQ(answer("main", R"({"items":[{"id":"a"},{"id":"b","enabled":false}]})"), "null");
    EXPECT_EQ(answer("main", R"({"items":[{"id":"a"},{"enabled":false,"submenu":[{"id":"b"}]}]})"), "null");
}

TEST_F(PopupMenuCommand, ASecondCallWhileTheMenuIsOpenIsRefusedAtOnce) {
    std::optional<fw::fake::Answer> second;
    fw::fake::set_menu_user(app(), [&](const fw::fake::ShownMenu&) -> std::optional<std::string> {
        // Removed before the nested call, so that a menu opened by it could not enter this
        // callback again.
        fw::fake::set_menu_user(app(), {});
        // Waits for its answer while the first menu is still open. It has to be refused and not
        // queued, because the first menu cannot close until this callback returns.
        second = invoke->call_and_wait("main", page("main"), "popup_menu", R"({"items":[{"id":"b"}]})");
        return "quib-popup-0";
    });
    EXPECT_EQ(answer("main", R"({"items":[{"id":"a"}]})"), R"("a")");
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->ok);
    EXPECT_EQ(second->text, "A menu is already open");

    // A new call goes through, so the refused one did not leave the permit taken.
    choose("quib-popup-0");
    EXPECT_EQ(answer("main", R"({"items":[{"id":"c"}]})"), R"("c")") << "the permit came back";
}

TEST_F(PopupMenuCommand, AMenuFailureIsTheAnswerAndGivesThePermitBack) {
    fw::fake::fail_menus(app(), "no pointer");
    EXPECT_EQ(answer("main", R"({"items":[{"id":"a"}]})"), "error: no pointer");
    // An empty value switches the simulated failure off again.
    fw::fake::fail_menus(app(), std::nullopt);
    choose("quib-popup-0");
    EXPECT_EQ(answer("main", R"({"items":[{"id":"a"}]})"), R"("a")");

    // This time the menu itself works and the failure comes afterwards, from the chosen link. The
    // permit has to come back on that path as well, which the next call proves.
    choose("quib-popup-0");
    EXPECT_EQ(answer("main", R"({"items":[{"type":"share","url":"http://x.test/"}]})"),
              "error: Only HTTPS links can be opened");
    EXPECT_EQ(answer("main", R"({"items":[{"id":"a"}]})"), R"("a")");
}

// The menu has a single entry, so index 1 is well formed but past the end of the table.
TEST_F(PopupMenuCommand, AnIndexOutsideTheTableAnswersNull) {
    fw::fake::set_menu_user(app(), [&](const fw::fake::ShownMenu&) -> std::optional<std::string> {
        // Sent directly to the handler, because the menu has no such entry to choose. Returning
        // nothing afterwards keeps the fake user from making a choice of its own.
        on_menu_event(app(), "quib-popup-1");
        return std::nullopt;
    });
    EXPECT_EQ(answer("main", R"({"items":[{"id":"a"}]})"), "null");
}

// No menu is open here. The handler still records 4, since it checks the form of the id and leaves
// the range to the command, which has the table.
TEST_F(PopupMenuCommand, OnlyContextMenuEventsReachTheChoice) {
    on_menu_event(app(), "quib-app-0");
    on_menu_event(app(), "elsewhere-0");
    EXPECT_EQ(take_popup_choice(app().state<Popup>()), std::nullopt);
    on_menu_event(app(), "quib-popup-4");
    EXPECT_EQ(take_popup_choice(app().state<Popup>()), 4u);
}

// One item has an unknown type, the other is a positional array of six values where the checkbox
// case above has seven. The arguments are read before a menu is built, so nothing is shown.
TEST_F(PopupMenuCommand, ABadItemFailsTheWholeCall) {
    const std::vector<const char*> payloads = {
        R"({"items":[{"type":"bogus"}]})",
        R"({"items":[["normal","a","A",null,null,null]]})",
    };
    choose("quib-popup-0");
    for (const auto* p : payloads) {
        auto a = answer("main", p);
        // The text after the prefix is the parser's own detail and is left open.
        EXPECT_THAT(a, ::testing::StartsWith("error: invalid args `items` for command `popup_menu`: ")) << p;
    }
    EXPECT_THAT(shown(), IsEmpty());
}

TEST_F(PopupMenuCommand, AWindowOtherThanAPlayerIsRefused) {
    auto tray = fw::WindowBuilder(app(), "tray", "http://localhost:3018/tray.html").build();
    ASSERT_TRUE(tray.has_value());
    // The body is called directly with parsed arguments, the items first and then the position, so
    // the refusal comes from the body's own check on the window.
    std::vector<commands::ArgValue> values{std::vector<MenuItem>{item("a")},
                                           std::optional<commands::MenuPosition>{}};
    std::optional<std::string> refusal;
    commands::popup_menu_body(commands::Call{app(), *tray, "popup_menu"}, commands::Args(values),
                              fw::Responder([&](bool ok, std::string text) {
                                  if (!ok)
                                      refusal = std::move(text);
                              }));
    EXPECT_EQ(refusal, "Context menus require a player window");
    EXPECT_THAT(shown(), IsEmpty());
}

// Both coordinates are finite but far out of range, and each is brought to the limit on its own
// side.
TEST_F(PopupMenuCommand, AFarPositionIsClampedBeforeTheMenuOpens) {
    choose(std::nullopt);
    EXPECT_EQ(answer("main", R"({"items":[{"id":"a"}],"at":{"x":1e300,"y":-1e300}})"), "null");
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].at, (fw::LogicalPosition{popup_position_limit, -popup_position_limit}));
}

// The command's worker only hands the menu over: while the menu is open, both of the runtime's
// workers are free to serve the local server.
TEST_F(PopupMenuCommand, TheRuntimeWorkersStayFreeWhileTheMenuIsOpen) {
    bool both_ran = false;
    fw::fake::set_menu_user(app(), [&](const fw::fake::ShownMenu&) -> std::optional<std::string> {
        std::mutex mutex;
        std::condition_variable arrived;
        int count = 0;
        auto meet = [&] {
            std::unique_lock lock(mutex);
            ++count;
            arrived.notify_all();
            // Waiting releases the mutex, so the other job can enter and raise the count. The
            // predicate also covers a job that arrives after its partner, and the timeout bounds
            // the wait.
            arrived.wait_for(lock, std::chrono::seconds(5), [&] { return count >= 2; });
        };
        // Shared with the second job, so the promise lives until set_value has returned even if
        // the waiting side wakes earlier.
        auto done = std::make_shared<std::promise<void>>();
        app().runtime().spawn(meet);
        app().runtime().spawn([&, done] {
            meet();
            done->set_value();
        });
        done->get_future().wait();
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, std::chrono::seconds(5), [&] { return count >= 2; });
        // Read with the mutex held, as the jobs change count under it.
        both_ran = count == 2;
        return "quib-popup-0";
    });
    EXPECT_EQ(answer("main", R"({"items":[{"id":"a"}]})"), R"("a")");
    EXPECT_TRUE(both_ran);
}

} // namespace
} // namespace quib
