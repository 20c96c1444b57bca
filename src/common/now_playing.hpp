#pragma once
// What a player window plays, as its page reports it: the record that the shell keeps per window
// and that the application menu and the tray read.
#include <optional>
#include <string>

namespace quib {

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

// Field by field: texts exactly, numbers as floats (0 equals -0), booleans exactly.
bool same_now_playing(const NowPlaying& a, const NowPlaying& b);
// Compact JSON with every key in field order; none and non-finite numbers as null.
std::string now_playing_json(const NowPlaying& record);

} // namespace quib
