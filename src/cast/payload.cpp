#include "cast/payload.hpp"

#include <nlohmann/json.hpp>

namespace quib::cast {

result<void> check_cast_message(std::string_view message) {
    if (message.size() > max_cast_message)
        return fail("Cast message too large");
    if (!nlohmann::json::accept(message))
        return fail("Cast messages must be JSON");
    return {};
}

} // namespace quib::cast
