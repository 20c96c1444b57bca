#pragma once
// Test helpers: a fixture tree in a temporary directory, and a table held in memory that is laid out
// by the generator's own planning code, as the build lays out the real one.
#include "assetgen/assetgen.hpp"
#include "assets/asset_table.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace quib::test {

inline std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A copy of the committed fixture plus the symbolic links that git should not have to carry.
class FixtureTree {
public:
    FixtureTree() {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "quib-assets-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed";
        root_ = fs::path(pattern) / "dist";
        fs::copy(QUIB_ASSET_FIXTURE_DIR, root_, fs::copy_options::recursive);
        fs::create_symlink("assets/app.js", root_ / "linked.js");
        fs::create_directory_symlink("assets", root_ / "linked-dir");
        fs::create_symlink("nowhere.js", root_ / "dangling.js");
        // A link leading out of the tree must not bring the outside file in.
        std::ofstream(root_.parent_path() / "outside.txt") << "outside";
        fs::create_symlink(root_.parent_path() / "outside.txt", root_ / "files" / "outside.txt");
    }
    ~FixtureTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_.parent_path(), ec);
    }
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

// The keys the fixture must yield: everything but the source map, the compressed copies and links.
inline const std::vector<std::string> fixture_keys = {
    "/.well-known/assetlinks.json",
    "/assets/app.js",
    "/assets/blank.js",
    "/assets/empty.js",
    "/assets/img/deep/pixel.png",
    "/assets/style.css",
    "/files/a b.txt",
    "/index.html",
    "/tray.html",
};

struct MemoryTable {
    std::vector<std::string> paths;
    std::vector<std::string> bytes;
    std::vector<std::string> hash_texts;
    std::vector<AssetEntry> entries;
    std::vector<phf::Displacement> pairs;
    std::vector<CspHash> hashes;
    AssetTableData data;
};

inline std::unique_ptr<MemoryTable> materialise(const assetgen::Plan& plan) {
    auto t = std::make_unique<MemoryTable>();
    for (const auto& entry : plan.entries) {
        t->paths.push_back(entry.key);
        t->bytes.push_back(read_all(entry.file));
    }
    t->hash_texts = plan.script_hashes;
    for (std::size_t i = 0; i < t->paths.size(); ++i)
        t->entries.push_back({t->paths[i], t->bytes[i]});
    for (const auto& text : t->hash_texts)
        t->hashes.push_back({CspHashKind::script, text});
    t->pairs = plan.pairs;
    t->data = AssetTableData{{plan.hash_key, t->pairs, t->entries}, t->hashes, {plan.hash_key, {}, {}}};
    return t;
}

} // namespace quib::test
