// The GTK context menu on a real display: the nested loop ends however the menu closes, and the
// chosen id reaches the menu-event handler before the popup call returns.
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
    GtkMenu* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l && !found; l = l->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
        if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(l->data)) &&
            GTK_IS_WINDOW(gtk_menu_get_attach_widget(GTK_MENU(child))))
            found = GTK_MENU(child);
    }
    g_list_free(toplevels);
    return found;
}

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
    std::function<void(GtkMenu*)> act;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 10s;
    bool acted = false;
};

gboolean poll_user(gpointer data) {
    auto* user = static_cast<User*>(data);
    if (GtkMenu* menu = open_menu()) {
        user->acted = true;
        user->act(menu);
        return G_SOURCE_REMOVE;
    }
    return std::chrono::steady_clock::now() < user->deadline ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

class GtkMenuTest : public ::testing::Test {
protected:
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
        builder.on_menu_event([](const App&, const std::string& id) { events_.push_back(id); });
        AppConfig config;
        config.product_name = "Quib";
        config.app_id = "test.quib.popup";
        auto app = builder.build(std::move(config));
        ASSERT_TRUE(app) << app.error().message;
        app_ = new App(*app);
        app_->impl()->on_run_event = [](const App&, const RunEvent& e) { e.prevent_exit(); };
    }

    void SetUp() override { events_.clear(); }
    void TearDown() override {
        for (auto& w : app_->windows())
            (void)w.destroy();
        ASSERT_TRUE(pump_until([] { return app_->windows().empty(); }));
    }

    Window shown_window(const std::string& label) {
        auto w = WindowBuilder(*app_, label, "about:blank").inner_size(400, 300).build();
        EXPECT_TRUE(w) << (w ? "" : w.error().message);
        EXPECT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w->impl()->window)); }));
        return *w;
    }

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
            gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), children(menu).at(index), TRUE);
        }};
        EXPECT_TRUE(popup(w, sample, std::nullopt, user));
        EXPECT_EQ(events_, (std::vector<std::string>{index == 0 ? "quib-popup-0" : "quib-popup-1"}));
    }
}

TEST_F(GtkMenuTest, ClosingTheWindowUnderTheMenuEndsTheLoop) {
    auto w = shown_window("closing");
    User user{[&](GtkMenu*) { gtk_widget_destroy(GTK_WIDGET(w.impl()->window)); }};
    (void)popup(w, sample, std::nullopt, user);
    EXPECT_TRUE(events_.empty());
}

} // namespace
} // namespace quib::fw
