#pragma once
// Self-update's shared record; one mutex guards every field.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quib {

enum class UpdateStatus : std::uint8_t {
    idle,
    checking,
    available,
    downloading,
    installing,
    error,
    disabled
};

struct Updates {
    std::mutex mutex;
    std::string message;
    std::optional<std::string> version;
    std::optional<std::string> notes;
    std::optional<std::uint8_t> progress;
    UpdateStatus status = UpdateStatus::idle;
};

inline std::shared_ptr<Updates> new_updates_state() {
    auto u = std::make_shared<Updates>();
    u->status = UpdateStatus::idle;
    u->message = "Check for a newer version of Quib.";
    return u;
}

} // namespace quib
