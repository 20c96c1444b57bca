// The in-memory updater: it answers nothing by itself; tests finish its checks and installs.
#include "common/invariant.hpp"
#include "framework/detail/app_shared.hpp"
#include "framework/fake/fake.hpp"

namespace quib::fw {

namespace {

class FakeUpdater final : public Updater {
public:
    // Weak: the record keeps the waiting callbacks, which may keep this updater.
    explicit FakeUpdater(std::weak_ptr<FakeUpdaterRecord> record) : record_(std::move(record)) {}

    void check(CheckDone done) override {
        if (auto record = record_.lock()) {
            std::lock_guard lock(record->mutex);
            record->checks.push_back(std::move(done));
        }
    }
    void download_and_install(const Update& update, DownloadEvents events, InstallDone done) override {
        if (auto record = record_.lock()) {
            std::lock_guard lock(record->mutex);
            record->installs.push_back({update, std::move(events), std::move(done)});
        }
    }
    void restart(RestartFailed failed) override {
        if (auto record = record_.lock()) {
            std::lock_guard lock(record->mutex);
            ++record->restarts;
            record->restart_failed = std::move(failed);
        }
    }

private:
    std::weak_ptr<FakeUpdaterRecord> record_;
};

} // namespace

// An unregistered updater fails before anything is recorded. After that the limit is noted even
// when the build is set to fail, so tests can see failed attempts too.
result<std::shared_ptr<Updater>> App::build_updater(std::chrono::milliseconds request_limit) const {
    if (!shared_->updater)
        return fail("the updater is not registered");
    auto record = impl_->updater;
    std::lock_guard lock(record->mutex);
    record->build_limits.push_back(request_limit);
    if (record->build_fails)
        return fail("the updater could not be built");
    return std::shared_ptr<Updater>(std::make_shared<FakeUpdater>(record));
}

namespace fake {

std::size_t Harness::waiting_checks() {
    auto& record = *impl().updater;
    std::lock_guard lock(record.mutex);
    return record.checks.size();
}

std::size_t Harness::waiting_installs() {
    auto& record = *impl().updater;
    std::lock_guard lock(record.mutex);
    return record.installs.size();
}

// Takes the oldest waiting check; one must be waiting. It leaves the queue before its callback
// runs, and the callback runs unlocked, so the callback can start another check, which queues as a
// new one.
void Harness::finish_check(result<std::optional<Update>> outcome) {
    Updater::CheckDone done;
    {
        auto& record = *impl().updater;
        std::lock_guard lock(record.mutex);
        ensure(!record.checks.empty(), "no update check is waiting");
        done = std::move(record.checks.front());
        record.checks.pop_front();
    }
    done(std::move(outcome));
}

// Hands the oldest install to the caller, who then owns its callbacks and decides when to report
// progress and completion.
FakeUpdaterRecord::Install Harness::take_install() {
    auto& record = *impl().updater;
    std::lock_guard lock(record.mutex);
    ensure(!record.installs.empty(), "no update install is waiting");
    auto install = std::move(record.installs.front());
    record.installs.pop_front();
    return install;
}

void Harness::fail_restart(std::string why) {
    Updater::RestartFailed failed;
    {
        auto& record = *impl().updater;
        std::lock_guard lock(record.mutex);
        ensure(static_cast<bool>(record.restart_failed), "no restart has been asked for");
        failed = std::move(record.restart_failed);
        record.restart_failed = nullptr;
    }
    failed(Error{std::move(why)});
}

} // namespace fake
} // namespace quib::fw
