/*
 * Checks the minisign parser and verifier against keys and signatures made by the minisign tool.
 * Two key pairs are created once for the suite: `ours` is the trusted one, and `other` serves as a
 * stranger or as a second trusted key. Signatures are verified unchanged first, then with one part
 * altered at a time, so each refusal can be traced to a single cause.
 */
#include "framework/shared/minisign.hpp"
#include "quib/build_config.hpp"
#include "support/minisign_tool.hpp"

#include <gtest/gtest.h>

namespace quib::fw {
namespace {

class MinisignTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ours = new test::MinisignKeyPair();
        other = new test::MinisignKeyPair();
    }
    static void TearDownTestSuite() {
        delete ours;
        delete other;
    }
    // Trusts `ours` alone, so a signature made by `other` counts as one from an unknown key.
    std::vector<MinisignKey> trusted() {
        auto key = parse_minisign_key(ours->public_key_text());
        EXPECT_TRUE(key.has_value());
        return {*key};
    }
    static test::MinisignKeyPair* ours;
    static test::MinisignKeyPair* other;
};
test::MinisignKeyPair* MinisignTest::ours = nullptr;
test::MinisignKeyPair* MinisignTest::other = nullptr;

const std::string package = "#!/bin/sh\necho installing\n";

TEST_F(MinisignTest, KeysOfTheToolAndOfTheBuildSettingParse) {
    ASSERT_TRUE(ours->ok());
    auto from_file = parse_minisign_key(ours->public_key_text());
    auto from_setting = decode_minisign_key_setting(ours->public_key_setting());
    ASSERT_TRUE(from_file && from_setting);
    EXPECT_EQ(from_file->key, from_setting->key);
    EXPECT_EQ(from_file->id, from_setting->id);
    // The key that the build carries is a well-formed public key.
    EXPECT_TRUE(decode_minisign_key_setting(build::updater_pubkey).has_value());
    for (const char* bad : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK"})
        EXPECT_FALSE(decode_minisign_key_setting(bad).has_value()) << bad;
}

TEST_F(MinisignTest, HashedAndLegacySignaturesVerifyAndGiveTheTrustedComment) {
    for (bool legacy : {false, true}) {
        auto sig = ours->sign(package, "timestamp:1 version:0.1.29", legacy);
        ASSERT_FALSE(sig.empty());
        // The result is the text behind the "trusted comment: " prefix, which callers can rely on
        // because the global signature covers it.
        auto comment = verify_minisign(trusted(), sig, package);
        ASSERT_TRUE(comment.has_value()) << (legacy ? "legacy: " : "hashed: ") << comment.error().message;
        EXPECT_EQ(*comment, "timestamp:1 version:0.1.29");
    }
}

TEST_F(MinisignTest, EverythingElseIsRefused) {
    const auto good = ours->sign(package, "version:0.1.29");
    std::string flipped = package;
    // Changes the 'b' of "/bin" (0x62) into 'c' (0x63), a single bit.
    flipped[3] ^= 0x01;
    auto lines_of = [](const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            auto nl = text.find('\n', start);
            // Without a final newline nl is npos and the count becomes huge; substr then cuts it
            // at the end of the text. A final newline does not add an empty line.
            lines.push_back(text.substr(start, nl - start));
            start = nl == std::string::npos ? text.size() : nl + 1;
        }
        return lines;
    };
    auto lines = lines_of(good);
    // In order: untrusted comment, signature, trusted comment, global signature. The indexes used
    // below rely on all four being there.
    ASSERT_EQ(lines.size(), 4u);
    auto join = [](const std::vector<std::string>& l) {
        std::string out;
        for (const auto& x : l)
            out += x + "\n";
        return out;
    };
    auto with_line = [&](std::size_t i, std::string text) {
        auto copy = lines;
        copy[i] = std::move(text);
        return join(copy);
    };
    // The signature line with its algorithm bytes turned into something unknown ("Ex").
    auto unknown_algorithm = lines[1];
    // The second base64 character holds the low two bits of the first byte and the high four of
    // the second. 'X' is 010111, so 'E' stays intact and only the second algorithm byte changes.
    unknown_algorithm[1] = 'X';

    struct Case {
        const char* what;
        std::string signature;
        std::string data;
    };
    // In the swapped-comment case the package signature still matches; only the global signature,
    // made over signature and comment together, gives it away. The damaged one borrows that line
    // from the other key.
    const Case cases[] = {
        {"one flipped byte", good, flipped},
        {"another key", other->sign(package, "version:0.1.29"), package},
        {"a swapped trusted comment", with_line(2, "trusted comment: version:9.9.9"), package},
        {"a damaged global signature", with_line(3, lines_of(other->sign(package, "version:0.1.29"))[3]),
         package},
        {"an unknown algorithm", with_line(1, unknown_algorithm), package},
        {"three lines", lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n", package},
        {"no untrusted comment", with_line(0, "comment: x"), package},
        {"nothing", "", package},
        {"the data empty", good, ""},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(verify_minisign(trusted(), c.signature, c.data).has_value()) << c.what;
    // An empty key list must refuse everything, even a signature that is good in itself.
    EXPECT_FALSE(verify_minisign({}, good, package).has_value()) << "no trusted key";
}

TEST_F(MinisignTest, AnySecondTrustedKeyIsFoundByItsId) {
    auto keys = trusted();
    // The signer of the first signature below is second in the list, so a verifier that looked
    // only at the first key would fail here.
    keys.push_back(*parse_minisign_key(other->public_key_text()));
    EXPECT_TRUE(verify_minisign(keys, other->sign(package, "c"), package).has_value());
    EXPECT_TRUE(verify_minisign(keys, ours->sign(package, "c"), package).has_value());
}

} // namespace
} // namespace quib::fw
