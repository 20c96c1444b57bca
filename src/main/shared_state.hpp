#pragma once
// The shell's shared-state records: what each window plays and the page commands that wait for
// the main window's page.
#include "common/now_playing.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quib {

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
