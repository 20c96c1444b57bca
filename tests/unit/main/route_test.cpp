/*
 * Tables the command lines from which a start route is taken, and those that give none.
 */
#include "main/startup.hpp"

#include <gtest/gtest.h>

namespace quib {
namespace {

struct RouteCase {
    std::vector<std::string> args;
    std::optional<std::string> route;
};

// The first argument starting with --route= settles the result even when its value is refused, so
// "room" hides the valid "/b" after it. A value needs one leading slash, not two. The program's
// own position is searched too.
TEST(RouteFromArgs, FirstRouteArgumentDecides) {
    const std::vector<RouteCase> cases = {
        {{"quib"}, std::nullopt},
        {{"quib", "--route=/room/abc"}, "/room/abc"},
        {{"quib", "--route=/a", "--route=/b"}, "/a"},
        {{"quib", "--route=room", "--route=/b"}, std::nullopt},
        {{"quib", "--route=//x"}, std::nullopt},
        {{"quib", "--route="}, std::nullopt},
        {{"quib", "--route=/"}, "/"},
        {{"quib", "--background", "--route=/x?y=%20z"}, "/x?y=%20z"},
        {{"--route=/program-path-counts"}, "/program-path-counts"},
        {{"quib", "--routes=/x"}, std::nullopt},
        {{"quib", "x--route=/x"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(route_from_args(c.args), c.route) << testing::PrintToString(c.args);
    }
}

} // namespace
} // namespace quib
