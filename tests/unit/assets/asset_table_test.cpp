/*
 * Checks that an asset table finds the files it was built from and nothing else, from directory
 * scan to lookup. The AssetTableFromFixture tests scan a fixture tree, plan a hash layout from the
 * scan and a seed, materialise the plan in memory and query an AssetTable over it. The compiled
 * tables go through the same queries without those steps. The lookups rest on one rule: the hash
 * leads to a single slot, and the path stored there must equal the one asked for.
 */
#include "assets/builtin_assets.hpp"
#include "table_support.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace quib::generated {
extern const AssetTableData fixture_assets;
extern const AssetTableData empty_assets;
} // namespace quib::generated

namespace quib {
namespace {

using namespace std::literals;
using test::FixtureTree;
using test::materialise;

// The tree and its scan are made once for the suite, while the plan and table are rebuilt for each
// test and seed.
class AssetTableFromFixture : public ::testing::TestWithParam<std::uint64_t> {
protected:
    static void SetUpTestSuite() {
        tree_ = new FixtureTree();
        auto scanned = assetgen::scan_directory(tree_->root());
        ASSERT_TRUE(scanned) << scanned.error().message;
        scan_ = new assetgen::Scan(std::move(*scanned));
    }
    static void TearDownTestSuite() {
        delete scan_;
        delete tree_;
    }
    void SetUp() override {
        auto plan = assetgen::plan_table(*scan_, GetParam());
        ASSERT_TRUE(plan) << plan.error().message;
        plan_ = std::move(*plan);
        memory_ = materialise(plan_);
        table_ = std::make_unique<AssetTable>(memory_->data);
    }

    static FixtureTree* tree_;
    static assetgen::Scan* scan_;
    // Members are destroyed in reverse order, so table_ goes before the memory_ it was built over.
    assetgen::Plan plan_;
    std::unique_ptr<test::MemoryTable> memory_;
    std::unique_ptr<AssetTable> table_;
};
FixtureTree* AssetTableFromFixture::tree_ = nullptr;
assetgen::Scan* AssetTableFromFixture::scan_ = nullptr;

TEST_P(AssetTableFromFixture, EveryKeyLandsOnItsOwnEntry) {
    ASSERT_EQ(memory_->entries.size(), test::fixture_keys.size());
    // One pair for every three keys, rounded up: 7 keys would give (7 + 2) / 3 = 3 pairs.
    EXPECT_EQ(memory_->pairs.size(), (test::fixture_keys.size() + 2) / 3);
    for (const std::string& key : test::fixture_keys) {
        const AssetEntry* entry = table_->find(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->path, key);
        // substr(1) drops the leading slash; joining an absolute path would discard the tree's
        // root.
        EXPECT_EQ(entry->bytes, test::read_all(tree_->root() / key.substr(1))) << key;
    }
}

TEST_P(AssetTableFromFixture, ListsEntriesInTableOrder) {
    const auto listed = table_->list_assets();
    ASSERT_EQ(listed.size(), memory_->entries.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].first, memory_->entries[i].path);
        // Compares addresses, so find must return the very entry in that slot, not an equal one.
        EXPECT_EQ(table_->find(listed[i].first), &memory_->entries[i]);
    }
}

TEST_P(AssetTableFromFixture, AnswersNoneForPathsThatAreNotKeys) {
    // Near misses of a real key (case, slashes, a missing letter) stand beside names such as
    // source maps and compressed copies. The sv suffix keeps the trailing NUL in the view; without
    // it the view would be a real key.
    for (std::string_view path : std::initializer_list<std::string_view>{
             "index.html", "/INDEX.HTML", "/Index.html", "/", "", "/index.htm", "/index.html/",
             "/index.html\0"sv, "//index.html", "/assets/app.js.map", "/assets/style.css.gz",
             "/assets/style.css.br", "/assets/style.css.zst", "/linked.js", "/linked-dir/app.js",
             "/dangling.js", "/files/outside.txt", "/files/a%20b.txt"})
        EXPECT_FALSE(table_->get_asset(path)) << path;
}

// A path can reach a key's slot without being that key; only the byte comparison tells them apart.
TEST_P(AssetTableFromFixture, SameLengthPathOnAKeysSlotIsNotFound) {
    const std::string key = "/index.html";
    // Repeats the table's lookup by hand: g picks a displacement pair, and the displaced hash
    // modulo the entry count is the slot.
    const auto slot_of = [&](std::string_view path) {
        const phf::KeyHash h = phf::hash_key(plan_.hash_key, path);
        return phf::displace(h, memory_->pairs[h.g % memory_->pairs.size()]) % memory_->entries.size();
    };
    std::string probe = key;
    bool found = false;
    // Tries 26 * 26 = 676 spellings of the first two letters, so the length never changes. Both
    // loops test found, which leaves the first hit in probe.
    for (char a = 'a'; a <= 'z' && !found; ++a)
        for (char b = 'a'; b <= 'z' && !found; ++b) {
            probe[1] = a;
            probe[2] = b;
            found = probe != key && slot_of(probe) == slot_of(key);
        }
    // Without a colliding path the checks below would prove nothing, so the test fails here
    // instead.
    ASSERT_TRUE(found);
    EXPECT_EQ(probe.size(), key.size());
    EXPECT_FALSE(table_->get_asset(probe)) << probe;
    EXPECT_TRUE(table_->get_asset(key));
}

TEST_P(AssetTableFromFixture, EmptyScriptIsFoundWithZeroBytes) {
    for (std::string_view path : {"/assets/empty.js", "/assets/blank.js"}) {
        const auto bytes = table_->get_asset(path);
        // Presence is asserted apart from emptiness, because an empty file must not look like a
        // missing one.
        ASSERT_TRUE(bytes.has_value()) << path;
        EXPECT_TRUE(bytes->empty()) << path;
    }
}

// Runs each TEST_P above once per seed, so lookups cannot pass through one lucky layout.
INSTANTIATE_TEST_SUITE_P(Seeds, AssetTableFromFixture,
                         ::testing::Values(0u, 1u, 2u, 0x5eedu, 0xfffffffffffffffful));

TEST(AssetTablePlan, DifferentSeedsGiveDifferentHashKeys) {
    FixtureTree tree;
    auto scan = assetgen::scan_directory(tree.root());
    ASSERT_TRUE(scan);
    // A set drops duplicates, so four seeds leave four keys only if no two plans share a hash key.
    std::set<std::uint64_t> keys;
    for (std::uint64_t seed : {0u, 1u, 2u, 3u}) {
        auto plan = assetgen::plan_table(*scan, seed);
        ASSERT_TRUE(plan);
        keys.insert(plan->hash_key);
    }
    EXPECT_EQ(keys.size(), 4u);
}

TEST(AssetTablePlan, ScriptHashesAreSortedOnePerScript) {
    FixtureTree tree;
    auto scan = assetgen::scan_directory(tree.root());
    ASSERT_TRUE(scan);
    auto plan = assetgen::plan_table(*scan, 0);
    ASSERT_TRUE(plan);
    // After the common prefix, '4' sorts before 'M' in ASCII, which puts both empty scripts ahead
    // of the other one.
    const std::string empty = "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='";
    const std::string app = "'sha256-MwlQ4FlHmM+oGuJU/MPTirgiIim5w78JMwg2Aw46TeM='";
    // The two empty scripts share one value and both are listed.
    EXPECT_EQ(plan->script_hashes, (std::vector<std::string>{empty, empty, app}));

    const auto memory = materialise(*plan);
    const AssetTable table(memory->data);
    const std::vector<std::string_view> want{empty, empty, app};
    EXPECT_EQ(table.page_script_hashes("/index.html"), want);
    EXPECT_EQ(table.page_script_hashes("/no-such-page.html"), want);
}

TEST(AssetTablePlan, EmptyDirectoryMakesAnEmptyTable) {
    const auto dir = std::filesystem::temp_directory_path() / ("quib-empty-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto scan = assetgen::scan_directory(dir);
    // Removed before the scan is asserted, so a failed scan leaves no directory behind.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(scan);
    auto plan = assetgen::plan_table(*scan, 0);
    ASSERT_TRUE(plan);
    // With no pairs, a remainder by their count would divide by zero; the lookups below have to
    // answer none without it.
    EXPECT_TRUE(plan->pairs.empty());
    EXPECT_TRUE(plan->entries.empty());
    const auto memory = materialise(*plan);
    const AssetTable table(memory->data);
    EXPECT_FALSE(table.get_asset("/index.html"));
    EXPECT_FALSE(table.get_asset(""));
    EXPECT_TRUE(table.list_assets().empty());
}

TEST(AssetTablePlan, KeysThatCannotBeToldApartFail) {
    // Equal keys hash alike under every hash key and so share a slot; the search has to give up
    // with an error.
    const std::vector<std::string_view> keys{"/a", "/b", "/a"};
    EXPECT_FALSE(assetgen::find_layout(keys, 0));
}

TEST(AssetTablePlan, LargerKeySetsArePlaced) {
    // The size of the real web build, with names shaped like its generated ones.
    std::vector<std::string> names;
    // The step keeps the names distinct and equally long: the last number is 1000000 + 261 * 7919
    // = 3066859, still seven digits.
    for (int i = 0; i < 262; ++i)
        names.push_back("/assets/" + std::to_string(1000000 + i * 7919) + "x.js");
    // Taken once names is complete, since growing the vector could invalidate views made earlier.
    const std::vector<std::string_view> keys(names.begin(), names.end());
    auto layout = assetgen::find_layout(keys, 0);
    ASSERT_TRUE(layout) << layout.error().message;
    // (262 + 2) / 3 = 88.
    EXPECT_EQ(layout->pairs.size(), 88u);
    std::vector<bool> seen(keys.size());
    for (std::size_t slot = 0; slot < keys.size(); ++slot) {
        // order maps a slot to a key's index. Indexes below the key count with no repeats mean
        // that each key has exactly one slot.
        const std::size_t k = layout->order[slot];
        ASSERT_LT(k, keys.size());
        EXPECT_FALSE(seen[k]);
        seen[k] = true;
        const phf::KeyHash h = phf::hash_key(layout->hash_key, keys[k]);
        EXPECT_EQ(phf::displace(h, layout->pairs[h.g % layout->pairs.size()]) % keys.size(), slot);
    }
}

// The tables below were made by the build itself (quib_assetgen, assembler, compiler).
TEST(CompiledAssetTable, HoldsTheFixtureFilesByteForByte) {
    const AssetTable table(generated::fixture_assets);
    std::vector<std::string> listed;
    for (const auto& [path, bytes] : table.list_assets()) {
        listed.emplace_back(path);
        EXPECT_EQ(bytes, test::read_all(std::filesystem::path(QUIB_ASSET_FIXTURE_DIR) / path.substr(1)))
            << path;
        const auto found = table.get_asset(path);
        ASSERT_TRUE(found) << path;
        // Handed out in place: the same bytes, not a copy.
        EXPECT_EQ(found->data(), bytes.data()) << path;
    }
    // The listing follows slot order, so it is sorted before the comparison with the expected
    // keys.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, test::fixture_keys);
    EXPECT_EQ(generated::fixture_assets.script_hashes.size(), 3u);
    EXPECT_EQ(generated::fixture_assets.page_hashes.key, generated::fixture_assets.files.key);
    EXPECT_TRUE(generated::fixture_assets.page_hashes.entries.empty());
    EXPECT_TRUE(table.get_asset("/assets/empty.js").has_value());
    EXPECT_FALSE(table.get_asset("/INDEX.HTML"));
}

TEST(CompiledAssetTable, EmptyDirectoryCompilesToAnEmptyTable) {
    const AssetTable table(generated::empty_assets);
    EXPECT_TRUE(generated::empty_assets.files.pairs.empty());
    EXPECT_FALSE(table.get_asset("/index.html"));
    EXPECT_TRUE(table.list_assets().empty());
    EXPECT_TRUE(table.page_script_hashes("/index.html").empty());
}

TEST(EmptyAssets, HasNothing) {
    EmptyAssets empty;
    empty.setup_assets();
    EXPECT_FALSE(empty.get_asset("/index.html"));
    EXPECT_TRUE(empty.list_assets().empty());
    EXPECT_TRUE(empty.page_script_hashes("/index.html").empty());
}

} // namespace
} // namespace quib
