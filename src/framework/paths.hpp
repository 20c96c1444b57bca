#pragma once
// The user's XDG base directories.
#include "common/result.hpp"

#include <filesystem>

namespace quib::fw {

// $XDG_DATA_HOME, else ~/.local/share.
[[nodiscard]] result<std::filesystem::path> user_data_dir();
// $XDG_CONFIG_HOME, else ~/.config.
[[nodiscard]] result<std::filesystem::path> user_config_dir();
// $XDG_RUNTIME_DIR when it is an absolute path; else none.
[[nodiscard]] result<std::filesystem::path> user_runtime_dir();

} // namespace quib::fw
