#pragma once
// The window-state file (".window-state.json"): each window label maps to its last size, position
// and flags. Reading is tolerant: a record that cannot be trusted is dropped, the others are kept.
#include "common/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quib::fw {

inline constexpr const char* window_state_file_name = ".window-state.json";

struct WindowStateRecord {
    std::uint32_t width = 0, height = 0;
    std::int32_t x = 0, y = 0, prev_x = 0, prev_y = 0;
    bool maximized = false, visible = true, decorated = true, fullscreen = false;

    bool operator==(const WindowStateRecord&) const = default;
};

// Not synchronised: its owner keeps it on one thread or behind its own lock.
class WindowStateStore {
public:
    WindowStateStore() = default;
    explicit WindowStateStore(std::filesystem::path file) : file_(std::move(file)) {}

    // A missing or broken file gives an empty store (which still saves to file).
    static WindowStateStore load(std::filesystem::path file);
    // Records of a JSON text; anything that is not an object of records gives an empty store.
    static WindowStateStore from_json(std::string_view text, std::filesystem::path file = {});

    std::optional<WindowStateRecord> get(std::string_view label) const;
    void put(const std::string& label, const WindowStateRecord& record);
    bool erase(std::string_view label);
    const std::map<std::string, WindowStateRecord, std::less<>>& records() const { return records_; }

    // Compact JSON, labels sorted, each record's keys in the fixed order.
    std::string to_json() const;
    // Replaces the file atomically.
    [[nodiscard]] result<void> save() const;
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::map<std::string, WindowStateRecord, std::less<>> records_;
};

} // namespace quib::fw
