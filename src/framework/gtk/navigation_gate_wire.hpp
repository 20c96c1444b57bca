#pragma once
// What the web process and the program say before a top-level document request leaves (included by
// both sides, so it holds no WebKit type). The program hands each web process, as the extension's
// initialisation data of type `init_data_type`, the gate's socket path and this run's secret. The
// web process's first line on a connection is the secret; then, per question, it writes one line
// "<page id> <address>\n" and reads one line back, "allow\n" or "refuse\n". Lines are at most
// `max_line` bytes.
#include <cstddef>
#include <string_view>

namespace quib::fw::gtk::navigation_gate {

constexpr std::string_view init_data_type = "(ss)";
constexpr std::string_view allow = "allow";
constexpr std::string_view refuse = "refuse";
// A refused request is sent on to this address, which no one serves: its load fails before anything
// leaves, and the page stays. (Cancelling the request instead would commit an empty document.)
constexpr std::string_view refused_address = "quib-refused:navigation";
// An address too long for a question is refused without asking.
constexpr std::size_t max_line = std::size_t{256} * 1024;
// Page scripts wait while the web process asks, so both waits are bounded: a gate that cannot be
// reached or does not answer in time lets the request go, and the program's response decision takes
// over. An answer takes a millisecond or two; but the main loop that gives it can itself be held by
// WebKit for about half a second (waiting on a web process, this one included), and an answer
// missed then would let a refused request leave.
constexpr int connect_timeout_ms = 50;
constexpr int answer_timeout_ms = 1000;

} // namespace quib::fw::gtk::navigation_gate
