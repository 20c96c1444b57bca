#pragma once
// Files that must never be seen half-written are replaced atomically.
#include "common/result.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace quib {

// Writes the bytes to a temporary file beside path, flushes it to disk and renames it over path.
// Creates the parent directory when it is missing. The file gets the permission bits `mode`.
[[nodiscard]] result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                             unsigned mode = 0600);
// Reads a whole file.
[[nodiscard]] result<std::string> read_file(const std::filesystem::path& path);

} // namespace quib
