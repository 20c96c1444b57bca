#include "tray/panel_feed.hpp"

#include "common/runtime.hpp"
#include "common/timers.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

namespace quib {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::chrono::milliseconds tick{1000};

// Cut toward zero into the unsigned range: below 0 (and NaN) gives 0, above it the largest value.
std::uint64_t saturating_u64(double v) {
    if (!(v > 0))
        return 0;
    // 2^64 is exactly representable; every double below it fits.
    if (v >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

bool has_title(const NowPlaying& track) {
    return track.title && !track.title->empty();
}

double wall_clock_ms() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    if (since.count() < 0)
        return 0;
    const auto secs = duration_cast<seconds>(since);
    const auto nanos = duration_cast<nanoseconds>(since - secs);
    return (double(secs.count()) + double(nanos.count()) / 1e9) * 1000.0;
}

// One panel page's task. Its steps run one at a time (under `mutex`) on the runtime's workers or a
// timer's thread, and none of them waits: a new feed value or a tick starts the next step.
class FeedTask : public std::enable_shared_from_this<FeedTask> {
public:
    FeedTask(fw::App app, PanelFeedReceiver feed, fw::Channel page)
        : app_(std::move(app)), feed_(std::move(feed)), page_(std::move(page)) {}

    void start() {
        std::weak_ptr<FeedTask> weak = weak_from_this();
        // Only a weak reference in the feed: the task lives while a step or a tick is pending.
        feed_.on_change([app = app_, weak] {
            app.runtime().spawn([weak] {
                if (auto task = weak.lock())
                    task->on_feed();
            });
        });
        alive_ = shared_from_this();
        app_.runtime().spawn([self = shared_from_this()] { self->on_feed(); });
    }

private:
    void on_feed() {
        std::lock_guard lock(mutex_);
        step(false);
    }

    void on_tick(std::uint64_t generation) {
        std::lock_guard lock(mutex_);
        if (generation == generation_)
            step(true);
    }

    // A new feed value wins over a tick that falls due with it.
    void step(bool tick) {
        if (!alive_)
            return;
        if (feed_.closed())
            return end();
        auto value = feed_.take_changed();
        if (!value) {
            if (tick && track_)
                progress();
            return;
        }
        ++generation_; // a tick of the previous value is void
        track_.reset();
        if (!value->visible)
            return;
        if (value->track && has_title(*value->track))
            track_ = value->track;
        if (!page_.send(Json::parse(track_event_json(track_.get()))))
            return end();
        if (track_)
            progress();
    }

    void progress() {
        auto p = playback_progress(*track_, wall_clock_ms());
        if (!p)
            return;
        if (!page_.send(Json::parse(progress_event_json(*p))))
            return end();
        if (!track_->isPlaying || !(p->fraction < 1))
            return;
        app_.timers().after(
            tick, [self = shared_from_this(), generation = generation_] { self->on_tick(generation); });
    }

    // Dropping the last reference drops the page's channel, which tells the page it ended.
    void end() {
        feed_.on_change(nullptr);
        track_.reset();
        alive_.reset();
    }

    fw::App app_;
    PanelFeedReceiver feed_;
    fw::Channel page_;
    std::mutex mutex_;
    std::shared_ptr<FeedTask> alive_; // the task keeps itself until it ends
    std::shared_ptr<const NowPlaying> track_;
    std::uint64_t generation_ = 0;
};

} // namespace

std::string clock_text(std::uint64_t whole_seconds) {
    const std::uint64_t rest = whole_seconds % 60;
    return std::to_string(whole_seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

std::optional<PlaybackProgress> playback_progress(const NowPlaying& track, double now_ms) {
    const double d = track.durationMs;
    if (!(d > 0))
        return std::nullopt;
    const double extra = track.isPlaying ? std::max(now_ms - track.positionAt, 0.0) : 0.0;
    const double p = std::min(d, std::max(0.0, track.positionMs + extra));
    PlaybackProgress out;
    out.elapsed = clock_text(saturating_u64(p / 1000));
    out.duration = clock_text(saturating_u64(d / 1000));
    out.seconds = saturating_u64(std::round(p / 1000));
    out.total = saturating_u64(std::round(d / 1000));
    out.fraction = p / d;
    return out;
}

std::string track_event_json(const NowPlaying* track) {
    return std::string(R"({"kind":"track","data":)") + (track ? now_playing_json(*track) : "null") + "}";
}

std::string progress_event_json(const PlaybackProgress& progress) {
    Json data;
    data["elapsed"] = progress.elapsed;
    data["duration"] = progress.duration;
    data["seconds"] = progress.seconds;
    data["total"] = progress.total;
    data["fraction"] = progress.fraction;
    Json event;
    event["kind"] = "progress";
    event["data"] = std::move(data);
    return event.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void start_panel_feed_task(const fw::App& app, PanelFeedReceiver feed, fw::Channel page) {
    std::make_shared<FeedTask>(app, std::move(feed), std::move(page))->start();
}

} // namespace quib
