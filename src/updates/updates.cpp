/*
 * Ends the page's part in self-update under one lock; does nothing when no Updates state is
 * registered.
 */
#include "updates/updates.hpp"

namespace quib {

void forget_update_page(const fw::App& app) {
    auto updates = app.try_state<Updates>();
    if (!updates)
        return;
    std::lock_guard lock(updates->mutex);
    updates->channel.reset();
    if (auto task = std::exchange(updates->task, nullptr))
        task->stop();
}

} // namespace quib
