#include "framework/shared/update_manifest.hpp"

#include <gtest/gtest.h>

namespace quib::fw {
namespace {

std::string manifest(const std::string& version, const std::string& notes, const std::string& url,
                     const std::string& platform = "linux-x86_64") {
    return R"({"version":)" + version + R"(,"notes":)" + notes + R"(,"platforms":{")" + platform +
           R"(":{"url":)" + url + R"(,"signature":"sig\ntext"}}})";
}

TEST(UpdateManifest, ReadsTheOfferForThePlatform) {
    auto offer = read_update_manifest(
        manifest(R"("0.1.29")", R"("Faster start")", R"("https://h.test/q.run")"), installer_platform);
    ASSERT_TRUE(offer.has_value()) << offer.error().message;
    EXPECT_EQ(offer->version, "0.1.29");
    EXPECT_EQ(offer->notes, "Faster start");
    EXPECT_EQ(offer->url, "https://h.test/q.run");
    EXPECT_EQ(offer->signature, "sig\ntext");

    auto no_notes =
        read_update_manifest(manifest(R"("1.0.0")", "null", R"("https://h.test/a")"), installer_platform);
    ASSERT_TRUE(no_notes.has_value());
    EXPECT_FALSE(no_notes->notes);
}

TEST(UpdateManifest, RefusesWhatIsMalformedOrUnsafe) {
    const std::string https = R"("https://h.test/q.run")";
    struct Case {
        const char* what;
        std::string body;
    };
    const Case cases[] = {
        {"not JSON", "{"},
        {"an array", "[]"},
        {"no version", R"({"platforms":{}})"},
        {"a version that is no version", manifest(R"("latest")", "null", https)},
        {"a version that is a number", manifest("29", "null", https)},
        {"notes that are no text", manifest(R"("0.1.29")", "5", https)},
        {"a plain http address", manifest(R"("0.1.29")", "null", R"("http://h.test/q.run")")},
        {"a file address", manifest(R"("0.1.29")", "null", R"("file:///tmp/q.run")")},
        {"a relative address", manifest(R"("0.1.29")", "null", R"("/q.run")")},
        {"another platform only", manifest(R"("0.1.29")", "null", https, "windows-x86_64")},
        {"no signature", R"({"version":"0.1.29","platforms":{"linux-x86_64":{"url":"https://h.test/q"}}})"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(read_update_manifest(c.body, installer_platform).has_value()) << c.what;
}

TEST(UpdateManifest, OnlyNewerVersionsAreOffered) {
    struct Case {
        const char* offered;
        bool newer;
    };
    for (const auto& c : {Case{"0.1.29", true}, Case{"0.2.0", true}, Case{"0.1.28", false},
                          Case{"0.1.27", false}, Case{"0.1.28-rc.1", false}, Case{"0.1.28+build.2", false}}) {
        auto got = newer_update(Update{c.offered, std::nullopt, "https://h.test/q", "s"}, "0.1.28");
        ASSERT_TRUE(got.has_value()) << c.offered;
        EXPECT_EQ(got->has_value(), c.newer) << c.offered;
    }
}

TEST(UpdateManifest, TrustedCommentMustNameTheVersionAsAWord) {
    EXPECT_TRUE(trusted_comment_names_version("timestamp:17 version:0.1.29 file:q.run", "0.1.29"));
    EXPECT_TRUE(trusted_comment_names_version("version:0.1.29", "0.1.29"));
    EXPECT_TRUE(trusted_comment_names_version("a\tversion:0.1.29", "0.1.29"));
    for (const char* comment : {"timestamp:17 file:q.run", "version:0.1.290", "version:0.1.2",
                                "xversion:0.1.29", "version: 0.1.29", ""})
        EXPECT_FALSE(trusted_comment_names_version(comment, "0.1.29")) << comment;
}

} // namespace
} // namespace quib::fw
