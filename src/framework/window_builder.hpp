#pragma once
// The builder of a window and its web view.
#include "framework/app.hpp"
#include "framework/window.hpp"

#include <string>

namespace quib::fw {

class WindowBuilder {
public:
    WindowBuilder(App app, std::string label, std::string url);

    WindowBuilder& title(std::string v) {
        options_.title = std::move(v);
        return *this;
    }
    WindowBuilder& user_agent(std::string v) {
        options_.user_agent = std::move(v);
        return *this;
    }
    WindowBuilder& initialization_script(std::string v) {
        options_.initialization_scripts.push_back(std::move(v));
        return *this;
    }
    WindowBuilder& background_color(Color v) {
        options_.background_color = v;
        return *this;
    }
    WindowBuilder& on_navigation(NavigationHandler v) {
        options_.on_navigation = std::move(v);
        return *this;
    }
    WindowBuilder& on_new_window(NewWindowHandler v) {
        options_.on_new_window = std::move(v);
        return *this;
    }
    WindowBuilder& on_page_load(PageLoadHandler v) {
        options_.on_page_load = std::move(v);
        return *this;
    }
    WindowBuilder& inner_size(double w, double h) {
        options_.inner_size = LogicalSize{w, h};
        return *this;
    }
    WindowBuilder& min_inner_size(double w, double h) {
        options_.min_inner_size = LogicalSize{w, h};
        return *this;
    }
    WindowBuilder& position(double x, double y) {
        options_.position = LogicalPosition{x, y};
        return *this;
    }
    WindowBuilder& visible(bool v) {
        options_.visible = v;
        return *this;
    }
    WindowBuilder& decorations(bool v) {
        options_.decorations = v;
        return *this;
    }
    WindowBuilder& shadow(bool v) {
        options_.shadow = v;
        return *this;
    }
    WindowBuilder& always_on_top(bool v) {
        options_.always_on_top = v;
        return *this;
    }
    WindowBuilder& visible_on_all_workspaces(bool v) {
        options_.visible_on_all_workspaces = v;
        return *this;
    }
    WindowBuilder& maximizable(bool v) {
        options_.maximizable = v;
        return *this;
    }
    WindowBuilder& minimizable(bool v) {
        options_.minimizable = v;
        return *this;
    }
    WindowBuilder& resizable(bool v) {
        options_.resizable = v;
        return *this;
    }
    WindowBuilder& focused(bool v) {
        options_.focused = v;
        return *this;
    }
    WindowBuilder& skip_taskbar(bool v) {
        options_.skip_taskbar = v;
        return *this;
    }
    WindowBuilder& transparent(bool v) {
        options_.transparent = v;
        return *this;
    }
    WindowBuilder& default_context_menu(bool v) {
        options_.default_context_menu = v;
        return *this;
    }

    // Refers to the builder's own member: later setter calls show through it, and it must not be
    // used after the builder is gone.
    const WindowOptions& options() const { return options_; }

    // Builds the window on the event-loop thread (waiting for it when called elsewhere). Fails when
    // a window of the label exists already.
    [[nodiscard]] result<Window> build() const;

private:
    App app_;
    WindowOptions options_;
};

} // namespace quib::fw
