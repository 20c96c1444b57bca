#pragma once
// Errors are values: every fallible step returns result<T>. The alias is the one place that names
// the implementation, so it can become std::expected later.
#include <string>
#include <tl/expected.hpp>
#include <utility>

namespace quib {

// A failure carried as its display text, which is what reaches a page or standard error.
struct Error {
    std::string message;
};

template <class T = void>
using result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(std::string message) {
    return tl::unexpected<Error>(Error{std::move(message)});
}

// Passes a failed step's error on: `if (!r) return propagate(r);`.
template <class T>
tl::unexpected<Error> propagate(const result<T>& failed) {
    return tl::unexpected<Error>(failed.error());
}

} // namespace quib
