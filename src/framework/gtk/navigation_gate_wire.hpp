#pragma once
// What the web process and the program say before a top-level document request leaves (included by
// both sides, so it holds no WebKit type): the web process writes one line "<page id> <address>\n"
// and reads one line back, "allow\n" or "refuse\n". Lines are at most `max_line` bytes.
#include <cstddef>
#include <string_view>

namespace quib::fw::gtk::navigation_gate {

constexpr std::string_view allow = "allow";
constexpr std::string_view refuse = "refuse";
// A refused request is sent on to this address, which no one serves: its load fails before anything
// leaves, and the page stays. (Cancelling the request instead would commit an empty document.)
constexpr std::string_view refused_address = "quib-refused:navigation";
constexpr std::size_t max_line = std::size_t{256} * 1024;
// The program waits this long at most for an answer; after it, the request goes and the response
// decision of the program takes over.
constexpr int answer_timeout_ms = 5000;

} // namespace quib::fw::gtk::navigation_gate
