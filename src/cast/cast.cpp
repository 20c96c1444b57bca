#include "cast/cast.hpp"

namespace quib {

void stop_cast_discovery(const fw::App&, const std::string&) {}

} // namespace quib
