#pragma once
// The program's end of the navigation gate (navigation_gate.cpp), apart from the windows whose
// handlers answer it.
#include "common/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quib::fw::gtk {

struct NavigationGate;

// Whether the window showing `page` may load `address` at top level.
using NavigationAnswer = std::function<bool(std::uint64_t page, const std::string& address)>;

struct NavigationGateLimits {
    // Web processes of the program; one connection each.
    std::size_t max_peers = 32;
    // Connections that have not yet shown the secret: the oldest goes when a newer one needs room.
    std::size_t max_unproven = 8;
    // A connection that has not shown the secret by then is dropped.
    unsigned handshake_timeout_ms = 1000;
    // Connections taken per turn of the main loop; after a turn that took any, the listener rests,
    // so that a flood of connections cannot keep the loop from its other work.
    std::size_t accept_batch = 16;
    unsigned accept_pause_ms = 20;
};

// Listens on a socket in a new owner-only directory under `parent` and answers on the main loop.
// Directories of earlier runs whose program has ended are removed first.
[[nodiscard]] result<std::shared_ptr<NavigationGate>>
open_navigation_gate(const std::filesystem::path& parent, NavigationAnswer answer,
                     NavigationGateLimits limits = {});
const std::filesystem::path& navigation_gate_directory(const NavigationGate& gate);
const std::filesystem::path& navigation_gate_socket(const NavigationGate& gate);
// What a peer shows first to be answered: a random text of this run, handed only to the program's
// own web processes.
const std::string& navigation_gate_secret(const NavigationGate& gate);
// The connections held now (proven or not).
std::size_t navigation_gate_peers(const NavigationGate& gate);

} // namespace quib::fw::gtk
