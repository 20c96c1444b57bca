/*
 * Turns a JSON object keyed by window label into a map of complete records, and back again.
 * Loading parses the text once and then checks each label's value on its own, so one bad entry
 * costs that window alone its saved state. Lookups and changes touch the map in memory; nothing
 * reaches the disk until save() is called, and a store made without a path can hold records but
 * not save them.
 */
#include "framework/shared/window_state.hpp"

#include "common/files.hpp"

#include <limits>
#include <nlohmann/json.hpp>

namespace quib::fw {
namespace {

using json = nlohmann::ordered_json;

template <class Int>
bool read_int(const json& record, const char* key, Int& out) {
    auto it = record.find(key);
    if (it == record.end())
        return false;
    // Only whole numbers count; 800.0 or "800" is not a size we wrote.
    if (it->is_number_unsigned()) {
        // The parser stores a non-negative whole number as unsigned, so ordinary sizes and
        // positions come through here. The limit is checked before the cast: 4294967296 would
        // otherwise wrap to 0 in a 32-bit width.
        auto v = it->template get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
            return false;
        out = static_cast<Int>(v);
        return true;
    }
    if (it->is_number_integer()) {
        // Negative numbers land here. For an unsigned field the lower limit is 0, so a width of -1
        // is refused, while x = -1 is accepted.
        auto v = it->template get<std::int64_t>();
        if (v < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
            v > static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
            return false;
        out = static_cast<Int>(v);
        return true;
    }
    return false;
}

bool read_bool(const json& record, const char* key, bool& out) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_boolean())
        return false;
    out = it->get<bool>();
    return true;
}

// A record is trusted whole or not at all: restoring half of one (a width without a height, a
// position without its flags) would place the window somewhere nobody left it.
std::optional<WindowStateRecord> read_record(const json& value) {
    if (!value.is_object())
        return std::nullopt;
    WindowStateRecord r;
    // The chain stops at the first missing or unusable key. By then r may be partly filled, which
    // does no harm because it is dropped below.
    bool ok = read_int(value, "width", r.width) && read_int(value, "height", r.height) &&
              read_int(value, "x", r.x) && read_int(value, "y", r.y) && read_int(value, "prev_x", r.prev_x) &&
              read_int(value, "prev_y", r.prev_y) && read_bool(value, "maximized", r.maximized) &&
              read_bool(value, "visible", r.visible) && read_bool(value, "decorated", r.decorated) &&
              read_bool(value, "fullscreen", r.fullscreen);
    if (!ok)
        return std::nullopt;
    return r;
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the keys
// in the file.
json write_record(const WindowStateRecord& r) {
    json out = json::object();
    out["width"] = r.width;
    out["height"] = r.height;
    out["x"] = r.x;
    out["y"] = r.y;
    out["prev_x"] = r.prev_x;
    out["prev_y"] = r.prev_y;
    out["maximized"] = r.maximized;
    out["visible"] = r.visible;
    out["decorated"] = r.decorated;
    out["fullscreen"] = r.fullscreen;
    return out;
}

} // namespace

WindowStateStore WindowStateStore::load(std::filesystem::path file) {
    auto text = read_file(file);
    if (!text)
        return WindowStateStore(std::move(file));
    return from_json(*text, std::move(file));
}

WindowStateStore WindowStateStore::from_json(std::string_view text, std::filesystem::path file) {
    WindowStateStore store(std::move(file));
    // With exceptions off, broken text yields a discarded value; that is not an object either, so
    // the one test below covers both cases.
    json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object())
        return store;
    for (const auto& [label, value] : doc.items())
        if (auto record = read_record(value))
            store.records_.insert_or_assign(label, *record);
    return store;
}

std::optional<WindowStateRecord> WindowStateStore::get(std::string_view label) const {
    // The map's transparent comparator lets a string_view be looked up without building a
    // std::string.
    auto it = records_.find(label);
    if (it == records_.end())
        return std::nullopt;
    return it->second;
}

void WindowStateStore::put(const std::string& label, const WindowStateRecord& record) {
    records_.insert_or_assign(label, record);
}

bool WindowStateStore::erase(std::string_view label) {
    auto it = records_.find(label);
    if (it == records_.end())
        return false;
    records_.erase(it);
    return true;
}

std::string WindowStateStore::to_json() const {
    json doc = json::object();
    for (const auto& [label, record] : records_)
        doc[label] = write_record(record);
    // Labels are our own, but a label that is not UTF-8 must not make saving throw.
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

result<void> WindowStateStore::save() const {
    if (file_.empty())
        return fail("the window-state store has no file");
    return write_file_atomic(file_, to_json());
}

} // namespace quib::fw
