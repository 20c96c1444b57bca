#include "server/http_date.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <ctime>

namespace quib::server {

namespace {

// "Sun, 06 Nov 1994 08:49:37 GMT" and its terminating NUL.
constexpr std::size_t FIXDATE_SIZE = 30;

std::size_t format_into(char (&out)[FIXDATE_SIZE], std::time_t t) {
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    const int n = std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[tm.tm_wday % 7],
                                tm.tm_mday, MONTHS[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                                tm.tm_sec);
    return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof out - 1);
}

} // namespace

std::string format_http_date(std::chrono::system_clock::time_point when) {
    char out[FIXDATE_SIZE];
    return {out, format_into(out, std::chrono::system_clock::to_time_t(when))};
}

std::string_view http_date_now() {
    thread_local std::time_t second = -1;
    thread_local char text[FIXDATE_SIZE];
    thread_local std::size_t size = 0;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    if (now != second) {
        size = format_into(text, now);
        second = now;
    }
    return {text, size};
}

} // namespace quib::server
