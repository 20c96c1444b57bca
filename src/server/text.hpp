#pragma once
// Beast (Boost 1.74) speaks boost::string_view; the rest of the program speaks std::string_view.
#include <boost/beast/core/string_type.hpp>
#include <string_view>

namespace quib::server {

inline std::string_view to_std(boost::beast::string_view s) {
    return {s.data(), s.size()};
}
inline boost::beast::string_view to_beast(std::string_view s) {
    return {s.data(), s.size()};
}

} // namespace quib::server
