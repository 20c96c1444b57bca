#pragma once
// The context menu's shared record: one menu at a time, and the slot for the chosen entry.
#include <cstdint>
#include <mutex>
#include <optional>
#include <semaphore>

namespace quib {

struct Popup {
    std::binary_semaphore permit{1};
    std::mutex choice_mutex;
    std::optional<std::uint64_t> choice;
};

} // namespace quib
