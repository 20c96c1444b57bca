/*
 * Checks that Channel::from_value refuses texts that are not the exact prefix followed by a plain
 * 32-bit number.
 */
#include "framework/invoke.hpp"

#include <gtest/gtest.h>

namespace quib {
namespace {

TEST(ChannelValue, AcceptsOnlyThePrefixAndANumber) {
    fw::Window detached(nullptr);
    // The prefix is case-sensitive, and no sign, letter or blank may stand beside the digits.
    // 4294967296 is 2^32, one more than 32 bits can hold.
    const char* refused[] = {"foo",
                             "__CHANNEL__:",
                             "__CHANNEL__:x1",
                             "__CHANNEL__:-1",
                             "__CHANNEL__:1 ",
                             "__CHANNEL__:4294967296",
                             "__channel__:1"};
    for (const char* value : refused) {
        auto channel = fw::Channel::from_value(detached, value);
        ASSERT_FALSE(channel.has_value()) << value;
        EXPECT_EQ(channel.error().message, std::string("invalid channel value `") + value +
                                               "`, expected a string in the `__CHANNEL__:ID` format");
    }
}

} // namespace
} // namespace quib
