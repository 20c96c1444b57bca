#pragma once
#include <chrono>
#include <string>

namespace quib::server {

// The IMF-fixdate of RFC 9110 ("Sun, 06 Nov 1994 08:49:37 GMT"), written without the C locale, which
// the toolkit may have changed.
std::string format_http_date(std::chrono::system_clock::time_point when);

} // namespace quib::server
