#pragma once
// SipHash-c-d with 64- and 128-bit output. The built-in file table uses SipHash-1-3 (128-bit form);
// the generic rounds let the published SipHash-2-4 vectors check the same code.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace quib::siphash {

struct Hash128 {
    std::uint64_t h1 = 0; // the first 64-bit half of the output (bytes 0..7, little-endian)
    std::uint64_t h2 = 0; // the second half (bytes 8..15)
    bool operator==(const Hash128&) const = default;
};

// Incremental hasher: the table hashes a length prefix followed by the path without joining them.
// `wide` selects the 128-bit form, which must then be finished with finish128.
template <int C, int D>
class Hasher {
public:
    constexpr Hasher(std::uint64_t k0, std::uint64_t k1, bool wide) noexcept
        : v0_(k0 ^ 0x736f6d6570736575ULL), v1_(k1 ^ 0x646f72616e646f6dULL), v2_(k0 ^ 0x6c7967656e657261ULL),
          v3_(k1 ^ 0x7465646279746573ULL) {
        if (wide)
            v1_ ^= 0xee;
    }

    constexpr void write(std::string_view bytes) noexcept {
        std::size_t i = 0;
        // Fill a partly filled word first.
        while (tail_len_ != 0 && i < bytes.size())
            push_byte(static_cast<unsigned char>(bytes[i++]));
        const std::size_t words_from = i;
        for (; i + 8 <= bytes.size(); i += 8)
            compress(load_le(bytes.data() + i));
        total_ += i - words_from;
        // Fewer than 8 bytes remain, and the word they start is empty unless the input ended while
        // filling the previous one.
        for (; i < bytes.size(); ++i) {
            tail_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * tail_len_++);
            ++total_;
        }
    }

    constexpr void write_u64_le(std::uint64_t value) noexcept {
        if (tail_len_ == 0) {
            compress(value);
            total_ += 8;
            return;
        }
        for (int b = 0; b < 8; ++b)
            push_byte(static_cast<unsigned char>((value >> (8 * b)) & 0xff));
    }

    constexpr std::uint64_t finish64() noexcept {
        finish_message(0xff);
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

    constexpr Hash128 finish128() noexcept {
        finish_message(0xee);
        Hash128 out;
        out.h1 = v0_ ^ v1_ ^ v2_ ^ v3_;
        v1_ ^= 0xdd;
        for (int r = 0; r < D; ++r)
            round();
        out.h2 = v0_ ^ v1_ ^ v2_ ^ v3_;
        return out;
    }

private:
    static constexpr std::uint64_t load_le(const char* p) noexcept {
        if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
            std::uint64_t m;
            std::memcpy(&m, p, 8);
            return m;
        }
        std::uint64_t m = 0;
        for (int b = 7; b >= 0; --b)
            m = (m << 8) | static_cast<unsigned char>(p[b]);
        return m;
    }

    constexpr void round() noexcept {
        v0_ += v1_;
        v1_ = std::rotl(v1_, 13);
        v1_ ^= v0_;
        v0_ = std::rotl(v0_, 32);
        v2_ += v3_;
        v3_ = std::rotl(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = std::rotl(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = std::rotl(v1_, 17);
        v1_ ^= v2_;
        v2_ = std::rotl(v2_, 32);
    }

    constexpr void compress(std::uint64_t m) noexcept {
        v3_ ^= m;
        for (int r = 0; r < C; ++r)
            round();
        v0_ ^= m;
    }

    constexpr void push_byte(unsigned char byte) noexcept {
        tail_ |= static_cast<std::uint64_t>(byte) << (8 * tail_len_);
        ++total_;
        if (++tail_len_ == 8) {
            compress(tail_);
            tail_ = 0;
            tail_len_ = 0;
        }
    }

    constexpr void finish_message(std::uint64_t v2_mark) noexcept {
        compress(tail_ | (total_ << 56));
        v2_ ^= v2_mark;
        for (int r = 0; r < D; ++r)
            round();
    }

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;
    int tail_len_ = 0;
    std::uint64_t total_ = 0;
};

template <int C, int D>
constexpr std::uint64_t hash64(std::uint64_t k0, std::uint64_t k1, std::string_view message) noexcept {
    Hasher<C, D> h(k0, k1, false);
    h.write(message);
    return h.finish64();
}

template <int C, int D>
constexpr Hash128 hash128(std::uint64_t k0, std::uint64_t k1, std::string_view message) noexcept {
    Hasher<C, D> h(k0, k1, true);
    h.write(message);
    return h.finish128();
}

} // namespace quib::siphash
