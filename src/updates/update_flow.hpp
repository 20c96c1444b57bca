#pragma once
// When self-update runs: the `desktop_update` actions of the main page, one-off checks, and the
// periodic checks from a page's first connect until its window goes away. The updater plugin does
// the network, verification and install work; this flow moves the update state around each step.
#include "common/result.hpp"
#include "framework/app.hpp"
#include "framework/invoke.hpp"

#include <chrono>
#include <functional>
#include <optional>

namespace quib {

enum class UpdateAction { connect, check, install };

// The time limit of every updater request, the manifest's and the whole package download's.
inline constexpr std::chrono::milliseconds update_request_limit{20'000};
inline constexpr std::chrono::milliseconds first_update_check_delay{15'000};
inline constexpr std::chrono::milliseconds update_check_interval{3'600'000};

// Success answers the command with null.
using UpdateAnswer = std::function<void(result<void>)>;

// The body of `desktop_update` (its origin guard has passed). Calls `answer` once, when the action's
// work is done; nothing in it waits on the calling thread.
void desktop_update_flow(const fw::App& app, const fw::Window& window, UpdateAction action,
                         std::optional<fw::Channel> on_state, const UpdateAnswer& answer);

// Starts one update check as a task of its own and returns at once.
void spawn_update_check(const fw::App& app);

// The download percentage after `received` of `total` bytes: none without a total (or a total of 0).
std::optional<std::uint8_t> download_progress(std::uint64_t received, std::optional<std::uint64_t> total);

} // namespace quib
