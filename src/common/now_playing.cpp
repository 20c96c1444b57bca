/*
 * Compares two playback records and writes one as JSON text. Both functions name the record's
 * fields by hand, so a field added to the struct must be added to each of them too.
 */
#include "common/now_playing.hpp"

#include <nlohmann/json.hpp>

namespace quib {
namespace {

nlohmann::ordered_json text_json(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

} // namespace

bool same_now_playing(const NowPlaying& a, const NowPlaying& b) {
    // A NaN is unequal to itself, so a record that holds one never equals even its own copy.
    return a.roomId == b.roomId && a.roomName == b.roomName && a.title == b.title &&
           a.publisher == b.publisher && a.thumbnailUrl == b.thumbnailUrl && a.durationMs == b.durationMs &&
           a.positionMs == b.positionMs && a.positionAt == b.positionAt && a.volume == b.volume &&
           a.isPlaying == b.isPlaying && a.canPlay == b.canPlay && a.canSkip == b.canSkip;
}

std::string now_playing_json(const NowPlaying& r) {
    nlohmann::ordered_json j;
    j["roomId"] = text_json(r.roomId);
    j["roomName"] = text_json(r.roomName);
    j["title"] = text_json(r.title);
    j["publisher"] = text_json(r.publisher);
    j["thumbnailUrl"] = text_json(r.thumbnailUrl);
    // The writer gives a non-finite number as null and a whole one with ".0".
    j["durationMs"] = r.durationMs;
    j["positionMs"] = r.positionMs;
    j["positionAt"] = r.positionAt;
    j["volume"] = r.volume;
    j["isPlaying"] = r.isPlaying;
    j["canPlay"] = r.canPlay;
    j["canSkip"] = r.canSkip;
    // Ill-formed UTF-8 in a text becomes U+FFFD here, where the default strict handler would
    // throw. The indent of -1 keeps the output on one line.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace quib
