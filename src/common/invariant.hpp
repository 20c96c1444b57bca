#pragma once
// A violated internal invariant ends the process at once; nothing is unwound.
#include <cstdio>
#include <cstdlib>

namespace quib {

[[noreturn]] inline void die(const char* what) {
    std::fprintf(stderr, "Quib: internal error: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void ensure(bool condition, const char* what) {
    if (!condition)
        die(what);
}

} // namespace quib
