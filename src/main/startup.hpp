#pragma once
// The program's spine: start-up, the set-up step, window and run events, and second launches.
#include "common/result.hpp"
#include "framework/app.hpp"
#include "server/server.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quib {

// The process entry; never returns.
[[noreturn]] void app_main(std::vector<std::string> args);

// What the set-up step binds and serves; tests use an ephemeral port.
struct SetupOptions {
    std::uint16_t port = server::SERVER_PORT;
    server::ServerOptions server = server::default_server_options();
};

// Registers everything that the program needs with the builder, in start-up order; the updater
// plugin gets `updater`.
void register_app(fw::AppBuilder& builder, SetupOptions options = {}, fw::UpdaterOptions updater = {});

[[nodiscard]] result<void> setup(const fw::App& app, const SetupOptions& options);
std::optional<std::string> route_from_args(const std::vector<std::string>& args);
void on_window_event(const fw::Window& window, const fw::WindowEvent& event);
void on_run_event(const fw::App& app, const fw::RunEvent& event);
// Menu events: a context menu's choice is recorded for its command; the application menu has its own.
void on_menu_event(const fw::App& app, const std::string& id);
void on_second_instance(const fw::App& app, const std::vector<std::string>& args, const std::string& cwd);

} // namespace quib
