#pragma once
// Whether this program runs from an AppImage, and which file that is. The AppImage runtime names
// the image file (APPIMAGE) and its mount point (APPDIR), but those variables are inherited by
// everything started below an AppImage'd program, a terminal say, and anyone may set them; the
// file they name is replaced by an update, so they are believed only when /proc agrees.
#include <filesystem>
#include <optional>
#include <string_view>

namespace quib::fw {

// The image file when all of these hold, else none:
// - this program's own executable lies inside `appdir`, and `appdir` is the mount point of a FUSE
//   file system (the mounted image);
// - `appimage` is a regular file, and the image's file-system server, the process holding
//   /dev/fuse that is nearest to this one (this process, an ancestor, or a child of either),
//   runs that very file.
// `proc` is where the process file system is mounted.
std::optional<std::filesystem::path> running_appimage(std::string_view appimage, std::string_view appdir,
                                                      const std::filesystem::path& proc = "/proc");

} // namespace quib::fw
