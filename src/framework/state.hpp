#pragma once
// The shared-state registry: records registered once by type and never removed.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace quib::fw {

class StateRegistry {
public:
    // False when a record of that type is registered already (the new one is dropped).
    bool put(std::type_index type, std::shared_ptr<void> record);
    std::shared_ptr<void> get(std::type_index type) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> records_;
};

} // namespace quib::fw
