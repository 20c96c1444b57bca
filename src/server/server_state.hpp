#pragma once
// What every connection of the server shares: read-only after the server starts.
#include "assets/asset_provider.hpp"
#include "server/http_client.hpp"
#include "server/server.hpp"

#include <memory>

namespace quib::server {

struct ServerState {
    const AssetProvider& assets;
    std::shared_ptr<HttpClient> client;
    ServerOptions options;
};

} // namespace quib::server
