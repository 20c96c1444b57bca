#pragma once
// The tray panel's feed: what the panel's page should show, and the task that turns it into the
// page's messages.
#include "common/latest.hpp"
#include "common/now_playing.hpp"
#include "framework/app.hpp"
#include "framework/invoke.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quib {

// Hidden, or visible with the player window's report (none when it has none).
struct PanelFeed {
    bool visible = false;
    std::shared_ptr<const NowPlaying> track;
};
using PanelFeedSender = LatestSender<PanelFeed>;
using PanelFeedReceiver = LatestReceiver<PanelFeed>;

struct PlaybackProgress {
    std::string elapsed;
    std::string duration;
    std::uint64_t seconds = 0;
    std::uint64_t total = 0;
    double fraction = 0;
    bool operator==(const PlaybackProgress&) const = default;
};

// The position at `now_ms` (milliseconds since the Unix epoch); none without a positive duration.
std::optional<PlaybackProgress> playback_progress(const NowPlaying& track, double now_ms);
// "m:ss", minutes without an upper limit.
std::string clock_text(std::uint64_t whole_seconds);

// The page's messages: {"kind":"track","data":...} and {"kind":"progress","data":...}.
std::string track_event_json(const NowPlaying* track);
std::string progress_event_json(const PlaybackProgress& progress);

// Sends the feed's values to the page's channel until the feed or the page goes away: the track at
// once, then the progress each second while it plays. Returns at once; the work runs on the
// runtime's workers and its timers.
void start_panel_feed_task(const fw::App& app, PanelFeedReceiver feed, fw::Channel page);

} // namespace quib
