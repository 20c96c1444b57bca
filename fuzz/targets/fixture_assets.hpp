/*
 * Serves a fixed set of small files from an ordered map through the AssetProvider interface,
 * handing out views into the map's own strings, so the object must outlive what it returns.
 */
#pragma once
// A few built-in files held in memory, shaped like the web build's output.
#include "assets/asset_provider.hpp"

#include <map>
#include <string>

namespace quib::fuzz {

class FixtureAssets final : public AssetProvider {
public:
    // Paths match exactly, leading slash included: "/favicon.ico" is found, "favicon.ico" gives
    // nullopt.
    std::optional<std::string_view> get_asset(std::string_view path) const override {
        auto it = files_.find(path);
        if (it == files_.end())
            return std::nullopt;
        return std::string_view(it->second);
    }
    // Follows the map's key order, so "/assets/app.js" comes first although "/index.html" is
    // written first.
    std::vector<std::pair<std::string_view, std::string_view>> list_assets() const override {
        std::vector<std::pair<std::string_view, std::string_view>> out;
        for (const auto& [k, v] : files_)
            out.emplace_back(k, v);
        return out;
    }
    std::vector<std::string_view> page_script_hashes(std::string_view) const override { return {}; }

private:
    // The transparent std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, std::string, std::less<>> files_{
        {"/index.html", "<!doctype html><title>Quib</title>"},
        {"/tray.html", "<!doctype html><title>Tray</title>"},
        {"/assets/app.js", "console.log('app')"},
        {"/assets/style.css", "body{}"},
        {"/site.webmanifest", "{\"name\":\"Quib\"}"},
        {"/favicon.ico", "ICO"},
        {"/data/report.json", "{}"},
    };
};

} // namespace quib::fuzz
