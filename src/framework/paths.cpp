/*
 * Works out the user's base directories from the environment on each call, accepting only absolute
 * paths and neither creating a directory nor checking that it exists.
 */
#include "framework/paths.hpp"

#include <cstdlib>

namespace quib::fw {
namespace {

// A relative value of the variable counts as unset. With XDG_DATA_HOME=data and HOME=/home/u the
// answer is /home/u/.local/share.
[[nodiscard]] result<std::filesystem::path> xdg(const char* variable, const char* fallback_under_home) {
    if (const char* v = std::getenv(variable); v && v[0] == '/')
        return std::filesystem::path(v);
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return fail(std::string("cannot resolve ") + variable + ": HOME is not set");
    return std::filesystem::path(home) / fallback_under_home;
}

} // namespace

[[nodiscard]] result<std::filesystem::path> user_data_dir() {
    return xdg("XDG_DATA_HOME", ".local/share");
}
[[nodiscard]] result<std::filesystem::path> user_config_dir() {
    return xdg("XDG_CONFIG_HOME", ".config");
}

// Has no fallback under HOME, so callers must handle the failure.
[[nodiscard]] result<std::filesystem::path> user_runtime_dir() {
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && v[0] == '/')
        return std::filesystem::path(v);
    return fail("XDG_RUNTIME_DIR is not set");
}

} // namespace quib::fw
