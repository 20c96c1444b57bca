/*
 * Guards one map from type to shared record with a mutex; a returned pointer shares ownership, so
 * it outlives the lock.
 */
#include "framework/state.hpp"

namespace quib::fw {

bool StateRegistry::put(std::type_index type, std::shared_ptr<void> record) {
    std::lock_guard lock(mutex_);
    return records_.emplace(type, std::move(record)).second;
}

std::shared_ptr<void> StateRegistry::get(std::type_index type) const {
    std::lock_guard lock(mutex_);
    auto it = records_.find(type);
    return it == records_.end() ? nullptr : it->second;
}

} // namespace quib::fw
