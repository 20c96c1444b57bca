// Built-in file lookup against std::unordered_map over the same keys; prints how many times faster
// the table is. The keys have the shape and number of the real web build's.
#include "assetgen/assetgen.hpp"
#include "assets/asset_table.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace quib;

// The views in map point into storage owned by the vectors beside it, so those must not change
// once map is filled. Moving a Corpus keeps the vectors' heap buffers and the views stay valid; a
// copy's map would still point into the original.
struct Corpus {
    std::vector<std::string> keys;
    std::vector<std::string> bytes;
    std::vector<AssetEntry> entries;
    std::vector<phf::Displacement> pairs;
    AssetTableData data;
    std::unordered_map<std::string_view, std::string_view> map;
    std::vector<std::string> requests; // separate copies, as a server parses them from a request
};

// Built once, on the first call, then shared, so both benchmarks search the same keys in the same
// request order.
const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus c;
        // The fixed seed gives the same file names on each run.
        std::mt19937_64 rng(28);
        const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
        auto name = [&] {
            std::string s;
            for (int i = 0; i < 8; ++i)
                s += alphabet[rng() % alphabet.size()];
            return s;
        };
        const std::vector<std::pair<const char*, int>> kinds{
            {".js", 192}, {".css", 1}, {".png", 11}, {".webp", 28}, {".woff2", 16}};
        // These kinds add 248 keys, and the 14 fixed paths below bring the total to 262.
        for (const auto& [ext, count] : kinds)
            for (int i = 0; i < count; ++i)
                c.keys.push_back("/assets/" + name() + ext);
        for (const char* page :
             {"/index.html", "/tray.html", "/_nuvas-manifest.json", "/site.webmanifest", "/favicon.svg",
              "/favicon-96x96.png", "/favicon.ico", "/favicon.png", "/apple-touch-icon.png",
              "/web-app-manifest-192x192.png", "/web-app-manifest-512x512.png", "/logo.png",
              "/.well-known/apple-app-site-association", "/.well-known/assetlinks.json"})
            c.keys.push_back(page);
        // Taken after the last push_back, since growing keys could move its strings and leave the
        // views dangling.
        const std::vector<std::string_view> views(c.keys.begin(), c.keys.end());
        auto layout = assetgen::find_layout(views, 0);
        if (!layout)
            std::abort();
        // The order maps a slot to a key index, and bytes follows slot order: if order[0] is 5,
        // bytes[0] belongs to keys[5] and entries[0] joins the two.
        for (std::size_t index : layout->order)
            c.bytes.push_back("bytes of " + c.keys[index]);
        // A separate loop, because bytes may reallocate until the one above ends.
        for (std::size_t slot = 0; slot < layout->order.size(); ++slot)
            c.entries.push_back({c.keys[layout->order[slot]], c.bytes[slot]});
        c.pairs = layout->pairs;
        c.data = AssetTableData{{layout->hash_key, c.pairs, c.entries}, {}, {layout->hash_key, {}, {}}};
        for (const AssetEntry& e : c.entries)
            c.map.emplace(e.path, e.bytes);
        c.requests = c.keys;
        // Each pass asks for every key once, so only hits are measured; shuffling keeps the
        // requests from following the order the keys were made in.
        std::shuffle(c.requests.begin(), c.requests.end(), rng);
        return c;
    }();
    return c;
}

void BM_AssetTable(benchmark::State& state) {
    // Fetched before the timed loop, so building the corpus is not counted.
    const Corpus& c = corpus();
    const AssetTable table(c.data);
    for (auto _ : state)
        for (const std::string& path : c.requests)
            benchmark::DoNotOptimize(table.get_asset(path));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.requests.size()));
}
BENCHMARK(BM_AssetTable);

void BM_UnorderedMap(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state)
        for (const std::string& path : c.requests) {
            auto it = c.map.find(path);
            benchmark::DoNotOptimize(it == c.map.end() ? std::optional<std::string_view>()
                                                       : std::optional<std::string_view>(it->second));
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(c.requests.size()));
}
BENCHMARK(BM_UnorderedMap);

// Keeps each benchmark's time per iteration so the ratio is printed after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions, runs can also hold aggregates such as the mean, which are skipped; a
        // later repetition replaces an earlier one of the same name.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Gives 0 for a benchmark that did not run, such as one filtered out on the command line; main
    // then prints no ratio.
    double time(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    // Initialize removes the flags it knows from argv, so whatever is left over is an error.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double table = reporter.time("BM_AssetTable"), map = reporter.time("BM_UnorderedMap");
    if (table > 0 && map > 0)
        std::printf("ratio: std::unordered_map lookup time / AssetTable lookup time = %.2f (%zu keys)\n",
                    map / table, corpus().keys.size());
    benchmark::Shutdown();
    return 0;
}
