#pragma once
// Which part of the server answers a request, decided from the request alone (no socket, no state).
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quib::server {

// The request target split as routing and the relay see it, neither decoded nor normalised.
struct RequestTarget {
    std::string_view path;  // empty only for a target without a path (authority or asterisk form)
    std::string_view query; // from the "?" on, or empty
};
RequestTarget split_target(std::string_view target);

enum class Route { relay, file, file_head, method_not_allowed };

// The route of a request path (without its query) and method.
Route route_request(std::string_view path, boost::beast::http::verb method);

// Host names that a page of this program puts in the Host header; any other name is a page of some
// other site reaching the loopback port through a rebound DNS name.
bool is_local_host(std::string_view host, std::uint16_t public_port);

// The origin that the pages run on, for the given port: "http://localhost:<port>".
std::string local_origin(std::uint16_t public_port);

// Whether a relayed request may come from the sender: the pages of the local origin only, so that
// another site cannot spend the service's cookies through the relay.
bool relay_allowed_from(const boost::beast::http::fields& headers, std::uint16_t public_port);

// A path with a "." or ".." segment would be resolved by the service or a proxy in front of it to
// somewhere outside /api. Dots count plainly or as %2e; segments end at "/", "\\" and their
// encodings %2f and %5c, which some servers decode before resolving.
bool has_dot_segment(std::string_view path);

// Whether the end of the request body cannot be known for sure: a Transfer-Encoding other than one
// exactly "chunked", or one beside a Content-Length. A server behind this one could read the body's
// end elsewhere and take the rest as another request; such a request is refused and the connection
// closed.
bool has_unsound_framing(const boost::beast::http::fields& headers);

// Whether the connection may carry another request after this one's answer: as the request asks,
// except that an HTTP/1.0 request with a Transfer-Encoding is answered and the connection closed
// (an HTTP/1.0 sender knows no codings, so where its body ends is a guess).
template <class Body>
bool keeps_connection(const boost::beast::http::request<Body>& request) {
    return request.keep_alive() &&
           (request.version() >= 11 || request.count(boost::beast::http::field::transfer_encoding) == 0);
}

// Whether the page waits to hear "100 Continue" before it sends the body (an HTTP/1.1 request
// with the expectation "100-continue").
bool expects_continue(const boost::beast::http::request_header<>& request);

// The status that refuses a request before routing, or none when the request may be routed.
// A Host that is not the local origin's gets 421: the page asked this server for another authority.
std::optional<boost::beast::http::status> refuse_before_routing(const boost::beast::http::fields& headers,
                                                                std::uint16_t public_port);

} // namespace quib::server
