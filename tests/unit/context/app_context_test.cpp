/*
 * Checks what build_app_context assembles (identity, updater settings, capabilities, default icon)
 * and how the asset provider inside it changes hands. Most tests build a fresh context over
 * EmptyAssets and compare its fields with fixed values, so a new version, capability or icon has
 * to be entered here too. The hand-over test differs: take_embedded_assets moves the provider out
 * of a context into a cell shared by the whole process, which embedded_assets reads, so its steps
 * depend on their order.
 */
#include "assets/asset_table.hpp"
#include "context/app_context.hpp"
#include "quib/build_config.hpp"

#include <gtest/gtest.h>

namespace quib {
namespace {

// Records what happens to the provider it is handed to, so the test can follow it.
class MarkedAssets final : public AssetProvider {
public:
    // Answers a single path with a text of its own, which is how the test recognises this provider
    // behind embedded_assets(). The view points at a string literal, so it stays valid wherever
    // the provider moves.
    std::optional<std::string_view> get_asset(std::string_view path) const override {
        if (path == "/index.html")
            return std::string_view("marked");
        return std::nullopt;
    }
    std::vector<std::pair<std::string_view, std::string_view>> list_assets() const override { return {}; }
    std::vector<std::string_view> page_script_hashes(std::string_view) const override { return {}; }
};

TEST(AppContext, IdentityAndConfiguration) {
    const AppContext c = build_app_context(std::make_unique<EmptyAssets>());
    EXPECT_EQ(c.identity.product_name, "Quib");
    EXPECT_EQ(c.identity.version_text, "0.1.28");
    EXPECT_EQ(c.identity.version.to_string(), "0.1.28");
    EXPECT_EQ(c.identity.package_name, "quib-desktop");
    EXPECT_TRUE(c.identity.authors.empty());
    EXPECT_TRUE(c.identity.description.empty());
    EXPECT_EQ(c.app_id, build::app_id);
    EXPECT_TRUE(c.app_id.ends_with(".desktop"));
    EXPECT_EQ(c.capabilities,
              (std::vector<std::string>{"desktop", "launchers", "windows-title-bar", "updates", "tray"}));
}

TEST(AppContext, VersionComparesSemantically) {
    // Binding the reference to a member of the returned temporary keeps the whole context alive
    // until the end of the test.
    const SemVer& version = build_app_context(std::make_unique<EmptyAssets>()).identity.version;
    EXPECT_LT(version, *SemVer::parse("0.1.29"));
    EXPECT_LT(version, *SemVer::parse("0.2.0"));
    EXPECT_GT(version, *SemVer::parse("0.1.28-rc.1"));
    EXPECT_EQ(version, *SemVer::parse("0.1.28"));
}

TEST(AppContext, UpdaterSettingsInFixedOrder) {
    const AppContext c = build_app_context(std::make_unique<EmptyAssets>());
    // The dumped text is compared, not the parsed values, so key order and the lack of spaces
    // count as well.
    EXPECT_EQ(c.updater_settings.dump(), "{\"endpoints\":[\"https://" + std::string(build::asset_host) +
                                             "/desktop/latest.json\"],\"pubkey\":\"" +
                                             std::string(build::updater_pubkey) +
                                             "\",\"windows\":{\"installMode\":\"passive\"}}");
}

// The key must be a minisign public-key file, or no update could ever be verified.
TEST(AppContext, UpdaterKeyIsAMinisignPublicKeyFile) {
    const std::string key = build_app_context(std::make_unique<EmptyAssets>()).updater_settings["pubkey"];
    // 152 follows from the file's layout: 39 characters of comment, 16 of key id, a newline, 56 of
    // key line and a newline make 113 bytes, and base64 turns 113 bytes into 38 groups of 4.
    ASSERT_EQ(key.size(), 152u);
    auto decode = [](std::string_view b64) {
        static constexpr std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        std::uint32_t acc = 0;
        int bits = 0;
        // Each character adds 6 bits, and a byte leaves as soon as 8 are waiting. The waiting
        // count runs 6, 12 to 4, 10 to 2, 8 to 0, so four characters give three bytes. Bits
        // shifted out at the top of acc have already been written.
        for (char ch : b64) {
            if (ch == '=')
                break;
            acc = (acc << 6) | static_cast<std::uint32_t>(alphabet.find(ch));
            if ((bits += 6) >= 8)
                out += static_cast<char>((acc >> (bits -= 8)) & 0xff);
        }
        return out;
    };
    const std::string file = decode(key);
    const std::string comment = "untrusted comment: minisign public key ";
    ASSERT_EQ(file.rfind(comment, 0), 0u) << file;
    const std::size_t newline = file.find('\n');
    ASSERT_NE(newline, std::string::npos);
    const std::string key_id = file.substr(comment.size(), newline - comment.size());
    const std::string key_line = file.substr(newline + 1);
    ASSERT_EQ(key_line.back(), '\n');
    const std::string raw = decode(key_line.substr(0, key_line.size() - 1));
    ASSERT_EQ(raw.size(), 42u);
    EXPECT_EQ(raw.substr(0, 2), "Ed");
    // The comment names the key id as the key line's 8 id bytes read as a little-endian number.
    std::uint64_t id = 0;
    // Goes from raw[9] down to raw[2], so the last id byte ends up highest. The cast to unsigned
    // char keeps bytes of 0x80 and above from being sign-extended into the rest of the number.
    for (int i = 7; i >= 0; --i)
        id = (id << 8) | static_cast<unsigned char>(raw[2 + i]);
    // Sixteen hex digits and the terminating null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(id));
    EXPECT_EQ(key_id, hex);
}

TEST(AppContext, DefaultIconIsDecoded) {
    const AppContext c = build_app_context(std::make_unique<EmptyAssets>());
    ASSERT_TRUE(c.default_icon);
    EXPECT_EQ(c.default_icon->width, 256u);
    EXPECT_EQ(c.default_icon->height, 256u);
    ASSERT_EQ(c.default_icon->rgba.size(), 256u * 256u * 4u);
    // Transparent corner, theme-coloured body.
    EXPECT_EQ(c.default_icon->rgba[3], 0);
    // Row 128, column 30, four bytes per pixel: (32768 + 30) * 4 = 131192.
    const std::size_t body = (128 * 256 + 30) * 4;
    EXPECT_EQ(c.default_icon->rgba[body + 0], 0x12);
    EXPECT_EQ(c.default_icon->rgba[body + 1], 0x0b);
    EXPECT_EQ(c.default_icon->rgba[body + 2], 0x1e);
    EXPECT_EQ(c.default_icon->rgba[body + 3], 0xff);
}

TEST(AppContext, UndecodableImageFails) {
    // The last input is the 8-byte PNG signature and the start of an IHDR chunk, cut off before
    // its data. Its length of 16 is given because a plain literal would end at the first null
    // byte.
    for (std::string_view bytes : {std::string_view(""), std::string_view("not a png"),
                                   std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)})
        EXPECT_FALSE(decode_png(bytes));
}

TEST(AppContext, BuiltinTableServesTheWebBuild) {
    const auto table = builtin_asset_table();
    ASSERT_TRUE(table);
    // Lookup is by the exact path: the leading slash is required, and "/" does not stand for the
    // index page.
    EXPECT_TRUE(table->get_asset("/index.html"));
    EXPECT_FALSE(table->get_asset("index.html"));
    EXPECT_FALSE(table->get_asset("/"));
}

// One process, one cell: the cases run in order in a single test.
TEST(EmbeddedAssets, HandedOverAtMostOnce) {
    EXPECT_EQ(embedded_assets(), nullptr);

    AppContext first = build_app_context(std::make_unique<MarkedAssets>());
    // Remembered before the hand-over, since the context holds a different provider afterwards.
    const AssetProvider* marked = first.assets.get();
    take_embedded_assets(first);
    ASSERT_EQ(embedded_assets(), marked);
    EXPECT_EQ(embedded_assets()->get_asset("/index.html"), "marked");
    // The framework is left with a provider that finds nothing.
    ASSERT_NE(first.assets, nullptr);
    EXPECT_FALSE(first.assets->get_asset("/index.html"));

    // A second hand-over neither replaces the cell nor takes the other context's files.
    AppContext second = build_app_context(builtin_asset_table());
    const AssetProvider* kept = second.assets.get();
    take_embedded_assets(second);
    EXPECT_EQ(embedded_assets(), marked);
    EXPECT_EQ(second.assets.get(), kept);
    // The first context now holds the provider that finds nothing; handing that over must not
    // displace the marked one.
    take_embedded_assets(first);
    EXPECT_EQ(embedded_assets(), marked);
}

} // namespace
} // namespace quib
