// Real windows and web views of the GTK backend, on a private X display. The tests drive the GLib
// loop themselves (fw::run would end the process) and serve pages from loopback servers.
#include "common/files.hpp"
#include "common/runtime.hpp"
#include "common/timers.hpp"
#include "framework/detail/app_shared.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/tray.hpp"
#include "framework/window_builder.hpp"
#include "support/gtk_loop.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <list>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quib::fw {
namespace {

using namespace std::chrono_literals;

using quib::testing::pump_until;

// A loopback HTTP/1.0 server answering fixed pages by path and recording what it was asked for.
class PageServer {
public:
    using Pages = std::map<std::string, std::string>;
    // The port in addr stays 0, so the kernel picks a free one and several servers can run side by
    // side in one test. The socket listens before the constructor returns, so a page may be
    // requested at once.
    explicit PageServer(Pages pages) : pages_(std::move(pages)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Without a listening socket there is no address to hand to a page, so the process ends
        // here instead of letting later waits time out.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
            std::abort();
        // Reads back the port that bind chose for port 0; origin() is built from it.
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started in the body, not in the initializer list: mutex_ and requested_ are declared
        // after thread_ and serve() uses both, so they have to exist before the thread runs.
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the flag is set first, then shutdown makes a blocked accept fail on
    // Linux, which lets serve() return. Without that wake-up join() would wait for a client that
    // may not come.
    ~PageServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns a copy taken under the lock, because the server thread may append while the test is
    // still looking through the list.
    std::vector<std::string> requested() const {
        std::lock_guard lock(mutex_);
        return requested_;
    }
    bool was_requested(const std::string& path) const {
        auto r = requested();
        return std::find(r.begin(), r.end(), path) != r.end();
    }

private:
    // Runs on the server thread and handles one connection at a time: read the header, note the
    // path, answer, close. A second client waits in the listen backlog meanwhile.
    void serve() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            std::string request;
            char buf[4096];
            // A header may arrive in several pieces, so it reads until the blank line that ends
            // it. A request body is not waited for, which is enough for plain GETs.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            // Takes the text between the first two spaces: in "GET /page HTTP/1.1" start is 4 and
            // the next space is at 9, giving the five characters "/page". A client that sends
            // nothing gives npos + 1 = 0, hence an empty path and a 404.
            auto start = request.find(' ') + 1;
            std::string path = request.substr(start, request.find(' ', start) - start);
            {
                // Recorded before the answer is written, so once a page has seen the response,
                // was_requested() is already true for it. The inner scope releases the lock before
                // the write.
                std::lock_guard lock(mutex_);
                requested_.push_back(path);
            }
            // pages_ does not change after construction, so this thread may read it without the
            // lock.
            auto it = pages_.find(path);
            std::string body = it == pages_.end() ? "missing" : it->second;
            // no-store keeps WebKit from answering a repeated load out of its cache, which
            // requested() would miss. The length counts bytes of the body, and the connection
            // closes after one answer.
            std::string head =
                std::string(it == pages_.end() ? "HTTP/1.0 404 Not Found" : "HTTP/1.0 200 OK") +
                "\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
            std::string out = head + body;
            (void)!::write(c, out.data(), out.size());
            ::close(c);
        }
    }
    std::map<std::string, std::string> pages_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requested_;
};

// Evaluates an expression in the page and waits for its value as text.
std::optional<std::string> evaluate(const Window& w, const std::string& script) {
    // Filled in by the callback, which runs on the loop that pump_until iterates in this same
    // thread, so plain members without a lock are enough.
    struct Result {
        bool done = false;
        std::optional<std::string> value;
    } result;
    // The length -1 means a null-terminated script. The first nullptr selects the page's own
    // script world, so variables set by the page, such as window.frameLoaded, can be read; the
    // other two leave out a source address and a cancellable.
    webkit_web_view_evaluate_javascript(
        w.impl()->view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* res, gpointer data) {
            auto* r = static_cast<Result*>(data);
            GError* error = nullptr;
            // For a script that throws, this gives null and sets the error. The value then stays
            // empty, but done is still set below, so the caller gets nullopt at once instead of
            // waiting for the timeout.
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &error);
            if (value) {
                // The text is a new allocation and the value a reference owned here, so both are
                // released. An undefined result becomes the text "undefined", which the tests
                // compare with.
                char* text = jsc_value_to_string(value);
                r->value = text;
                g_free(text);
                g_object_unref(value);
            }
            if (error)
                g_error_free(error);
            r->done = true;
        },
        &result);
    if (!pump_until([&] { return result.done; }))
        return std::nullopt;
    return result.value;
}

// What one window reported, in order of arrival. build() connects loads, new_windows and events;
// navigations is filled by the policy test's own on_navigation handler.
struct Recorder {
    std::vector<std::pair<std::string, PageLoadPhase>> loads;
    std::vector<std::string> navigations;
    std::vector<std::string> new_windows;
    std::vector<WindowEventKind> events;
};

// One app serves the whole suite, so the runtime, the timers and the settings directory are shared
// by all its tests. What is reset between tests is the set of windows, in TearDown, which lets
// tests count windows and reuse labels.
class GtkBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        home_ = std::filesystem::temp_directory_path() / ("quib-gtk-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        // The XDG directories have to be redirected before the runtime and the app exist, since
        // GLib remembers them from its first lookup. Set later, the tests would work in the user's
        // real directories.
        for (auto [var, sub] : {std::pair{"XDG_DATA_HOME", "data"},
                                {"XDG_CONFIG_HOME", "config"},
                                {"XDG_CACHE_HOME", "cache"}}) {
            std::filesystem::create_directories(home_ / sub);
            ::setenv(var, (home_ / sub).c_str(), 1);
        }
        // The last part has to equal config.app_id below, because the state file is looked up
        // under the app's id. It is written before the app is built, so it is there when the state
        // is first wanted.
        auto state_dir = home_ / "config" / "test.quib.gtk";
        std::filesystem::create_directories(state_dir);
        // A recorded window for the restore test.
        (void)write_file_atomic(
            state_dir / ".window-state.json",
            R"({"restored":{"width":700,"height":500,"x":40,"y":60,"prev_x":40,"prev_y":60,)"
            R"("maximized":true,"visible":true,"decorated":true,"fullscreen":false}})");
        runtime_ = Runtime::create()->release();
        timers_ = new RuntimeTimers(*runtime_);
        AppBuilder builder(*runtime_, *timers_, {"quib-gtk-tests"});
        // Names the label whose window is to be left out of the saved state; the restore test
        // builds a window called "denied" and looks for it in the file.
        builder.plugin_window_state(WindowStateOptions{{"denied"}, 0x27});
        // Applies to the whole app, but vetoes the close of the one label "vetoed", so windows of
        // other tests close normally.
        builder.on_window_event([](const Window& w, const WindowEvent& e) {
            if (w.label() == "vetoed" && e.kind() == WindowEventKind::close_requested)
                e.prevent_close();
        });
        AppConfig config;
        config.product_name = "Quib";
        config.app_id = "test.quib.gtk";
        auto app = builder.build(std::move(config));
        ASSERT_TRUE(app) << app.error().message;
        app_ = new App(*app);
        // Counts exit requests that carry no code, which is how the end of the last window shows
        // up. prevent_exit is called for every run event, since each TearDown removes the last
        // window and the app has to survive for the next test.
        app_->impl()->on_run_event = [](const App&, const RunEvent& e) {
            if (e.kind() == RunEventKind::exit_requested && !e.code())
                ++last_window_exits_;
            e.prevent_exit();
        };
    }

    // Uses destroy, not close, because the handler above would refuse the close of "vetoed".
    // Windows go asynchronously, so it waits for the empty list; otherwise the next test could
    // meet a label still in use.
    void TearDown() override {
        for (auto& w : app_->windows())
            (void)w.destroy();
        ASSERT_TRUE(pump_until([] { return app_->windows().empty(); }));
    }

    // Page-load and new-window handlers go on the builder, since loading may begin as soon as the
    // window is built. The event listener needs the finished window, so it is added afterwards.
    Window build(WindowBuilder builder, Recorder* rec = nullptr) {
        if (rec) {
            builder.on_page_load([rec](const Window&, const std::string& url, PageLoadPhase phase) {
                rec->loads.emplace_back(url, phase);
            });
            builder.on_new_window([rec](const std::string& url) { rec->new_windows.push_back(url); });
        }
        auto w = builder.build();
        EXPECT_TRUE(w) << (w ? "" : w.error().message);
        if (rec)
            w->listen([rec](const WindowEvent& e) { rec->events.push_back(e.kind()); });
        return *w;
    }

    // Recorders outlive the windows that report to them (the windows go in TearDown).
    Recorder& recorder() { return recorders_.emplace_back(); }
    // A list, because its elements stay where they are when more are added. One test holds two
    // recorders at once, and a vector could move the first while callbacks still point to it.
    std::list<Recorder> recorders_;

    // Counts the finished phases: after started, finished, started, finished it is true for a
    // count of 2. Waiting with the default count after a second navigation would return at once,
    // on the first load.
    static bool finished(const Recorder& rec, std::size_t count = 1) {
        std::size_t n = 0;
        for (auto& [url, phase] : rec.loads)
            n += phase == PageLoadPhase::finished;
        return n >= count;
    }

    static inline std::filesystem::path home_;
    static inline Runtime* runtime_ = nullptr;
    static inline Timers* timers_ = nullptr;
    static inline App* app_ = nullptr;
    static inline int last_window_exits_ = 0;
};

TEST_F(GtkBackend, PostAndRunOnMainReachTheMainThread) {
    bool inline_ran = false;
    // Called from the main thread, so the closure runs before run_on_main returns; no loop
    // iteration happens between this line and the check.
    app_->run_on_main([&] { inline_ran = true; });
    EXPECT_TRUE(inline_ran);

    bool posted_ran = false;
    app_->post([&] { posted_ran = true; });
    EXPECT_FALSE(posted_ran) << "a post from the main thread must not run inline";
    EXPECT_TRUE(pump_until([&] { return posted_ran; }));

    std::atomic<bool> on_main{false}, returned{false};
    std::thread worker([&] {
        // From another thread the call has to block until the main loop has run the closure.
        // on_main is checked after the worker is done, so a call that returned early could show up
        // as false.
        app_->run_on_main([&] { on_main = app_->on_main_thread(); });
        returned = true;
    });
    // The loop is pumped before join: the worker waits for this thread, and joining first would
    // leave the two waiting for each other.
    EXPECT_TRUE(pump_until([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(on_main.load());
}

TEST_F(GtkBackend, LabelsAreUniqueAndBuildsFromWorkersAreCarriedToTheMainThread) {
    auto first = build(WindowBuilder(*app_, "one", "about:blank").visible(false));
    auto again = WindowBuilder(*app_, "one", "about:blank").build();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "a window with label `one` already exists");

    std::optional<result<Window>> from_worker;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The worker blocks here until the main loop has built the window, so this thread pumps
        // first and joins later. The result is read after the join, when nobody writes to it any
        // more.
        from_worker = WindowBuilder(*app_, "two", "about:blank").visible(false).build();
        done = true;
    });
    EXPECT_TRUE(pump_until([&] { return done.load(); }));
    worker.join();
    ASSERT_TRUE(*from_worker);
    EXPECT_TRUE(app_->get_window("two"));
    EXPECT_EQ(app_->windows().size(), 2u);
}

TEST_F(GtkBackend, PageLoadsReportCommittedAddressesAndInitScriptsRunInTheTopFrameOnly) {
    PageServer server(PageServer::Pages{{"/page", "<html><body><iframe src='/frame'></iframe></body></html>"},
                                        {"/frame", "<html><body>frame</body></html>"},
                                        {"/next", "<html><body>next</body></html>"}});
    Recorder& rec = recorder();
    auto w = build(WindowBuilder(*app_, "loads", server.origin() + "/page")
                       .visible(false)
                       .initialization_script("window.__init = (window.__init || 0) + 1;"),
                   &rec);
    ASSERT_TRUE(pump_until([&] { return finished(rec); }));
    // Two entries are the started and finished phases of /page. The iframe loads a document as
    // well, so more entries would mean that frames are reported too.
    ASSERT_EQ(rec.loads.size(), 2u);
    EXPECT_EQ(rec.loads[0], std::pair(server.origin() + "/page", PageLoadPhase::started));
    EXPECT_EQ(*w.url(), server.origin() + "/page");
    EXPECT_EQ(evaluate(w, "String(window.__init)"), "1");
    // The frame comes from the same origin, so the page may look into it; "undefined" shows that
    // the script did not run there.
    EXPECT_EQ(evaluate(w, "String(document.querySelector('iframe').contentWindow.__init)"), "undefined");

    // Same-document navigations move the address without a page load.
    ASSERT_TRUE(w.eval("history.pushState({}, '', '/room/abc')"));
    // eval does not wait for the page to run the script, so the new address is polled for.
    ASSERT_TRUE(pump_until([&] { return *w.url() == server.origin() + "/room/abc"; }));
    EXPECT_EQ(rec.loads.size(), 2u);

    ASSERT_TRUE(w.navigate(server.origin() + "/next"));
    ASSERT_TRUE(pump_until([&] { return finished(rec, 2); }));
    EXPECT_EQ(*w.url(), server.origin() + "/next");
    EXPECT_EQ(evaluate(w, "String(window.__init)"), "1") << "the script runs again in every new document";
}

TEST_F(GtkBackend, NavigationPolicyIsAskedForTopLevelNavigationsOnlyAndARefusalKeepsThePage) {
    PageServer other(PageServer::Pages{{"/embed", "<html><body>player</body></html>"}});
    PageServer local(
        PageServer::Pages{{"/page", "<html><body><iframe src='" + other.origin() +
                                        "/embed' onload='window.frameLoaded=true'></iframe></body></html>"},
                          {"/elsewhere", "<html><body>elsewhere</body></html>"}});
    Recorder& rec = recorder();
    WindowBuilder builder(*app_, "policy", local.origin() + "/page");
    builder.visible(false).on_navigation([&](const std::string& url) {
        rec.navigations.push_back(url);
        return url.rfind(local.origin() + "/page", 0) == 0;
    });
    auto w = build(builder, &rec);
    ASSERT_TRUE(pump_until([&] { return finished(rec); }));
    ASSERT_TRUE(pump_until([&] { return evaluate(w, "String(window.frameLoaded)") == "true"; }));
    EXPECT_TRUE(other.was_requested("/embed")) << "the cross-origin frame keeps loading";
    EXPECT_EQ(rec.navigations, std::vector<std::string>{local.origin() + "/page"});

    ASSERT_TRUE(w.eval("window.marker = 'kept'; location.href = '/elsewhere';"));
    ASSERT_TRUE(pump_until([&] { return rec.navigations.size() == 2; }));
    EXPECT_EQ(rec.navigations[1], local.origin() + "/elsewhere");
    // The refused load ends without replacing the document or reporting a page load.
    ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(w.impl()->view); }));
    EXPECT_EQ(evaluate(w, "window.marker"), "kept");
    EXPECT_EQ(*w.url(), local.origin() + "/page");
    EXPECT_EQ(rec.loads.size(), 2u);

    // Addresses no frame can show are decided before anything loads.
    ASSERT_TRUE(w.eval("location.href = 'mailto:someone@example.invalid';"));
    ASSERT_TRUE(pump_until([&] { return rec.navigations.size() == 3; }));
    EXPECT_EQ(rec.navigations[2], "mailto:someone@example.invalid");
    EXPECT_EQ(evaluate(w, "window.marker"), "kept");

    // about: addresses load without a response, so they are decided on the action as well.
    ASSERT_TRUE(w.eval("location.href = 'about:blank#x';"));
    ASSERT_TRUE(pump_until([&] { return rec.navigations.size() == 4; }));
    EXPECT_EQ(rec.navigations[3], "about:blank#x");
    EXPECT_EQ(evaluate(w, "window.marker"), "kept");
}

// Hiding the focused web view (as a minimised main window does) clears the window's focus; showing
// it again gives the view the keyboard back.
TEST_F(GtkBackend, ShowingTheWebViewAgainGivesItTheKeyboardBack) {
    PageServer server(PageServer::Pages{{"/page", "<html><body>page</body></html>"}});
    Recorder& rec = recorder();
    auto w = build(WindowBuilder(*app_, "focus", server.origin() + "/page"), &rec);
    ASSERT_TRUE(pump_until([&] { return finished(rec); }));
    GtkWidget* view = GTK_WIDGET(w.impl()->view);
    gtk_widget_grab_focus(view);
    ASSERT_EQ(gtk_window_get_focus(w.impl()->window), view);

    ASSERT_TRUE(w.set_webview_visible(false));
    EXPECT_EQ(gtk_window_get_focus(w.impl()->window), nullptr);
    ASSERT_TRUE(w.set_webview_visible(true));
    EXPECT_EQ(gtk_window_get_focus(w.impl()->window), view);
}

TEST_F(GtkBackend, NewWindowRequestsAreHandedToTheProgramAndNeverOpenAWindow) {
    PageServer server(PageServer::Pages{{"/page", "<html><body>page</body></html>"}});
    Recorder& rec = recorder();
    auto w = build(WindowBuilder(*app_, "opener", server.origin() + "/page").visible(false), &rec);
    ASSERT_TRUE(pump_until([&] { return finished(rec); }));
    // The script comes from eval and not from a click, and WebKit would otherwise block
    // window.open without a user gesture before the handler hears of it.
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(w.impl()->view), TRUE);
    ASSERT_TRUE(w.eval("window.open('https://example.invalid/x')"));
    ASSERT_TRUE(pump_until([&] { return !rec.new_windows.empty(); }));
    EXPECT_EQ(rec.new_windows[0], "https://example.invalid/x");
    EXPECT_EQ(app_->windows().size(), 1u);
}

TEST_F(GtkBackend, CloseRequestsMayBePreventedAndTheLastWindowAsksForExit) {
    Recorder& vetoed_rec = recorder();
    Recorder& plain_rec = recorder();
    auto vetoed = build(WindowBuilder(*app_, "vetoed", "about:blank").visible(false), &vetoed_rec);
    auto plain = build(WindowBuilder(*app_, "plain", "about:blank").visible(false), &plain_rec);

    ASSERT_TRUE(vetoed.close());
    ASSERT_TRUE(pump_until([&] { return !vetoed_rec.events.empty(); }));
    EXPECT_EQ(vetoed_rec.events, std::vector{WindowEventKind::close_requested});
    EXPECT_TRUE(vetoed.exists());

    // TearDown of earlier tests raises the counter too, so the test compares with the value from
    // before and not with a fixed number.
    const int exits_before = last_window_exits_;
    ASSERT_TRUE(plain.close());
    ASSERT_TRUE(pump_until([&] { return !plain.exists(); }));
    EXPECT_EQ(plain_rec.events, (std::vector{WindowEventKind::close_requested, WindowEventKind::destroyed}));
    EXPECT_FALSE(app_->get_window("plain"));
    EXPECT_FALSE(plain.url()) << "operations fail once the window is gone";
    EXPECT_FALSE(plain.eval("1"));

    // destroy goes through where close was vetoed, and with this window gone no other is left.
    ASSERT_TRUE(vetoed.destroy());
    ASSERT_TRUE(pump_until([&] { return last_window_exits_ == exits_before + 1; }));
}

TEST_F(GtkBackend, GeometryQueriesTellWhatWasAskedBeforeTheWindowSystemConfirms) {
    auto w = build(WindowBuilder(*app_, "geometry", "about:blank").inner_size(640, 400).visible(false));
    const double s = *w.scale_factor();
    // The builder takes logical sizes while the query answers in physical pixels: at a scale of 2,
    // 640 by 400 becomes 1280 by 800.
    EXPECT_EQ(*w.inner_size(), (PhysicalSize{unsigned(640 * s), unsigned(400 * s)}));
    EXPECT_EQ(*w.is_maximized(), false);

    ASSERT_TRUE(w.show());
    // From here each query follows its request without pumping the loop, so the answer has to come
    // from what was asked, not from a configure event of the X server.
    ASSERT_TRUE(w.set_inner_size({500, 300}));
    EXPECT_EQ(*w.inner_size(), (PhysicalSize{500, 300}));
    ASSERT_TRUE(w.maximize());
    EXPECT_TRUE(*w.is_maximized());
    ASSERT_TRUE(w.set_fullscreen(true));
    EXPECT_TRUE(*w.is_fullscreen());
    ASSERT_TRUE(w.set_fullscreen(false));
    EXPECT_FALSE(*w.is_fullscreen());

    auto monitor = w.current_monitor();
    ASSERT_TRUE(monitor);
    // Two layers are checked: the call succeeded, then it found a monitor. The same goes for
    // primary below.
    ASSERT_TRUE(*monitor);
    auto monitors = app_->monitors();
    ASSERT_TRUE(monitors);
    ASSERT_FALSE(monitors->empty());
    auto primary = app_->primary_monitor();
    ASSERT_TRUE(primary && *primary);
    EXPECT_GT((*primary)->geometry.width, 0u);
    EXPECT_LE((*primary)->work_area.height, (*primary)->geometry.height);
}

TEST_F(GtkBackend, WindowStateIsRestoredBeforeShowingAndSavedOnDestroy) {
    auto w = build(WindowBuilder(*app_, "restored", "about:blank").inner_size(900, 700).visible(false));
    // The record written in SetUpTestSuite for this label wins over the 900 by 700 given to the
    // builder.
    EXPECT_EQ(*w.inner_size(), (PhysicalSize{700, 500}));
    EXPECT_TRUE(*w.is_maximized()) << "restored before the program fits the window";

    auto denied = build(WindowBuilder(*app_, "denied", "about:blank").visible(false));
    ASSERT_TRUE(w.destroy());
    ASSERT_TRUE(denied.destroy());
    // Saving is tied to the windows' end, so the file is read after both are gone.
    ASSERT_TRUE(pump_until([&] { return app_->windows().empty(); }));
    auto text = read_file(home_ / "config" / "test.quib.gtk" / ".window-state.json");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"restored\""), std::string::npos);
    EXPECT_NE(text->find("\"maximized\":true"), std::string::npos);
    EXPECT_EQ(text->find("\"denied\""), std::string::npos);
}

TEST_F(GtkBackend, ATrayIconExistsWithoutATrayHostAndLeavesWithItsLastHandle) {
    TrayIconOptions options;
    options.id = "test-icon";
    options.rgba.assign(16 * 16 * 4, 0xff);
    options.width = options.height = 16;
    options.tooltip = "<b>Quib</b> & co";
    auto icon = add_tray_icon(*app_, options);
    ASSERT_TRUE(icon) << icon.error().message;
    EXPECT_FALSE(add_tray_icon(*app_, options)) << "one icon per id";
    EXPECT_EQ(*icon->is_embedded(), false) << "no notification area on this display";
    EXPECT_FALSE(*icon->rect());
    // Given before the icon is up (it goes up once the loop is idle), kept for it.
    ASSERT_TRUE(icon->set_tooltip("Song \u00b7 Quib"));
    ASSERT_TRUE(icon->set_visible(false));
    ASSERT_TRUE(pump_until([&] { return icon->impl()->icon != nullptr; }));
    EXPECT_EQ(*icon->is_embedded(), false) << "no notification area on this display";
    EXPECT_FALSE(*icon->rect());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // GtkStatusIcon is the backend's tray icon
    gchar* tooltip = gtk_status_icon_get_tooltip_text(icon->impl()->icon);
    EXPECT_FALSE(gtk_status_icon_get_visible(icon->impl()->icon));
    ASSERT_TRUE(icon->set_visible(true));
    EXPECT_TRUE(gtk_status_icon_get_visible(icon->impl()->icon));
#pragma GCC diagnostic pop
    EXPECT_STREQ(tooltip, "Song \u00b7 Quib");
    g_free(tooltip);

    std::weak_ptr<TrayIcon::Impl> weak = icon->impl();
    icon = fail("handle dropped");
    EXPECT_FALSE(weak.expired()) << "the registry keeps the icon";
    {
        auto removed = remove_tray_icon(*app_, "test-icon");
        ASSERT_TRUE(removed);
        EXPECT_FALSE(find_tray_icon(*app_, "test-icon"));
    }
    EXPECT_TRUE(weak.expired()) << "the last handle took it out of the notification area";

    options.rgba.pop_back();
    EXPECT_FALSE(add_tray_icon(*app_, options)) << "a picture that is not RGBA of its size";
}

TEST_F(GtkBackend, AWindowThatIsNotResizableTakesTheSizesItIsGiven) {
    auto w = build(WindowBuilder(*app_, "fixed", "about:blank").inner_size(340, 172).resizable(false));
    // The window is built visible and gets a first size from the window system. Waiting for it
    // keeps that initial report from being mixed up with the answer to the resize.
    ASSERT_TRUE(pump_until([&] { return w.impl()->reported_size.has_value(); }));
    // Shrinks the height from 172 to 120. GTK sizes a window that is not resizable from its
    // content's request, so a plain resize would not be enough.
    ASSERT_TRUE(w.set_inner_size({340, 120}));
    ASSERT_TRUE(pump_until([&] {
        return w.impl()->reported_size == PhysicalSize{340, 120};
    })) << w.impl()->reported_size->width
        << "x" << w.impl()->reported_size->height;
}

} // namespace
} // namespace quib::fw
