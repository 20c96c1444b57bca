/*
 * Turns the steps of self-update into changes of the shared Updates record, each followed by a
 * send to the page. The transitions go through set_update_status, which snapshots the record and
 * sends it as JSON. Those that change version, notes or pending do so first, because the send
 * happens inside that call and would otherwise carry old values. Nothing here locks, so the caller
 * holds the mutex across the whole transition.
 */
#include "updates/updates_state.hpp"

namespace quib {

std::string_view update_status_name(UpdateStatus status) {
    switch (status) {
    case UpdateStatus::idle:
        return "idle";
    case UpdateStatus::checking:
        return "checking";
    case UpdateStatus::available:
        return "available";
    case UpdateStatus::downloading:
        return "downloading";
    case UpdateStatus::installing:
        return "installing";
    case UpdateStatus::error:
        return "error";
    case UpdateStatus::disabled:
        return "disabled";
    }
    // Reached only by a value outside the enumerators, since the switch covers them all.
    return "idle";
}

std::string update_messages::with_version(std::string_view message, std::string_view version) {
    std::string text(message);
    // Replaces the first placeholder only: "Quib {} is available." with 1.2.0 gives "Quib 1.2.0 is
    // available."; text without one comes back unchanged.
    if (auto at = text.find("{}"); at != std::string::npos)
        text.replace(at, 2, version);
    return text;
}

std::shared_ptr<Updates> new_updates_state() {
    auto updates = std::make_shared<Updates>();
    updates->status = UpdateStatus::idle;
    updates->message = std::string(update_messages::initial);
    return updates;
}

nlohmann::ordered_json update_state_json(const UpdateStateSnapshot& state) {
    // Tests presence, not value, so a progress of 0 is sent as 0 and not as null.
    auto or_null = [](const auto& value) {
        return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json json;
    json["status"] = std::string(update_status_name(state.status));
    json["version"] = or_null(state.version);
    json["notes"] = or_null(state.notes);
    json["progress"] = or_null(state.progress);
    json["message"] = state.message;
    return json;
}

UpdateStateSnapshot snapshot_update_state(const Updates& updates) {
    return {updates.status, updates.message, updates.version, updates.notes, updates.progress};
}

void emit_update_state(Updates& updates) {
    if (updates.channel)
        (void)updates.channel->send(update_state_json(snapshot_update_state(updates)));
}

void set_update_status(Updates& updates, UpdateStatus status, std::string message) {
    updates.status = status;
    updates.message = std::move(message);
    updates.progress.reset();
    emit_update_state(updates);
}

void mark_up_to_date(Updates& updates) {
    updates.pending.reset();
    updates.version.reset();
    updates.notes.reset();
    set_update_status(updates, UpdateStatus::idle, std::string(update_messages::up_to_date));
}

// Leaves version, notes and pending as they are, so an update found earlier can still be taken
// after a failed check.
void mark_check_failed(Updates& updates) {
    if (updates.pending && updates.version)
        set_update_status(updates, UpdateStatus::available,
                          update_messages::with_version(update_messages::available, *updates.version));
    else
        set_update_status(updates, UpdateStatus::error, std::string(update_messages::check_failed));
}

void store_found_update(Updates& updates, fw::Update update) {
    updates.version = update.version;
    updates.notes = update.notes;
    // Moved last, after version and notes have been copied out of it.
    updates.pending = std::move(update);
    set_update_status(updates, UpdateStatus::available,
                      update_messages::with_version(update_messages::available, *updates.version));
}

std::optional<fw::Update> take_pending_update(Updates& updates) {
    if (updates.status != UpdateStatus::available || !updates.version)
        return std::nullopt;
    // A plain move would leave the optional engaged; the exchange empties it, so the same update
    // cannot be taken twice.
    auto update = std::exchange(updates.pending, std::nullopt);
    if (update)
        set_update_status(updates, UpdateStatus::downloading,
                          update_messages::with_version(update_messages::downloading, *updates.version));
    return update;
}

} // namespace quib
