/*
 * Serves a fixed set of files from a map in memory through the AssetProvider interface, so tests
 * need no files on disk. web_fixture fills the table, and lookups and listings hand out views into
 * the map's strings. Those views are valid only while the FixtureAssets object lives.
 */
#pragma once
#include "assets/asset_provider.hpp"

#include <map>
#include <string>

namespace quib::server::test {

// A small table of built-in files held in memory.
class FixtureAssets final : public AssetProvider {
public:
    FixtureAssets() = default;
    explicit FixtureAssets(std::map<std::string, std::string> files) : files_(std::move(files)) {}

    // The path must match a key exactly, including case: "/LOGO.PNG" is found and "/logo.png" is
    // not.
    std::optional<std::string_view> get_asset(std::string_view path) const override {
        auto it = files_.find(std::string(path));
        if (it == files_.end())
            return std::nullopt;
        return std::string_view(it->second);
    }
    // Entries come out sorted by path, because the map keeps its keys in order.
    std::vector<std::pair<std::string_view, std::string_view>> list_assets() const override {
        std::vector<std::pair<std::string_view, std::string_view>> out;
        for (const auto& [k, v] : files_)
            out.emplace_back(k, v);
        return out;
    }
    std::vector<std::string_view> page_script_hashes(std::string_view) const override { return {}; }

private:
    std::map<std::string, std::string> files_;
};

inline FixtureAssets web_fixture() {
    return FixtureAssets({
        {"/index.html", "<!doctype html><title>Quib</title>"},
        {"/assets/app.js", "console.log('app')"},
        {"/assets/style.css", "body{}"},
        {"/site.webmanifest", "{\"name\":\"Quib\"}"},
        {"/_nuvas-manifest.json", "{\"routes\":{}}"},
        {"/LOGO.PNG", "PNGBYTES"},
        {"/favicon.ico", "ICO"},
        {"/notes.unknownext", "??"},
        {"/data/report.json", "{}"},
        {"/fonts/a.woff2", "W2"},
    });
}

} // namespace quib::server::test
