// The Date of answers: formatted once a second, yet always the text of the current second.
#include "server/http_date.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace quib::server {
namespace {

using std::chrono::system_clock;

// The text must be that of the second before or after it was taken: a second may turn in between.
void expect_current(const char* when) {
    const auto before = format_http_date(system_clock::now());
    const std::string now(http_date_now());
    const auto after = format_http_date(system_clock::now());
    EXPECT_TRUE(now == before || now == after)
        << when << ": " << now << " between " << before << " and " << after;
}

TEST(HttpDateNow, IsTheFixdateOfTheCurrentSecondAcrossASecondsTurn) {
    expect_current("first");
    const std::string first(http_date_now());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (format_http_date(system_clock::now()) == first && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(format_http_date(system_clock::now()), first) << "the clock did not move";
    expect_current("a second later");
}

} // namespace
} // namespace quib::server
