#include "main/startup.hpp"

#include "cast/cast.hpp"
#include "common/files.hpp"
#include "common/runtime.hpp"
#include "common/timers.hpp"
#include "context/app_context.hpp"
#include "main/app_menu.hpp"
#include "main/background.hpp"
#include "main/commands/command_table.hpp"
#include "main/commands/permissions.hpp"
#include "main/constants.hpp"
#include "main/navigation.hpp"
#include "main/page_events.hpp"
#include "main/player_windows.hpp"
#include "main/settings.hpp"
#include "main/shared_state.hpp"
#include "popup/popup.hpp"
#include "quib/build_config.hpp"
#include "server/server.hpp"
#include "tray/tray.hpp"
#include "updates/updates.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <pthread.h>
#include <system_error>

namespace quib {
namespace {

// _Exit runs no destructors or exit handlers, so nothing is torn down under threads that may still
// be running. It need not flush streams either, hence the explicit flush.
[[noreturn]] void end_start_up(const char* message, const std::string& cause) {
    std::fprintf(stderr, "%s: %s\n", message, cause.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// Runs fn on a thread with an 8 MiB stack and waits for it.
[[nodiscard]] result<void> run_on_big_stack(void (*fn)(void*), void* arg) {
    pthread_attr_t attr;
    // The pthread calls return the error number instead of setting errno, so that value goes to
    // strerror.
    if (int e = pthread_attr_init(&attr))
        return fail(std::strerror(e));
    if (int e = pthread_attr_setstacksize(&attr, std::size_t{8} * 1024 * 1024)) {
        pthread_attr_destroy(&attr);
        return fail(std::strerror(e));
    }
    // Lives in this function's frame while the new thread reads it; the join below keeps the frame
    // alive until the thread is done.
    struct Call {
        void (*fn)(void*);
        void* arg;
    } call{fn, arg};
    pthread_t thread;
    int e = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* c = static_cast<Call*>(p);
            c->fn(c->arg);
            return nullptr;
        },
        &call);
    // The attributes matter only while the thread is created, so they are released on success and
    // failure alike.
    pthread_attr_destroy(&attr);
    if (e)
        return fail(std::strerror(e));
    pthread_join(thread, nullptr);
    return {};
}

bool has_arg(const std::vector<std::string>& args, std::string_view wanted) {
    return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a == wanted; });
}

// Clears what a destroyed player window leaves behind. Its report is erased before the menu and
// tray are synced, so they cannot pick up the closed window's record, and the lock is released
// first because they may take it themselves.
void destroyed_window_steps(const fw::App& app, const std::string& label) {
    stop_cast_discovery(app, label);
    {
        auto& states = app.state<NowPlayingStates>();
        std::lock_guard lock(states.mutex);
        states.by_label.erase(label);
    }
    sync_app_menu(app);
    sync_tray(app);
    // The main page gets the event "floating-closed" if its window still exists.
    if (label == "floating")
        if (auto main = app.get_window("main"))
            dispatch_page_command(*main, "floating-closed");
}

// The updater's settings: the built-in context's, with the build's extra trust for development.
fw::UpdaterOptions updater_options(const AppContext& context) {
    fw::UpdaterOptions options;
    // at throws when the key is missing, so an incomplete context stops here instead of giving an
    // updater without endpoints or key.
    for (const auto& endpoint : context.updater_settings.at("endpoints"))
        options.endpoints.push_back(endpoint.get<std::string>());
    options.pubkey = context.updater_settings.at("pubkey").get<std::string>();
    options.current_version = context.identity.version_text;
    options.extra_ca_file = std::string(build::extra_ca_file);
    options.extra_key_file = std::string(build::updater_extra_key_file);
    return options;
}

// What the tray uses of the shell.
TrayShell tray_shell() {
    // The tray reaches the windows through these functions. It gets the address of the same lock
    // that open_main_window takes, so opening the panel and opening the main window can exclude
    // each other; the lock is a global and outlives the tray.
    TrayShell shell;
    shell.player_now_playing = player_now_playing;
    shell.focus_player_window = focus_player_window;
    shell.open_main_window = [](const fw::App& app) { open_main_window(app, std::nullopt); };
    shell.on_new_window = on_new_window;
    shell.window_creation_lock = &WINDOW_CREATION_LOCK;
    shell.user_agent = std::string(base_user_agent);
    shell.panel_url = std::string(LOCAL_ORIGIN) + "/tray.html";
    shell.is_panel_page = [](const std::string& url) { return is_tray_page(url); };
    return shell;
}

// The application handle, for the window-event handler, which the framework gives only the window.
std::optional<fw::App>& current_app() {
    // Empty until setup fills it; on_window_event ignores events that arrive earlier.
    static std::optional<fw::App> app;
    return app;
}

// Set-up from the settings on, while the server starts (see setup).
[[nodiscard]] result<void> setup_after_server(const fw::App& app) {
    auto dir = app.app_data_dir();
    if (!dir)
        return propagate(dir);
    // A file that is missing, unreadable or malformed leaves this empty, and start-up goes on with
    // the defaults.
    std::optional<Settings> stored;
    if (auto bytes = read_file(*dir / settings_file_name))
        if (auto decoded = read_settings(*bytes))
            stored = *decoded;

    // No lock is needed while the record is filled, since nothing else can reach it before
    // app.manage.
    auto settings = std::make_shared<SettingsState>();
    settings->value.defaultPlayer = stored ? stored->defaultPlayer : false;
    settings->value.trayIcon = stored ? stored->trayIcon : true;
    // The system's answer decides, not the stored value, because the login entry can change
    // outside the program; a failed query counts as off.
    auto at_login = app.autostart().is_enabled();
    settings->value.openAtLogin = at_login && *at_login;
    // Applying the media keys always reports true.
    settings->value.mediaKeysTrusted = apply_media_keys(app, settings->value.defaultPlayer);
    // Copied before the record is shared, after which reads need the mutex.
    const bool tray_icon = settings->value.trayIcon;
    app.manage(settings);

    if (tray_icon)
        if (auto r = set_tray_enabled(app, true); !r)
            return r;

    // A background start ends here: server, media keys and tray are set up, and the main window is
    // built when something asks for it.
    if (has_arg(app.args(), background_arg))
        return {};
    auto route = route_from_args(app.args()).value_or(std::string(default_route));
    auto window = build_player_window(app, "main", route);
    if (!window)
        return propagate(window);
    return {};
}

} // namespace

// The first argument with the prefix decides, even if a later one would be valid.
// "--route=/room/a" gives "/room/a" and "--route=/" gives "/", while "--route=", "--route=room"
// and "--route=//host" give none.
std::optional<std::string> route_from_args(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        if (arg.rfind(route_arg, 0) != 0)
            continue;
        std::string route = arg.substr(route_arg.size());
        if (!route.empty() && route[0] == '/' && (route.size() < 2 || route[1] != '/'))
            return route;
        return std::nullopt;
    }
    return std::nullopt;
}

[[nodiscard]] result<void> setup(const fw::App& app, const SetupOptions& options) {
    current_app() = app;
    auto listener = server::bind_listener(options.port);
    if (!listener)
        return fail("Cannot start Quib: port " + std::to_string(options.port) + " is in use (" +
                    listener.error().message + ")");
    const AssetProvider* assets = embedded_assets();
    static const EmptyAssets no_assets;
    // Starting the server (its TLS library and trust store) and making the window take about as long
    // each and share nothing, so they run side by side; the page's first requests wait in the bound
    // listener's queue. Should the server fail, set-up still fails with its error before the loop runs,
    // the window still hidden, and the process ends as it would have.
    auto start = [&app, assets, &options, listener = std::move(*listener)]() mutable {
        return server::start_server(app.runtime(), assets ? *assets : no_assets, std::move(listener),
                                    options.server);
    };
    std::future<result<void>> server;
    try {
        server = std::async(std::launch::async, [&start] { return start(); });
    } catch (const std::system_error&) {
        // No thread to spare: one after the other, as the steps are listed.
        if (auto started = start(); !started)
            return started;
        return setup_after_server(app);
    }
    auto rest = setup_after_server(app);
    if (auto started = server.get(); !started)
        return started;
    return rest;
}

void on_window_event(const fw::Window& window, const fw::WindowEvent& event) {
    auto& app_slot = current_app();
    if (!app_slot)
        return;
    const fw::App& app = *app_slot;
    const std::string& label = window.label();
    using K = fw::WindowEventKind;
    // The close is held back and becomes a request to exit the whole program, so closing the main
    // window does not merely destroy it.
    if (label == "main" && event.kind() == K::close_requested) {
        event.prevent_close();
        app.request_exit(0);
        return;
    }
    // Returns for every tray event, because the steps below are for player windows and their
    // now-playing records.
    if (label == "tray") {
        if (event.kind() == K::focus_lost)
            on_tray_panel_blur(app, window);
        if (event.kind() == K::destroyed)
            on_tray_panel_destroyed(app);
        return;
    }
    if (event.kind() != K::destroyed)
        return;
    if (label == "main")
        forget_update_page(app);
    // Reached for the main and floating windows alike, and only once the window is destroyed.
    destroyed_window_steps(app, label);
}

void on_run_event(const fw::App& app, const fw::RunEvent& event) {
    // An exit that carries a code is let through; the others may be held back below.
    if (event.kind() != fw::RunEventKind::exit_requested || event.code())
        return;
    auto settings = app.try_state<SettingsState>();
    // The record is missing when setup failed before registering it; the exit then goes ahead.
    if (!settings)
        return;
    std::lock_guard lock(settings->mutex);
    // With a tray icon or the default-player role the program keeps running without windows; with
    // both off it exits.
    if (settings->value.trayIcon || settings->value.defaultPlayer)
        event.prevent_exit();
}

void on_menu_event(const fw::App& app, const std::string& id) {
    // The prefix is cut off before the application menu sees the id; ids without it are offered to
    // the popup.
    if (id.starts_with(app_menu_id_prefix)) {
        on_app_menu_event(app, std::string_view(id).substr(app_menu_id_prefix.size()));
        return;
    }
    if (auto popup = app.try_state<Popup>())
        parse_popup_item_id(*popup, id);
}

void on_second_instance(const fw::App& app, const std::vector<std::string>& args, const std::string&) {
    // Without a usable route, an existing window is raised on its current page.
    open_main_window(app, route_from_args(args));
}

// Registers the shared records before setup runs, because the main window built there reads
// PendingCommands and NowPlayingStates through its handlers. SettingsState is added by setup
// itself, so code that may run earlier looks it up with try_state. The autostart entry passes
// background_arg, which makes setup skip the main window at login.
void register_app(fw::AppBuilder& builder, SetupOptions options, fw::UpdaterOptions updater) {
    builder.plugin_single_instance(on_second_instance)
        .manage(std::make_shared<PendingCommands>())
        .manage(std::make_shared<NowPlayingStates>())
        .manage(std::make_shared<Tray>(tray_shell()))
        .manage(std::make_shared<Popup>())
        .manage(new_updates_state())
        .manage(std::make_shared<Cast>())
        .on_menu_event(on_menu_event)
        .plugin_opener()
        .plugin_updater(std::move(updater))
        .plugin_window_state(fw::WindowStateOptions{
            {"tray"},
            fw::window_state_flags::size | fw::window_state_flags::position |
                fw::window_state_flags::maximized | fw::window_state_flags::fullscreen})
        .plugin_autostart(fw::AutostartOptions{{std::string(background_arg)}})
        .plugin_global_shortcut(handle_media_shortcut)
        .invoke_handler(invoke_handler)
        .setup([options = std::move(options)](const fw::App& app) { return setup(app, options); })
        .on_window_event(on_window_event);
}

void app_main(std::vector<std::string> args) {
    auto runtime = Runtime::create();
    if (!runtime)
        end_start_up("Unable to start the desktop runtime", runtime.error().message);
    // Static, like the context below, so it lasts beyond this function's frame for as long as the
    // process runs.
    static RuntimeTimers timers(**runtime);

    // A static can be used in the lambda without a capture, which the plain function pointer of
    // run_on_big_stack requires.
    static std::optional<AppContext> context;
    auto built = run_on_big_stack([](void*) { context = build_app_context(builtin_asset_table()); }, nullptr);
    if (!built)
        end_start_up("unable to create thread with 8MiB stack", built.error().message);
    // Comes before the application is built, so the assets are in place when setup calls
    // embedded_assets.
    take_embedded_assets(*context);

    fw::AppBuilder builder(**runtime, timers, std::move(args));
    register_app(builder, {}, updater_options(*context));
    fw::AppConfig config;
    config.product_name = context->identity.product_name;
    config.app_id = context->app_id;
    config.permissions = command_permissions();
    // Without a default icon the configuration keeps its own icon values.
    if (context->default_icon) {
        config.icon_rgba = context->default_icon->rgba;
        config.icon_width = context->default_icon->width;
        config.icon_height = context->default_icon->height;
    }
    auto app = builder.build(std::move(config));
    if (!app)
        end_start_up("Unable to start Quib", app.error().message);
    // The runtime lives as long as the process; it is never torn down.
    (void)runtime->release();
    fw::run(*app, on_run_event);
}

} // namespace quib
