#pragma once
// Reading the update manifest (its format: framework/updater.hpp) and the checks that bind a
// verified package to what the manifest offered.
#include "common/result.hpp"
#include "framework/updater.hpp"

#include <optional>
#include <string_view>

namespace quib::fw {

// The manifest's platform key of each install step.
inline constexpr std::string_view installer_platform = "linux-x86_64";
inline constexpr std::string_view appimage_platform = "linux-x86_64-appimage";

// The manifest's offer for the platform; fails on anything malformed, on a package address that is
// not https and on a platform the manifest does not list.
[[nodiscard]] result<Update> read_update_manifest(std::string_view body, std::string_view platform);

// The offer when its version is newer than the running one; none otherwise.
[[nodiscard]] result<std::optional<Update>> newer_update(Update offer, std::string_view current_version);

// Whether a verified trusted comment names the version, as the word "version:" + version.
bool trusted_comment_names_version(std::string_view comment, std::string_view version);

} // namespace quib::fw
