#pragma once
// The perfect-hash map shared by the asset generator (which places the keys) and the program (which
// looks them up): both must compute exactly the same index, so this is the only definition.
#include "assets/siphash.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace quib::phf {

struct Displacement {
    std::uint32_t d1 = 0;
    std::uint32_t d2 = 0;
};

// The three 32-bit values a key contributes: g picks the displacement pair, f1 and f2 the slot.
struct KeyHash {
    std::uint32_t g = 0;
    std::uint32_t f1 = 0;
    std::uint32_t f2 = 0;
};

// SipHash-1-3 (128-bit) keyed with (0, hash_key) over the key's length (u64, little-endian) and bytes.
constexpr KeyHash hash_key(std::uint64_t hash_key, std::string_view key) noexcept {
    siphash::Hasher<1, 3> h(0, hash_key, true);
    h.write_u64_le(key.size());
    h.write(key);
    const siphash::Hash128 out = h.finish128();
    return KeyHash{static_cast<std::uint32_t>(out.h1 >> 32), static_cast<std::uint32_t>(out.h1),
                   static_cast<std::uint32_t>(out.h2)};
}

// The slot before reduction by the entry count; the arithmetic wraps at 2^32 by definition.
constexpr std::uint32_t displace(const KeyHash& h, Displacement d) noexcept {
    return static_cast<std::uint32_t>(d.d2 + h.f2 + static_cast<std::uint32_t>(h.f1 * d.d1));
}

// Entry is any record with a `path` member: the files map and the per-page hash map share the shape.
template <class Entry>
struct Map {
    std::uint64_t key = 0;
    std::span<const Displacement> pairs;
    std::span<const Entry> entries;
};

template <class Entry>
constexpr const Entry* find(const Map<Entry>& map, std::string_view path) noexcept {
    if (map.pairs.empty() || map.entries.empty())
        return nullptr;
    const KeyHash h = hash_key(map.key, path);
    // Both counts fit in 32 bits (the generator refuses 2^32 keys or more), and a 32-bit division is
    // markedly cheaper than a 64-bit one on the lookup path.
    const Displacement d = map.pairs[h.g % static_cast<std::uint32_t>(map.pairs.size())];
    const Entry& entry = map.entries[displace(h, d) % static_cast<std::uint32_t>(map.entries.size())];
    // A different key may share the slot; only the exact bytes count.
    return entry.path == path ? &entry : nullptr;
}

} // namespace quib::phf
