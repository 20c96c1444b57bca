/*
 * Breaks a clock reading down into UTC calendar fields and prints them with English names from
 * fixed tables.
 */
#include "server/http_date.hpp"

#include <cstdio>
#include <ctime>

namespace quib::server {

std::string format_http_date(std::chrono::system_clock::time_point when) {
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char out[32];
    // tm_mon counts from 0 and tm_year from 1900: 10 and 94 give "Nov 1994". The text takes 29
    // characters.
    std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[tm.tm_wday % 7], tm.tm_mday,
                  MONTHS[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return out;
}

} // namespace quib::server
