#pragma once
// The relay's request and answer rewriting, apart from any transport.
#include "server/file_responder.hpp"

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/message.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quib::server {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// How the body of a relayed request travels: none, with its declared length, or chunked.
enum class UploadMode { none, sized, chunked };

struct UpstreamRequest {
    std::string url;
    std::string method;
    bool head = false;
    HeaderList headers; // in the order sent
    UploadMode upload = UploadMode::none;
    std::uint64_t content_length = 0;
};

// The status and headers of the service's final answer, names as the service wrote them.
struct UpstreamHead {
    unsigned status = 0;
    HeaderList headers;
    // A line of the head ended in a bare LF: where the service meant a field to end is a guess.
    bool bare_line_feed = false;
    // The status line's reason phrase, as written.
    std::string reason{};
};

// For a lower-case header name: one of te, trailer, upgrade, connection, keep-alive,
// proxy-connection, transfer-encoding, proxy-authenticate, proxy-authorization.
bool is_hop_by_hop(std::string_view name);

// False for a Secure attribute (any case, surrounding blanks); true for every other part.
bool keep_cookie_attribute(std::string_view part);

// The Set-Cookie value without its Secure attribute, every other part kept byte for byte.
std::string rewrite_set_cookie(std::string_view value);

// Bytes 32 to 126 and tab.
bool is_visible_ascii(std::string_view text);

// The request to send to the service for an incoming request. The body travels as `upload` says;
// GET and HEAD never carry one.
UpstreamRequest upstream_request(std::string_view upstream_origin,
                                 const boost::beast::http::request_header<>& incoming, UploadMode upload,
                                 std::uint64_t content_length);

// One or more of the characters that HTTP allows in a field name.
bool is_token(std::string_view text);

// No CR, LF or NUL: written as it is, the value would end its field early and start another.
bool is_safe_field_value(std::string_view text);

// The longest field name or value that the HTTP library can hold (it throws beyond); the service
// or a proxy in front of it may send longer ones, such as a Set-Cookie of 70 KB.
inline constexpr std::size_t MAX_FIELD_PART = 65'533;
bool fits_in_a_field(std::string_view name, std::string_view value);

// The lower-case names that the Connection fields list ("close", "keep-alive" and the names of
// fields that concern only the connection they came over), from each "name: value" field.
std::vector<std::string> connection_options(const HeaderList& headers);

// The reason phrase of the page's answer for a status that the HTTP library does not know: the
// service's own when it is visible text, else the name of the status's class ("Client Error").
std::string reason_for_unknown_status(unsigned status, std::string_view service_reason);

// The head of the page's answer made from the service's head.
struct RelayAnswerHead {
    boost::beast::http::response<boost::beast::http::buffer_body> message;
    bool has_body = true;    // whether body bytes follow the head
    bool must_close = false; // the body ends by closing the connection (an HTTP/1.0 page)
};
// None when the head cannot be passed on as it is: a field name that is not a token, a value that
// is not safe, a field too long to hold, a line ended by a bare LF, or Content-Length values that
// are not one decimal length.
// (Set-Cookie values that are not visible ASCII only lose their cookie.)
std::optional<RelayAnswerHead> relay_answer_head(const UpstreamHead& upstream, bool head_request,
                                                 unsigned page_version);

// 502 with {"error":"Upstream API unreachable"}; for a HEAD (head_only) the same head without the body.
StaticAnswer unreachable_answer(bool head_only = false);

} // namespace quib::server
