#pragma once
// Build-time side of the built-in file table: scan the web output, place the keys, emit the sources.
#include "assets/phf.hpp"
#include "common/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quib::assetgen {

struct SourceFile {
    std::string key; // "/" + path relative to the scanned directory, "/" separators
    std::filesystem::path file;
};

struct Scan {
    std::filesystem::path root;
    std::vector<SourceFile> files;                  // sorted by key
    std::vector<std::filesystem::path> directories; // every directory walked, the root first
};

// Source maps and pre-compressed copies are build by-products the server never hands out.
bool is_left_out(std::string_view file_name);

// Walks the directory without following symbolic links; symbolic links are skipped altogether.
result<Scan> scan_directory(const std::filesystem::path& root);

struct Layout {
    std::uint64_t hash_key = 0;
    std::vector<phf::Displacement> pairs;
    std::vector<std::size_t> order; // order[slot] = index of the key stored there
};

// Tries one hash key; none when some bucket finds no displacement pair that keeps every key apart.
std::optional<Layout> place_keys(std::span<const std::string_view> keys, std::uint64_t hash_key);

// The hash keys tried by find_layout for a seed, in order.
std::uint64_t candidate_hash_key(std::uint64_t seed, std::uint32_t attempt);

// Tries candidate hash keys until one places every key.
result<Layout> find_layout(std::span<const std::string_view> keys, std::uint64_t seed);

// "'sha256-" + standard Base64 (padded) of SHA-256 of the bytes + "'".
std::string script_hash(std::string_view bytes);

struct PlannedEntry {
    std::string key;
    std::filesystem::path file;
    std::uint64_t size = 0;
};

struct Plan {
    std::uint64_t hash_key = 0;
    std::vector<phf::Displacement> pairs;
    std::vector<PlannedEntry> entries;      // in slot order
    std::vector<std::string> script_hashes; // one per ".js" file, sorted
};

result<Plan> plan_table(const Scan& scan, std::uint64_t seed);

struct Sources {
    std::string cpp;
    std::string assembly;
};

// `name` becomes quib::generated::<name>_assets and the prefix of the data symbols.
result<Sources> emit_sources(const Plan& plan, std::string_view name);

// A Ninja depfile: the table is remade when a file or a listing of the scanned tree changes.
std::string depfile(const std::filesystem::path& target, const Scan& scan);

} // namespace quib::assetgen
