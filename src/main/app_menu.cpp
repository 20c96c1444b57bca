#include "main/app_menu.hpp"

namespace quib {

void sync_app_menu(const fw::App&) {}

} // namespace quib
