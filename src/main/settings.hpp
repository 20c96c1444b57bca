#pragma once
// The four desktop settings, stored as compact JSON in "desktop.json".
#include "common/result.hpp"

#include <mutex>
#include <string>
#include <string_view>

namespace quib {

struct Settings {
    bool defaultPlayer = false;
    bool openAtLogin = false;
    bool mediaKeysTrusted = false;
    bool trayIcon = true;
    bool operator==(const Settings&) const = default;
};

// The shared record, registered by the set-up step.
struct SettingsState {
    std::mutex mutex;
    Settings value;
};

inline constexpr std::string_view settings_file_name = "desktop.json";

// Decodes the bytes of "desktop.json": one object (unknown keys skipped, a field given twice fails,
// missing fields take their defaults) or an array of up to four booleans in field order.
[[nodiscard]] result<Settings> read_settings(std::string_view bytes);
// The compact JSON form, keys in field order.
std::string write_settings(const Settings& settings);

} // namespace quib
