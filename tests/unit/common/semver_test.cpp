#include "common/semver.hpp"

#include <gtest/gtest.h>

namespace quib {
namespace {

SemVer v(std::string_view text) {
    auto parsed = SemVer::parse(text);
    if (!parsed)
        ADD_FAILURE() << text << ": " << parsed.error().message;
    return parsed ? *parsed : SemVer{};
}

TEST(SemVer, ParsesParts) {
    const SemVer s = v("0.1.28");
    EXPECT_EQ(s.major, 0u);
    EXPECT_EQ(s.minor, 1u);
    EXPECT_EQ(s.patch, 28u);
    EXPECT_TRUE(s.pre.empty());
    const SemVer full = v("1.2.3-rc.1+build.5-x");
    EXPECT_EQ(full.pre, "rc.1");
    EXPECT_EQ(full.build, "build.5-x");
    EXPECT_EQ(full.to_string(), "1.2.3-rc.1+build.5-x");
    EXPECT_EQ(v("18446744073709551615.0.0").major, 18446744073709551615ull);
}

TEST(SemVer, RejectsInvalidTexts) {
    for (std::string_view text : {"",
                                  "0",
                                  "0.1",
                                  "0.1.28.1",
                                  "v0.1.28",
                                  "0.1.x",
                                  "00.1.28",
                                  "0.01.28",
                                  "0.1.028",
                                  "0.1.28-",
                                  "0.1.28+",
                                  "0.1.28-a..b",
                                  "0.1.28-01",
                                  "0.1.28-a_b",
                                  "0.1.28+a..b",
                                  "0.1.28+a b",
                                  " 0.1.28",
                                  "0.1.28 ",
                                  "-1.0.0",
                                  "0.1.-28",
                                  "1.0.0-alpha+",
                                  "18446744073709551616.0.0",
                                  "1..0",
                                  "1.0.0-é"})
        EXPECT_FALSE(SemVer::parse(text)) << text;
    // Leading zeros are allowed in build metadata and in alphanumeric pre-release identifiers.
    for (std::string_view text : {"1.0.0+001", "1.0.0-0a", "1.0.0-0", "1.0.0-x-y-z.--"})
        EXPECT_TRUE(SemVer::parse(text)) << text;
}

// Each version is lower than the next, by semantic-version precedence.
TEST(SemVer, PrecedenceChain) {
    const std::vector<std::string_view> chain{
        "0.1.9",      "0.1.28",       "0.1.29",        "0.2.0",       "0.10.0",        "1.0.0-0",
        "1.0.0-9",    "1.0.0-10",     "1.0.0-A",       "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
        "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",  "1.0.0",         "2.0.0",
        "10.0.0",
    };
    for (std::size_t i = 0; i < chain.size(); ++i)
        for (std::size_t j = 0; j < chain.size(); ++j)
            EXPECT_EQ(v(chain[i]) <=> v(chain[j]), i <=> j) << chain[i] << " vs " << chain[j];
}

TEST(SemVer, BuildMetadataIsIgnored) {
    EXPECT_EQ(v("0.1.28"), v("0.1.28"));
    EXPECT_EQ(v("0.1.28+a"), v("0.1.28+b"));
    EXPECT_EQ(v("1.0.0-rc.1+x"), v("1.0.0-rc.1"));
    EXPECT_NE(v("1.0.0-rc.1"), v("1.0.0"));
}

} // namespace
} // namespace quib
