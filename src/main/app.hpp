#pragma once
// The program's spine: start-up, the set-up step, window and run events, and second launches.
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "framework/app.hpp"

namespace quib {

// The process entry; never returns.
[[noreturn]] void app_main(std::vector<std::string> args);

// Registers everything that the program needs with the builder, in start-up order.
void register_app(fw::AppBuilder& builder);

result<void> setup(const fw::App& app);
std::optional<std::string> route_from_args(const std::vector<std::string>& args);
void on_window_event(const fw::Window& window, const fw::WindowEvent& event);
void on_run_event(const fw::App& app, const fw::RunEvent& event);
void on_second_instance(const fw::App& app, const std::vector<std::string>& args, const std::string& cwd);

} // namespace quib
