/*
 * Builds a perfect hash table in which n files fill exactly n slots, and collects the script
 * hashes that go with it. plan_table takes the scanned keys to find_layout, which derives hash
 * keys from the seed and lets place_keys try them one by one until every key has its own slot. The
 * resulting slot order then decides the order of the entries. Nothing here is random, so the same
 * keys in the same order and the same seed give the same layout.
 */
#include "assetgen/assetgen.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <set>

namespace quib::assetgen {

namespace {

// Spreads consecutive seeds over the whole 64-bit range (splitmix64 finaliser).
std::uint64_t mix(std::uint64_t x) {
    // Unsigned arithmetic wraps and each step can be undone, so different inputs never give the
    // same result.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Bounds the search, so an unlucky key set ends in an error instead of an endless loop.
constexpr std::uint32_t max_attempts = 256;

result<std::string> read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return fail("cannot open " + file.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return fail("cannot read " + file.string());
    return bytes;
}

} // namespace

// Seed and attempt are simply added, so seed 5 at attempt 1 tries the same hash key as seed 6 at
// attempt 0.
std::uint64_t candidate_hash_key(std::uint64_t seed, std::uint32_t attempt) {
    return mix(seed + attempt);
}

std::optional<Layout> place_keys(std::span<const std::string_view> keys, std::uint64_t hash_key) {
    Layout layout;
    layout.hash_key = hash_key;
    const std::size_t n = keys.size();
    // Returns an empty but valid layout, since the modulo operations below would divide by zero.
    if (n == 0)
        return layout;
    // Rounds up to one bucket per three keys: 7 keys give (7 + 2) / 3 = 3 buckets.
    const std::size_t pair_count = (n + 2) / 3;
    layout.pairs.assign(pair_count, {});

    std::vector<phf::KeyHash> hashes(n);
    std::vector<std::vector<std::size_t>> buckets(pair_count);
    for (std::size_t i = 0; i < n; ++i) {
        hashes[i] = phf::hash_key(hash_key, keys[i]);
        buckets[hashes[i].g % pair_count].push_back(i);
    }
    // Crowded buckets first, while most slots are still free (CHD).
    std::vector<std::size_t> bucket_order(pair_count);
    std::iota(bucket_order.begin(), bucket_order.end(), 0);
    // The stable sort keeps buckets of equal size in index order, so the layout does not depend on
    // the library's sort.
    std::stable_sort(bucket_order.begin(), bucket_order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    // The largest size_t can never be a key index, so it can stand for an empty slot.
    constexpr std::size_t free_slot = static_cast<std::size_t>(-1);
    layout.order.assign(n, free_slot);
    // try_mark[slot] == attempt marks the slots taken by the current trial, so a trial needs no reset.
    std::vector<std::uint64_t> try_mark(n, 0);
    // Raised before each trial and never reset between buckets, so the initial zeros and older
    // marks in try_mark never match the current trial.
    std::uint64_t attempt = 0;
    std::vector<std::size_t> trial_slots;

    for (std::size_t b : bucket_order) {
        const std::vector<std::size_t>& bucket = buckets[b];
        // The order is by falling size, so all later buckets are empty too and keep their default
        // pair.
        if (bucket.empty())
            break;
        bool placed = false;
        // Tries up to n * n displacement pairs for the bucket, 49 for 7 keys, and stops at the
        // first that fits.
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                ++attempt;
                trial_slots.clear();
                bool fits = true;
                for (std::size_t k : bucket) {
                    const std::size_t slot = phf::displace(hashes[k], {d1, d2}) % n;
                    // The first test finds a slot held by an earlier bucket, the second a clash
                    // between two keys of this bucket.
                    if (layout.order[slot] != free_slot || try_mark[slot] == attempt) {
                        fits = false;
                        break;
                    }
                    try_mark[slot] = attempt;
                    trial_slots.push_back(slot);
                }
                if (!fits)
                    continue;
                // Slots are claimed only once the whole bucket fits, so a failed trial leaves
                // nothing to undo. trial_slots was filled in bucket order, so position i belongs
                // to the same key in both.
                for (std::size_t i = 0; i < bucket.size(); ++i)
                    layout.order[trial_slots[i]] = bucket[i];
                layout.pairs[b] = {d1, d2};
                placed = true;
            }
        }
        // Earlier buckets are not moved to make room; the caller starts over with another hash
        // key.
        if (!placed)
            return std::nullopt;
    }
    return layout;
}

result<Layout> find_layout(std::span<const std::string_view> keys, std::uint64_t seed) {
    // The lookup reduces with 32-bit arithmetic.
    if (keys.size() > std::numeric_limits<std::uint32_t>::max())
        return fail("too many files for the file table");
    // Equal keys can never be told apart, whatever the hash key.
    if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size())
        return fail("the keys of the file table are not distinct");
    for (std::uint32_t attempt = 0; attempt < max_attempts; ++attempt)
        if (auto layout = place_keys(keys, candidate_hash_key(seed, attempt)))
            return std::move(*layout);
    return fail("no perfect hash found for " + std::to_string(keys.size()) + " keys after " +
                std::to_string(max_attempts) + " hash keys");
}

std::string script_hash(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    // EVP_EncodeBlock writes the padded standard alphabet plus a terminating NUL.
    unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" +
           std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length)) + "'";
}

result<Plan> plan_table(const Scan& scan, std::uint64_t seed) {
    std::vector<std::string_view> keys;
    keys.reserve(scan.files.size());
    for (const SourceFile& file : scan.files)
        keys.push_back(file.key);
    auto layout = find_layout(keys, seed);
    if (!layout)
        return tl::unexpected(layout.error());

    Plan plan;
    plan.hash_key = layout->hash_key;
    plan.pairs = std::move(layout->pairs);
    // There are as many slots as keys and each key has its own, so every index here is valid and
    // appending yields slot order.
    for (std::size_t index : layout->order) {
        const SourceFile& file = scan.files[index];
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(file.file, ec);
        if (ec)
            return fail("cannot read the size of " + file.file.string() + ": " + ec.message());
        plan.entries.push_back(PlannedEntry{file.key, file.file, size});
        if (file.key.ends_with(".js")) {
            auto bytes = read_bytes(file.file);
            if (!bytes)
                return tl::unexpected(bytes.error());
            plan.script_hashes.push_back(script_hash(*bytes));
        }
    }
    // Sorting makes the list independent of the slots, so another seed does not reorder it.
    std::sort(plan.script_hashes.begin(), plan.script_hashes.end());
    return plan;
}

} // namespace quib::assetgen
