// The parts of App and AppBuilder that do not depend on the backend.
#include "common/invariant.hpp"
#include "common/post_and_wait.hpp"
#include "framework/detail/app_shared.hpp"
#include "framework/paths.hpp"
#include "framework/window_builder.hpp"

#include <cstdlib>

namespace quib::fw {

// False means that the type already has a record; the existing one is for the caller to keep
// using. manage_state turns the same answer into a fatal error.
bool App::put_state(std::type_index type, std::shared_ptr<void> record) const {
    return shared_->state.put(type, std::move(record));
}

// The record comes back with its type erased, so the caller has to cast it to the type it was
// registered under.
std::shared_ptr<void> App::get_state(std::type_index type) const {
    return shared_->state.get(type);
}

void App::missing_state() {
    die("state record looked up before it was registered");
}

// A step that the backend drops unrun (its loop has ended) leaves the caller's own "not done"
// answer in place.
void App::run_on_main(const std::function<void()>& fn) const {
    // On the main thread the step has to run inline: waiting here for a posted step would block
    // the very thread that should run it.
    if (on_main_thread()) {
        fn();
        return;
    }
    (void)post_and_wait<void>([this](std::function<void()> step) { post(std::move(step)); },
                              [&fn]() -> result<void> {
                                  // fn is captured by reference, which relies on the caller
                                  // staying blocked until the step has run or been dropped.
                                  fn();
                                  return {};
                              },
                              "the event loop is gone");
}

Runtime& App::runtime() const {
    return *shared_->runtime;
}
Timers& App::timers() const {
    return *shared_->timers;
}
const std::vector<std::string>& App::args() const {
    return shared_->args;
}
const AppConfig& App::config() const {
    return shared_->config;
}

result<std::filesystem::path> App::app_data_dir() const {
    auto base = user_data_dir();
    if (!base)
        return propagate(base);
    // Only composes the path. app_id has to be a relative name, because operator/ drops the base
    // when its right side is an absolute path.
    return *base / shared_->config.app_id;
}

result<std::filesystem::path> App::app_config_dir() const {
    auto base = user_config_dir();
    if (!base)
        return propagate(base);
    return *base / shared_->config.app_id;
}

// Only the addresses of runtime and timers are kept, so both objects must outlive the builder and
// every App that shares this record.
AppBuilder::AppBuilder(Runtime& runtime, Timers& timers, std::vector<std::string> args)
    : shared_(std::make_shared<detail::AppShared>()) {
    shared_->runtime = &runtime;
    shared_->timers = &timers;
    shared_->args = std::move(args);
}

AppBuilder::~AppBuilder() = default;
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;

AppBuilder& AppBuilder::plugin_single_instance(SecondInstanceHandler handler) {
    // The flag records the registration separately from the handler, so the plugin counts as
    // registered even with an empty handler.
    shared_->single_instance = true;
    shared_->on_second_instance = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::manage_state(std::type_index type, std::shared_ptr<void> record) {
    // The put registers the record as well as testing for a duplicate, so it must not be removed
    // along with the check.
    if (!shared_->state.put(type, std::move(record)))
        die("state record registered twice");
    return *this;
}

AppBuilder& AppBuilder::on_menu_event(MenuEventHandler handler) {
    shared_->on_menu_event = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::plugin_opener() {
    shared_->opener = true;
    return *this;
}

AppBuilder& AppBuilder::plugin_updater(UpdaterOptions options) {
    // An engaged optional is what marks the plugin as registered; a second call replaces the
    // earlier options.
    shared_->updater = std::move(options);
    return *this;
}

AppBuilder& AppBuilder::plugin_window_state(WindowStateOptions options) {
    shared_->window_state = std::move(options);
    return *this;
}

AppBuilder& AppBuilder::plugin_autostart(AutostartOptions options) {
    shared_->autostart = std::move(options);
    return *this;
}

AppBuilder& AppBuilder::plugin_global_shortcut(ShortcutHandler handler) {
    shared_->global_shortcut = true;
    shared_->on_shortcut = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
    // There is one slot for the handler, so the last call wins.
    shared_->invoke = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHandler handler) {
    shared_->setup = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler) {
    shared_->on_window_event = std::move(handler);
    return *this;
}

WindowBuilder::WindowBuilder(App app, std::string label, std::string url) : app_(std::move(app)) {
    // Only the label and address are set here; the other options keep their defaults.
    options_.label = std::move(label);
    options_.url = std::move(url);
}

} // namespace quib::fw
