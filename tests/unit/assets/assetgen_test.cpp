/*
 * Checks the asset generator from two sides. Direct calls cover the scan, the name filter, the
 * depfile, the script hashes and the emitted sources, while run_generator starts the built program
 * and looks only at its exit status.
 */
#include "table_support.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace quib {
namespace {

TEST(AssetScan, SkipsLinksSourceMapsAndCompressedCopies) {
    test::FixtureTree tree;
    auto scan = assetgen::scan_directory(tree.root());
    ASSERT_TRUE(scan) << scan.error().message;
    std::vector<std::string> keys;
    for (const auto& file : scan->files)
        keys.push_back(file.key);
    EXPECT_EQ(keys, test::fixture_keys);
    for (const auto& dir : scan->directories)
        EXPECT_NE(dir.filename(), "linked-dir");
}

TEST(AssetScan, LeavesOutByName) {
    struct Case {
        const char* name;
        bool left_out;
    };
    // The suffix must match exactly and in lower case: .map alone is left out, while map, app.gzip
    // and app.js.MAP stay.
    for (const Case& c : {Case{"app.js.map", true}, Case{"app.js.gz", true}, Case{"app.js.br", true},
                          Case{"app.js.zst", true}, Case{".map", true}, Case{"app.js", false},
                          Case{"map", false}, Case{"sitemap.xml", false}, Case{"app.gzip", false},
                          Case{"app.js.MAP", false}, Case{"style.zstd", false}})
        EXPECT_EQ(assetgen::is_left_out(c.name), c.left_out) << c.name;
}

TEST(AssetScan, MissingDirectoryFails) {
    auto scan = assetgen::scan_directory("/nonexistent/quib/dist");
    ASSERT_FALSE(scan);
    EXPECT_NE(scan.error().message.find("/nonexistent/quib/dist"), std::string::npos);
}

TEST(AssetScan, DepfileNamesEveryFileAndDirectoryEscaped) {
    test::FixtureTree tree;
    auto scan = assetgen::scan_directory(tree.root());
    ASSERT_TRUE(scan);
    const std::string d = assetgen::depfile("/out/table.cpp", *scan);
    EXPECT_EQ(d.rfind("/out/table.cpp:", 0), 0u);
    // Spaces separate names in a depfile, so one inside a name needs a backslash before it.
    EXPECT_NE(d.find("files/a\\ b.txt"), std::string::npos);
    // The space after the path shows that the directory is listed itself, not just as the start of
    // a file's path.
    EXPECT_NE(d.find((tree.root() / "assets" / "img" / "deep").string() + " "), std::string::npos);
    EXPECT_EQ(d.find("app.js.map"), std::string::npos);
}

TEST(AssetScriptHash, KnownDigests) {
    EXPECT_EQ(assetgen::script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(assetgen::script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // A SHA-256 digest of 32 bytes takes 44 base64 characters; "sha256-" adds 7 and the quotes 2,
    // which makes 53.
    EXPECT_EQ(assetgen::script_hash("").size(), 53u);
}

TEST(AssetEmit, EscapesPathsAndRejectsBadNames) {
    assetgen::Plan plan;
    plan.hash_key = 1;
    plan.pairs = {{0, 0}};
    plan.entries = {{"/we\"ird\\?\n\x01name9", "/tmp/we\"ird", 3}};
    auto sources = assetgen::emit_sources(plan, "t");
    ASSERT_TRUE(sources);
    // An octal escape ends after three digits, so the next character cannot join it as it could
    // after \x. The 16 counts the path's own characters, not those of the escaped text.
    EXPECT_NE(sources->cpp.find("std::string_view(\"/we\\042ird\\134\\077\\012\\001name9\", 16)"),
              std::string::npos)
        << sources->cpp;
    EXPECT_NE(sources->assembly.find(".incbin \"/tmp/we\\042ird\", 0, 3"), std::string::npos);
    for (const char* bad : {"", "9lives", "a-b", "a b"})
        EXPECT_FALSE(assetgen::emit_sources(plan, bad)) << bad;
}

int run_generator(const std::string& args) {
    const int status = std::system((std::string(QUIB_ASSETGEN_PATH) + " " + args + " 2>/dev/null").c_str());
    // std::system returns a wait status; -1 marks a child that did not exit normally and cannot
    // equal a real exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AssetGeneratorProgram, ExitStatusTellsUsageFromFailure) {
    EXPECT_EQ(run_generator(""), 2);
    EXPECT_EQ(run_generator("--dir /x --name n --cpp /tmp/x.cpp"), 2);
    EXPECT_EQ(run_generator("--dir /nonexistent/quib --name n --cpp /tmp/quib-x.cpp --asm /tmp/quib-x.s"), 1);
    // A seed with a trailing letter counts as a failure, 1, not as wrong usage, 2.
    EXPECT_EQ(run_generator("--dir . --name n --cpp /tmp/quib-x.cpp --asm /tmp/quib-x.s --seed 12z"), 1);
}

} // namespace
} // namespace quib
