#pragma once
// Start at login through an XDG autostart entry: $XDG_CONFIG_HOME/autostart/<app id>.desktop.
#include "common/result.hpp"
#include "framework/app.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quib::fw {

namespace desktop_entry {
// One argument quoted for an Exec line (freedesktop desktop-entry rules): double quotes around an
// argument with reserved characters, `"` `` ` `` `$` `\` escaped inside, `%` doubled.
std::string quote_exec_argument(std::string_view arg);
// The argument vector as an Exec command line (before key-file escaping).
std::string exec_command_line(const std::vector<std::string>& argv);
// The key file's string-value escaping (\\ \n \t \r \s).
std::string escape_string_value(std::string_view value);
std::string unescape_string_value(std::string_view value);
// Splits an Exec value (after key-file unescaping) back into arguments; %% becomes %.
[[nodiscard]] result<std::vector<std::string>> parse_exec_command_line(std::string_view command_line);
} // namespace desktop_entry

class XdgAutostart final : public Autostart {
public:
    XdgAutostart(std::string app_id, std::string product_name, std::filesystem::path executable,
                 std::vector<std::string> args);

    [[nodiscard]] result<void> enable() override;
    [[nodiscard]] result<void> disable() override;
    [[nodiscard]] result<bool> is_enabled() const override;

    // The entry's path under the current $XDG_CONFIG_HOME (or ~/.config).
    [[nodiscard]] result<std::filesystem::path> entry_path() const;
    // The text enable() writes.
    std::string entry_text() const;

private:
    std::string app_id_;
    std::string product_name_;
    std::filesystem::path executable_;
    std::vector<std::string> args_;
};

} // namespace quib::fw
