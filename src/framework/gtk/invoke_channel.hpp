#pragma once
// The invoke channel of the GTK backend: the page-side scripts and the script-message handler of a
// web view. The window code calls this once per web view, before the view loads anything and
// before the window's own initialisation scripts are added.
#include "framework/app.hpp"
#include "framework/window.hpp"

#include <memory>
#include <webkit2/webkit2.h>

namespace quib::fw::gtk {

void install_invoke_channel(const App& app, const std::shared_ptr<Window::Impl>& window,
                            WebKitUserContentManager* manager);

} // namespace quib::fw::gtk
