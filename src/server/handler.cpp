/*
 * Turns a request head into either a finished answer or the marker that hands it to the relay, and
 * sorts accept failures by whether to wait; neither function keeps state between calls.
 */
#include "server/handler.hpp"

#include "server/routing.hpp"
#include "server/text.hpp"

#include <boost/system/error_code.hpp>

namespace quib::server {

namespace http = boost::beast::http;

Decision handle_request(const AssetProvider& assets, const http::request_header<>& request,
                        std::uint16_t public_port) {
    if (auto refusal = refuse_before_routing(request, public_port))
        return empty_answer(*refusal);
    auto target = split_target(to_std(request.target()));
    switch (route_request(target.path, request.method())) {
    case Route::relay:
        if (!relay_allowed_from(request, public_port))
            return empty_answer(http::status::forbidden);
        // Checked after the origin, so a disallowed sender gets 403 even with a bad path. The HTTP
        // client sets CURLOPT_PATH_AS_IS, so libcurl would not collapse a dot segment let through
        // here.
        if (has_dot_segment(target.path))
            return empty_answer(http::status::bad_request);
        return RelayToService{};
    case Route::file:
        return serve_asset(assets, target.path, false);
    case Route::file_head:
        return serve_asset(assets, target.path, true);
    // Leaves the switch for the shared 405 below.
    case Route::method_not_allowed:
        break;
    }
    return empty_answer(http::status::method_not_allowed);
}

std::optional<std::chrono::milliseconds> accept_pause(const boost::system::error_code& error) {
    namespace errc = boost::system::errc;
    if (error == errc::too_many_files_open || error == errc::too_many_files_open_in_system ||
        error == errc::no_buffer_space || error == errc::not_enough_memory)
        return std::chrono::milliseconds(100);
    // No value means no pause.
    return std::nullopt;
}

} // namespace quib::server
