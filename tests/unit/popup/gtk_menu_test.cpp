// GTK menus on a real display. Context menus: the nested loop ends however the menu closes, and the
// chosen id reaches the menu-event handler before the popup call returns. Window menus: shortcuts
// work while the menu is not shown, stay with one window, and a choice is queued after the popup.
#include "common/runtime.hpp"
#include "common/timers.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/menu.hpp"
#include "framework/window_builder.hpp"
#include "support/gtk_loop.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quib::fw {
namespace {

using namespace std::chrono_literals;

using quib::testing::pump_until;

// The open top-level menu: the mapped popup window of a menu attached to a window (submenus are
// attached to their items).
GtkMenu* open_menu() {
    // GTK puts a shown menu inside a popup window of its own, so the search looks at the single
    // child of each toplevel. The mapped check passes over menus that were built but are not on
    // screen.
    GtkMenu* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l && !found; l = l->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(l->data)) &&
            GTK_IS_WINDOW(gtk_menu_get_attach_widget(GTK_MENU(child))))
            found = GTK_MENU(child);
    }
    // Frees the list cells; the widgets in it still belong to GTK.
    g_list_free(toplevels);
    return found;
}

// Entries in menu order, separators included, so an index here counts separators while the number
// in an entry's id does not. The pointers are borrowed and last as long as the menu does.
std::vector<GtkWidget*> children(GtkMenu* menu) {
    std::vector<GtkWidget*> out;
    GList* list = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* l = list; l; l = l->next)
        out.push_back(GTK_WIDGET(l->data));
    g_list_free(list);
    return out;
}

// What the person at the screen does once the menu is open; runs inside the nested loop. With
// no open menu by the deadline it gives up, so that a test fails instead of hanging.
struct User {
    // Has to bring the menu down, by cancelling it, choosing an entry or destroying its window;
    // otherwise the popup call keeps waiting in its nested loop.
    std::function<void(GtkMenu*)> act;
    // Runs from construction, so make a User right before its popup.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 10s;
    // Set before act runs; lets a test tell a menu that never opened from one that closed without
    // a choice.
    bool acted = false;
};

// Timer callback that looks for an open menu at each tick. It acts once and removes itself, so act
// cannot run a second time on the same menu. The User is borrowed through data and has to stay
// alive while the timer is installed.
gboolean poll_user(gpointer data) {
    auto* user = static_cast<User*>(data);
    if (GtkMenu* menu = open_menu()) {
        user->acted = true;
        user->act(menu);
        return G_SOURCE_REMOVE;
    }
    return std::chrono::steady_clock::now() < user->deadline ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// One runtime, timer object and app serve the whole suite through static members. Tests therefore
// share the event list and the window list, and SetUp and TearDown put both back to empty.
class GtkMenuTest : public ::testing::Test {
protected:
    // The environment is redirected before the runtime and the app are created, so paths they
    // derive from it land in a temporary directory. The process id in its name keeps test
    // processes that run at the same time apart.
    static void SetUpTestSuite() {
        auto home = std::filesystem::temp_directory_path() / ("quib-popup-gtk-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        runtime_ = Runtime::create()->release();
        timers_ = new RuntimeTimers(*runtime_);
        AppBuilder builder(*runtime_, *timers_, {"quib-popup-gtk-tests"});
        // Records ids in order of arrival; tests compare this list to learn both what was chosen
        // and when it was delivered.
        builder.on_menu_event([](const App&, const std::string& id) { events_.push_back(id); });
        AppConfig config;
        config.product_name = "Quib";
        config.app_id = "test.quib.popup";
        auto app = builder.build(std::move(config));
        ASSERT_TRUE(app) << app.error().message;
        app_ = new App(*app);
        // TearDown destroys the windows after each test, which would otherwise let the app exit
        // between tests.
        app_->impl()->on_run_event = [](const App&, const RunEvent& e) { e.prevent_exit(); };
    }

    void SetUp() override { events_.clear(); }
    void TearDown() override {
        for (auto& w : app_->windows())
            (void)w.destroy();
        // Destruction completes through the loop, so the next test must not start until the app
        // has forgotten its windows.
        ASSERT_TRUE(pump_until([] { return app_->windows().empty(); }));
    }

    // Returns once the window is mapped, because a menu needs a window that is on the display to
    // open over.
    Window shown_window(const std::string& label) {
        auto w = WindowBuilder(*app_, label, "about:blank").inner_size(400, 300).build();
        // The message is read only on failure, since a successful result holds no error.
        EXPECT_TRUE(w) << (w ? "" : w.error().message);
        EXPECT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w->impl()->window)); }));
        return *w;
    }

    // The timer has to be armed first: popup_context_menu blocks in its nested loop until the menu
    // closes, and the timer is what closes it from inside.
    result<void> popup(const Window& w, const std::vector<MenuEntry>& entries,
                       std::optional<LogicalPosition> at, User& user) {
        g_timeout_add(5, poll_user, &user);
        auto shown = popup_context_menu(w, entries, at);
        EXPECT_TRUE(user.acted) << "the menu never opened";
        return shown;
    }

    static inline Runtime* runtime_ = nullptr;
    static inline Timers* timers_ = nullptr;
    static inline App* app_ = nullptr;
    static inline std::vector<std::string> events_;
};

// Child indexes are 0 First_one, 1 separator, 2 Checked, 3 Disabled, 4 More. The separator takes
// no number, so child 2 carries quib-popup-1. The underscore, which GTK can read as a mnemonic
// mark, must come back unchanged in the label.
const std::vector<MenuEntry> sample = {
    MenuEntry::item("quib-popup-0", "First_one", true),
    MenuEntry::separator(),
    MenuEntry::check("quib-popup-1", "Checked", true, true),
    MenuEntry::item("quib-popup-2", "Disabled", false),
    MenuEntry::submenu("More", false, {MenuEntry::item("quib-popup-3", "Inner", true)}),
};

TEST_F(GtkMenuTest, TheMenuShowsTheEntriesAndADismissEndsTheLoopWithoutAChoice) {
    auto w = shown_window("dismiss");
    std::vector<std::string> labels;
    std::vector<bool> sensitive;
    bool checked = false, has_submenu = false;
    User user{[&](GtkMenu* menu) {
        for (GtkWidget* child : children(menu)) {
            // Taken before the separator branch, so that sensitive and labels both end up with
            // five entries.
            sensitive.push_back(gtk_widget_get_sensitive(child));
            if (GTK_IS_SEPARATOR_MENU_ITEM(child)) {
                labels.push_back("-");
                continue;
            }
            labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(child)));
            if (GTK_IS_CHECK_MENU_ITEM(child))
                checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(child));
            if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(child)))
                has_submenu = children(GTK_MENU(sub)).size() == 1;
        }
        // Comes last, after the widgets have been read, because it closes the menu. A dismissal
        // still counts as a successful popup.
        gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
    }};
    EXPECT_TRUE(popup(w, sample, LogicalPosition{20, 30}, user));
    EXPECT_EQ(labels, (std::vector<std::string>{"First_one", "-", "Checked", "Disabled", "More"}));
    EXPECT_EQ(sensitive, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(has_submenu);
    EXPECT_TRUE(events_.empty());
}

TEST_F(GtkMenuTest, TheChosenIdReachesTheMenuEventHandlerBeforeThePopupReturns) {
    auto w = shown_window("choose");
    for (std::size_t index : {0u, 2u}) {
        events_.clear();
        User user{[&](GtkMenu* menu) {
            // TRUE makes the menu shell close after the activation, which ends the nested loop.
            gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), children(menu).at(index), TRUE);
        }};
        EXPECT_TRUE(popup(w, sample, std::nullopt, user));
        // No pumping before this check: the handler must already have run when popup returns.
        EXPECT_EQ(events_, (std::vector<std::string>{index == 0 ? "quib-popup-0" : "quib-popup-1"}));
    }
}

// Reaching the line after the popup is the main point here. The popup's own result is ignored,
// since losing the window may or may not count as a failure.
TEST_F(GtkMenuTest, ClosingTheWindowUnderTheMenuEndsTheLoop) {
    auto w = shown_window("closing");
    User user{[&](GtkMenu*) { gtk_widget_destroy(GTK_WIDGET(w.impl()->window)); }};
    (void)popup(w, sample, std::nullopt, user);
    EXPECT_TRUE(events_.empty());
}

// ---- window menus ---------------------------------------------------------------------------------

// What a key press in the window does with its shortcuts: true when an entry took it.
bool press(const Window& w, guint key, GdkModifierType mods) {
    // Goes straight to the accelerator groups attached to the window and sends no key event, so
    // false means that the key is left for the focused widget.
    return gtk_accel_groups_activate(G_OBJECT(w.impl()->window), key, mods);
}

// CmdOrCtrl is Control in these tests. Add starts disabled so that enabling it can be tested, and
// copy and paste are predefined roles without an id to report.
const std::vector<MenuEntry> window_menu_sample = {
    MenuEntry::submenu("File", true,
                       {MenuEntry::item("quib-app-library", "Library", true, "CmdOrCtrl+L"),
                        MenuEntry::item("quib-app-add", "Add", false, "CmdOrCtrl+K"),
                        MenuEntry::item("quib-app-settings", "Settings", true, "Shift+CmdOrCtrl+,")}),
    MenuEntry::submenu("Edit", true,
                       {MenuEntry::predefined(MenuRole::copy), MenuEntry::predefined(MenuRole::paste)}),
};

TEST_F(GtkMenuTest, AWindowMenuThatIsNeverShownTakesItsShortcutsButLeavesTheEditingKeys) {
    auto w = shown_window("menu-keys");
    auto menu = WindowMenu::create(*app_, window_menu_sample);
    ASSERT_TRUE(menu) << menu.error().message;
    ASSERT_TRUE(set_window_menu(w, *menu));
    // Hiding the bar must not detach its shortcuts.
    ASSERT_TRUE(hide_menu_bar(w));

    EXPECT_TRUE(press(w, GDK_KEY_l, GDK_CONTROL_MASK));
    EXPECT_TRUE(events_.empty()) << "the choice is queued, not handled inside the key press";
    ASSERT_TRUE(pump_until([] { return !events_.empty(); }));
    EXPECT_EQ(events_, (std::vector<std::string>{"quib-app-library"}));
    EXPECT_TRUE(press(w, GDK_KEY_comma, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));

    EXPECT_FALSE(press(w, GDK_KEY_k, GDK_CONTROL_MASK)) << "a disabled entry takes no key";
    // Works on the menu already attached; the window needs no second set_window_menu call.
    ASSERT_TRUE(menu->set_enabled("quib-app-add", true));
    EXPECT_TRUE(press(w, GDK_KEY_k, GDK_CONTROL_MASK));
    for (guint key : {GDK_KEY_c, GDK_KEY_v})
        EXPECT_FALSE(press(w, key, GDK_CONTROL_MASK)) << "the web view's own key";
    EXPECT_FALSE(menu->set_text("quib-app-unknown", "x"));
    // Three of the presses produced an event: Library, Settings and the second try at Add. The
    // refused presses left nothing in the queue.
    ASSERT_TRUE(pump_until([] { return events_.size() == 3; }));
    EXPECT_EQ(events_, (std::vector<std::string>{"quib-app-library", "quib-app-settings", "quib-app-add"}));
}

// Setting the menu on the second window takes it from the first, shortcuts included. Setting it
// there once more must change nothing, which the count of one accelerator group confirms.
TEST_F(GtkMenuTest, AWindowMenuMovesToANewWindowWithOneSetOfShortcuts) {
    auto first = shown_window("menu-first");
    auto second = shown_window("menu-second");
    auto menu = WindowMenu::create(*app_, window_menu_sample);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(set_window_menu(first, *menu));
    ASSERT_TRUE(set_window_menu(second, *menu));
    ASSERT_TRUE(set_window_menu(second, *menu));
    EXPECT_FALSE(window_menu(first));
    EXPECT_TRUE(window_menu(second) == std::optional(*menu));
    EXPECT_FALSE(press(first, GDK_KEY_l, GDK_CONTROL_MASK));
    EXPECT_TRUE(press(second, GDK_KEY_l, GDK_CONTROL_MASK));
    EXPECT_EQ(g_slist_length(gtk_accel_groups_from_object(G_OBJECT(second.impl()->window))), 1u);
    ASSERT_TRUE(pump_until([] { return events_.size() == 1; }));
}

TEST_F(GtkMenuTest, AChoiceInAPoppedUpWindowMenuArrivesAfterThePopupReturns) {
    auto w = shown_window("menu-popup");
    auto menu = WindowMenu::create(*app_, window_menu_sample);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(popup_window_menu(w, LogicalPosition{10, 10})) << "no menu yet";
    ASSERT_TRUE(set_window_menu(w, *menu));
    std::vector<std::string> titles;
    result<void> again;
    User user{[&](GtkMenu* open) {
        // Runs while the outer popup is still in its nested loop, so it must return an error
        // instead of opening a second menu.
        again = popup_window_menu(w, LogicalPosition{1, 1});
        for (GtkWidget* child : children(open))
            titles.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(child)));
        GtkWidget* file = gtk_menu_item_get_submenu(GTK_MENU_ITEM(children(open).at(0)));
        // Activates Library without opening the File submenu. That alone does not close the top
        // menu, so the cancel after it is what ends the loop.
        gtk_widget_activate(children(GTK_MENU(file)).at(0));
        gtk_menu_shell_cancel(GTK_MENU_SHELL(open));
    }};
    // Armed by hand because the popup helper opens context menus, not window menus.
    g_timeout_add(5, poll_user, &user);
    EXPECT_TRUE(popup_window_menu(w, LogicalPosition{10, 10}));
    EXPECT_TRUE(user.acted);
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit"}));
    EXPECT_FALSE(again) << "a second popup while the menu is open";
    // The opposite of a context menu: the choice is still waiting in the queue here and arrives
    // with the pumping below.
    EXPECT_TRUE(events_.empty());
    ASSERT_TRUE(pump_until([] { return !events_.empty(); }));
    EXPECT_EQ(events_, (std::vector<std::string>{"quib-app-library"}));
}

} // namespace
} // namespace quib::fw
