#include "updates/updates.hpp"

namespace quib {

void forget_update_page(const fw::App&) {}

} // namespace quib
