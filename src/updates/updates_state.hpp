#pragma once
// Self-update's shared record: where self-update stands, the update found, the main page's state
// channel and the periodic check task. One mutex guards every field; it is never held while
// waiting for the network or a timer, and every state is sent to the page under it, so the page
// sees the states in the order they were made.
#include "framework/app.hpp"
#include "framework/invoke.hpp"
#include "framework/updater.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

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

// The lower-case name that pages see.
std::string_view update_status_name(UpdateStatus status);

// The sentences shown with each state ("{}" is the update's version).
namespace update_messages {
inline constexpr std::string_view initial = "Check for a newer version of Quib.";
inline constexpr std::string_view checking = "Checking for updates…";
inline constexpr std::string_view up_to_date = "You’re up to date.";
inline constexpr std::string_view available = "Quib {} is available.";
inline constexpr std::string_view check_failed = "Could not check for updates. Quib will try again later.";
inline constexpr std::string_view downloading = "Downloading Quib {}…";
inline constexpr std::string_view installing = "Installing and restarting…";
inline constexpr std::string_view restarting = "Restarting…";
inline constexpr std::string_view install_failed =
    "The update could not be installed. Check your connection and try again.";
// The message with "{}" replaced by the version.
std::string with_version(std::string_view message, std::string_view version);
} // namespace update_messages

// The periodic check task: asked to stop, it does nothing more.
class UpdateCheckSchedule {
public:
    void stop() { stopped_.store(true); }
    bool stopped() const { return stopped_.load(); }

private:
    std::atomic<bool> stopped_{false};
};

struct Updates {
    std::mutex mutex;
    std::string message;
    std::optional<std::string> version;
    std::optional<std::string> notes;
    std::optional<std::uint8_t> progress;
    UpdateStatus status = UpdateStatus::idle;
    // The update found, until it is installed or replaced; none while it is being installed.
    std::optional<fw::Update> pending;
    // The main page's state channel: the newest connect wins.
    std::optional<fw::Channel> channel;
    std::shared_ptr<UpdateCheckSchedule> task;
};

// What the page is sent.
struct UpdateStateSnapshot {
    UpdateStatus status = UpdateStatus::idle;
    std::string message;
    std::optional<std::string> version;
    std::optional<std::string> notes;
    std::optional<std::uint8_t> progress;
};

std::shared_ptr<Updates> new_updates_state();

// `UpdateState`: {"status","version","notes","progress","message"} in this order, absent values null.
nlohmann::ordered_json update_state_json(const UpdateStateSnapshot& state);

// The operations below are called with the record's mutex held.
UpdateStateSnapshot snapshot_update_state(const Updates& updates);
// Sends the snapshot to the page's channel when there is one; a failed send is ignored.
void emit_update_state(Updates& updates);
// Sets status and message, clears progress, emits.
void set_update_status(Updates& updates, UpdateStatus status, std::string message);
void mark_up_to_date(Updates& updates);
// Available again while an update with a version is pending; error otherwise.
void mark_check_failed(Updates& updates);
void store_found_update(Updates& updates, fw::Update update);
// Only from available with a version: takes the pending update out and moves to downloading.
std::optional<fw::Update> take_pending_update(Updates& updates);

} // namespace quib
