#pragma once
// The portable part of an application, filled by the builder and read by both backends.
#include "framework/app.hpp"
#include "framework/state.hpp"

#include <memory>
#include <vector>

namespace quib::fw::detail {

struct AppShared {
    Runtime* runtime = nullptr;
    Timers* timers = nullptr;
    std::vector<std::string> args;
    AppConfig config;
    StateRegistry state;

    // Registered plugins and handlers; empty where not registered.
    bool single_instance = false;
    SecondInstanceHandler on_second_instance;
    MenuEventHandler on_menu_event;
    bool opener = false;
    std::optional<UpdaterOptions> updater;
    std::optional<WindowStateOptions> window_state;
    std::optional<AutostartOptions> autostart;
    bool global_shortcut = false;
    ShortcutHandler on_shortcut;
    InvokeHandler invoke;
    SetupHandler setup;
    WindowEventHandler on_window_event;
};

} // namespace quib::fw::detail
