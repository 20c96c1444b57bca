#pragma once
// One connection from a page: requests one after another, each answered in full before the next
// is read.
#include "server/server_state.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <memory>

namespace quib::server {

// Serves the accepted connection until it ends; returns at once. The connection's work keeps it.
void serve_connection(boost::asio::ip::tcp::socket socket, std::shared_ptr<const ServerState> state);

} // namespace quib::server
