#pragma once
// The answer to a request that the server gives itself, or the word that the relay takes it.
#include "assets/asset_provider.hpp"
#include "server/file_responder.hpp"

#include <boost/beast/http/message.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

namespace quib::server {

struct RelayToService {};

using Decision = std::variant<StaticAnswer, RelayToService>;

// Host check, routing, the relay's guards and the file responder, in that order.
Decision handle_request(const AssetProvider& assets, const boost::beast::http::request_header<>& request,
                        std::uint16_t public_port);

// After an accept failure that comes from a lack of descriptors or memory, the next accept would
// fail the same way at once; a short pause lets connections end and frees them. Other failures
// concern one connection only and accepting goes on at once.
std::optional<std::chrono::milliseconds> accept_pause(const boost::system::error_code& error);

} // namespace quib::server
