#include "updates/update_flow.hpp"

#include "common/runtime.hpp"
#include "common/timers.hpp"
#include "updates/updates_state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quib {

namespace {

using Done = std::function<void()>;

// Any other status, such as checking or installing, refuses a new check, so a timed check can't
// disturb work in progress.
bool check_may_start(UpdateStatus status) {
    return status == UpdateStatus::idle || status == UpdateStatus::available || status == UpdateStatus::error;
}

// One check, the `check` action and the body of every spawned check; `done` runs when it is over.
void run_update_check(const fw::App& app, Done done) {
    auto updates = app.try_state<Updates>();
    if (!updates) {
        done();
        return;
    }
    {
        std::lock_guard lock(updates->mutex);
        if (!check_may_start(updates->status)) {
            done();
            return;
        }
        // Set under the same lock as the test above, so of two requests at once only one goes on;
        // the other sees `checking` and is done at once.
        set_update_status(*updates, UpdateStatus::checking, std::string(update_messages::checking));
    }
    auto updater = app.build_updater(update_request_limit);
    if (!updater) {
        std::lock_guard lock(updates->mutex);
        // The status must leave `checking` here too, or check_may_start would refuse later checks.
        mark_check_failed(*updates);
        done();
        return;
    }
    (*updater)->check([updates, done = std::move(done)](result<std::optional<fw::Update>> outcome) {
        {
            std::lock_guard lock(updates->mutex);
            // The failure itself is not shown: the page gets the state's own sentence.
            if (!outcome)
                mark_check_failed(*updates);
            else if (!*outcome)
                mark_up_to_date(*updates);
            else
                store_found_update(*updates, std::move(**outcome));
        }
        done();
    });
}

// Puts the update back as pending and the status back to `available`, from which a new check may
// start as well.
void give_back(Updates& updates, fw::Update update) {
    std::lock_guard lock(updates.mutex);
    updates.pending = std::move(update);
    set_update_status(updates, UpdateStatus::available, std::string(update_messages::install_failed));
}

// What one install counts; only the updater's download thread touches it.
struct DownloadCounters {
    std::uint64_t received = 0;
    std::optional<std::uint8_t> reported;
};

void run_update_install(const fw::App& app, Done done) {
    auto updates = app.try_state<Updates>();
    std::optional<fw::Update> update;
    if (updates) {
        std::lock_guard lock(updates->mutex);
        update = take_pending_update(*updates);
    }
    if (!update) {
        done();
        return;
    }
    auto updater = app.build_updater(update_request_limit);
    if (!updater) {
        give_back(*updates, std::move(*update));
        done();
        return;
    }

    auto counters = std::make_shared<DownloadCounters>();
    fw::DownloadEvents events;
    events.on_chunk = [updates, counters](std::size_t chunk, std::optional<std::uint64_t> total) {
        const auto limit = std::numeric_limits<std::uint64_t>::max();
        counters->received = chunk > limit - counters->received ? limit : counters->received + chunk;
        const auto progress = download_progress(counters->received, total);
        if (progress == counters->reported)
            return;
        counters->reported = progress;
        std::lock_guard lock(updates->mutex);
        updates->progress = progress;
        emit_update_state(*updates);
    };
    events.on_downloaded = [updates] {
        std::lock_guard lock(updates->mutex);
        set_update_status(*updates, UpdateStatus::installing, std::string(update_messages::installing));
    };
    auto installing = *updater;
    installing->download_and_install(
        *update, std::move(events),
        [updates, update = *update, installing, done = std::move(done)](const result<void>& installed) {
            if (!installed) {
                give_back(*updates, update);
                done();
                return;
            }
            {
                std::lock_guard lock(updates->mutex);
                set_update_status(*updates, UpdateStatus::installing,
                                  std::string(update_messages::restarting));
            }
            // A new program that cannot start leaves this one running: the update is offered again,
            // and "installing" gives way so that checks run again.
            installing->restart([updates, update](const Error&) { give_back(*updates, update); });
            done();
        });
}

// Each run sets the timer for the next one, with `delay` only for the first wait. The chain ends
// when the record is gone or the schedule is stopped.
void schedule_update_checks(const fw::App& app, const std::shared_ptr<UpdateCheckSchedule>& schedule,
                            std::chrono::milliseconds delay) {
    // Each wait starts right after the spawn, so a slow check does not shift the schedule.
    app.timers().after(delay, [app, schedule] {
        auto updates = app.try_state<Updates>();
        if (!updates)
            return;
        {
            // Under the mutex, so a stop by forget_update_page is never overtaken by one more check.
            std::lock_guard lock(updates->mutex);
            if (schedule->stopped())
                return;
        }
        // Outside the lock, since the check takes the same mutex itself.
        spawn_update_check(app);
        schedule_update_checks(app, schedule, update_check_interval);
    });
}

void connect_update_page(const fw::App& app, std::optional<fw::Channel> on_state,
                         const UpdateAnswer& answer) {
    auto& updates = app.state<Updates>();
    std::unique_lock lock(updates.mutex);
    if (!on_state) {
        lock.unlock();
        answer(fail("Missing update channel"));
        return;
    }
    // The page gets the current state before its channel is stored, all under one lock, so no
    // change falls between the snapshot and the later messages. If the send fails, the channel
    // stored before stays in place.
    if (auto sent = on_state->send(update_state_json(snapshot_update_state(updates))); !sent) {
        on_state.reset();
        lock.unlock();
        answer(fail(sent.error().message));
        return;
    }
    updates.channel = std::move(on_state);
    // A page that connects again replaces the channel but doesn't start a second chain of checks.
    if (!updates.task) {
        updates.task = std::make_shared<UpdateCheckSchedule>();
        schedule_update_checks(app, updates.task, first_update_check_delay);
    }
    lock.unlock();
    answer({});
}

} // namespace

std::optional<std::uint8_t> download_progress(std::uint64_t received, std::optional<std::uint64_t> total) {
    if (!total || *total == 0)
        return std::nullopt;
    // Rounded to the nearest whole: 2 of 3 bytes give 67, and 996 of 1000 already give 100. The
    // clamp holds the result at 100 when more arrives than was announced.
    const double percent = std::round(static_cast<double>(received) / static_cast<double>(*total) * 100.0);
    return static_cast<std::uint8_t>(std::clamp(percent, 0.0, 100.0));
}

void desktop_update_flow(const fw::App& app, const fw::Window& window, UpdateAction action,
                         std::optional<fw::Channel> on_state, const UpdateAnswer& answer) {
    if (window.label() != "main") {
        answer(fail("Updates require the main window"));
        return;
    }
    // Check and install answer with plain success even when they fail or are refused; the page
    // learns the outcome from the state messages.
    auto answer_null = [answer] { answer({}); };
    switch (action) {
    case UpdateAction::connect:
        connect_update_page(app, std::move(on_state), answer);
        return;
    case UpdateAction::check:
        run_update_check(app, answer_null);
        return;
    case UpdateAction::install:
        run_update_install(app, answer_null);
        return;
    }
}

void spawn_update_check(const fw::App& app) {
    app.runtime().spawn([app] { run_update_check(app, [] {}); });
}

} // namespace quib
