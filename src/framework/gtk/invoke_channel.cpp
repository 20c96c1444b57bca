#include "framework/gtk/invoke_channel.hpp"

namespace quib::fw::gtk {

void install_invoke_channel(const App&, const std::shared_ptr<Window::Impl>&, WebKitUserContentManager*) {}

} // namespace quib::fw::gtk
