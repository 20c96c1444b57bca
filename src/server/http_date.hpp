#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace quib::server {

// The IMF-fixdate of RFC 9110 ("Sun, 06 Nov 1994 08:49:37 GMT"), written without the C locale, which
// the toolkit may have changed.
std::string format_http_date(std::chrono::system_clock::time_point when);

// The IMF-fixdate of now. It changes once a second, so each thread formats it once a second and
// answers in between get the same text; the view holds until the thread's next call.
std::string_view http_date_now();

} // namespace quib::server
