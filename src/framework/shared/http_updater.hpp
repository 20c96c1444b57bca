#pragma once
// The updater over HTTPS: the manifest and the package come through https_get on a blocking
// thread; the package is held in memory until its signature and its version binding are verified,
// and only then handed to the install step.
#include "common/result.hpp"
#include "framework/shared/install_step.hpp"
#include "framework/updater.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace quib::fw {

inline constexpr std::size_t max_manifest_bytes = std::size_t{64} * 1024;
inline constexpr std::size_t max_package_bytes = std::size_t{512} * 1024 * 1024;

struct HttpUpdaterHooks {
    // Runs work on a thread that may block.
    std::function<void(std::function<void()>)> run_blocking;
    // Ends this process with 0 once an installer has started.
    std::function<void()> end_program;
    // Starts the replaced program in place of this process, or calls its argument.
    std::function<void(Updater::RestartFailed)> restart;
};

// Fails when the options give no https manifest address or no valid public key.
[[nodiscard]] result<std::shared_ptr<Updater>> make_http_updater(const UpdaterOptions& options,
                                                                 std::chrono::milliseconds limit,
                                                                 std::unique_ptr<InstallStep> step,
                                                                 HttpUpdaterHooks hooks);

} // namespace quib::fw
