#pragma once
// The shell's shared-state records: what each window plays and the page commands that wait for
// the main window's page.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quib {

// What a player window plays, as its page last reported it.
struct NowPlaying {
    std::optional<std::string> roomId;
    std::optional<std::string> roomName;
    std::optional<std::string> title;
    std::optional<std::string> publisher;
    std::optional<std::string> thumbnailUrl;
    double durationMs = 0;
    double positionMs = 0;
    double positionAt = 0;
    double volume = 0;
    bool isPlaying = false;
    bool canPlay = false;
    bool canSkip = false;
};

// The latest report of each window, by label; an entry goes when its window is destroyed.
struct NowPlayingStates {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const NowPlaying>> by_label;
};

// Page commands waiting for the main window's page to finish loading, in order.
struct PendingCommands {
    std::mutex mutex;
    std::vector<std::string> texts;
};

} // namespace quib
