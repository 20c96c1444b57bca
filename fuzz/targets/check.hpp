/*
 * Turns the fuzzer's raw bytes into a text view and gives targets checks that stay active in
 * release builds, unlike assert. A failed check passes its place and source text to one function,
 * which prints them and aborts.
 */
#pragma once
// What every target shares: the input as text, and invariant checks that end the run with a
// message (libFuzzer keeps the input that made it end).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace quib::fuzz {

// The view borrows the fuzzer's buffer and has no terminating null, so it must not outlive the
// call that received data.
inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void broken(const char* file, int line, const char* what, std::string_view detail) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    // The precision bounds the read, as a string_view need not end in a null.
    if (!detail.empty())
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

} // namespace quib::fuzz

// The do-while makes the macro a single statement, so it can stand in an if without braces and
// before an else.
#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            ::quib::fuzz::broken(__FILE__, __LINE__, #cond, {});                                             \
    } while (0)
// The detail is evaluated only on failure, and a temporary string given for it lives until broken
// has printed it.
#define FUZZ_CHECK_MSG(cond, detail)                                                                         \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            ::quib::fuzz::broken(__FILE__, __LINE__, #cond, (detail));                                       \
    } while (0)
