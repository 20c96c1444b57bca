#include "server/routing.hpp"

#include "server/text.hpp"

#include <algorithm>
#include <boost/beast/core/string.hpp>
#include <string>

namespace quib::server {

namespace http = boost::beast::http;

RequestTarget split_target(std::string_view target) {
    std::string_view rest = target;
    if (!rest.starts_with('/')) {
        // The absolute form names a scheme and authority before the path; any other form has no path.
        auto scheme_end = rest.find("://");
        if (scheme_end == std::string_view::npos)
            return {};
        rest.remove_prefix(scheme_end + 3);
        auto path_start = rest.find_first_of("/?");
        if (path_start == std::string_view::npos)
            return {"/", {}};
        rest.remove_prefix(path_start);
    }
    auto q = rest.find('?');
    std::string_view path = rest.substr(0, q);
    std::string_view query = q == std::string_view::npos ? std::string_view{} : rest.substr(q);
    // An absolute-form target such as "http://h?x" has an empty path, which counts as "/".
    if (path.empty())
        path = "/";
    return {path, query};
}

Route route_request(std::string_view path, http::verb method) {
    // Checked before the method, so a POST reaches the relay. The slash in the prefix keeps
    // "/apix" out.
    if (path == "/api" || path.starts_with("/api/") || path == "/_nuvas")
        return Route::relay;
    if (method == http::verb::get)
        return Route::file;
    if (method == http::verb::head)
        return Route::file_head;
    return Route::method_not_allowed;
}

std::string local_origin(std::uint16_t public_port) {
    return "http://localhost:" + std::to_string(public_port);
}

bool is_local_host(std::string_view host, std::uint16_t public_port) {
    const std::string port = ":" + std::to_string(public_port);
    for (std::string_view name : {"localhost", "127.0.0.1", "[::1]"})
        if (host.size() == name.size() + port.size() &&
            boost::beast::iequals(to_beast(host.substr(0, name.size())), to_beast(name)) &&
            host.substr(name.size()) == port)
            return true;
    return false;
}

std::optional<http::status> refuse_before_routing(const http::fields& headers, std::uint16_t public_port) {
    auto hosts = headers.equal_range(http::field::host);
    // Exactly one Host is required. The empty test runs first, as std::next and value() need an
    // element.
    if (hosts.first == hosts.second || std::next(hosts.first) != hosts.second ||
        !is_local_host(to_std(hosts.first->value()), public_port))
        return http::status::misdirected_request;
    return std::nullopt;
}

bool relay_allowed_from(const http::fields& headers, std::uint16_t public_port) {
    const std::string origin = local_origin(public_port);
    // A request without an Origin passes this loop, but each one present must match exactly, so
    // "null" is refused.
    for (auto range = headers.equal_range(http::field::origin); range.first != range.second; ++range.first)
        if (to_std(range.first->value()) != origin)
            return false;
    for (auto range = headers.equal_range("Sec-Fetch-Site"); range.first != range.second; ++range.first) {
        auto site = to_std(range.first->value());
        // "none" marks a request the user began, such as a typed address. "same-site" is refused
        // because it also covers other ports of the same host.
        if (site != "same-origin" && site != "none")
            return false;
    }
    return true;
}

namespace {

// A segment that the service would read as "." or "..", with each dot plain or as %2e / %2E.
bool is_dot_segment(std::string_view segment) {
    int dots = 0;
    while (!segment.empty()) {
        if (segment.front() == '.') {
            segment.remove_prefix(1);
        } else if (segment.size() >= 3 && segment[0] == '%' && segment[1] == '2' &&
                   (segment[2] == 'e' || segment[2] == 'E')) {
            segment.remove_prefix(3);
        } else {
            return false;
        }
        // A third dot makes an ordinary name, so "..." is not a dot segment.
        if (++dots > 2)
            return false;
    }
    return dots > 0;
}

// The length of the segment separator at the start of `rest`, or 0.
std::size_t separator_at(std::string_view rest) {
    // Reads front() unchecked: `rest` must not be empty.
    if (rest.front() == '/' || rest.front() == '\\')
        return 1;
    if (rest.size() >= 3 && rest[0] == '%') {
        // Setting bit 0x20 turns "F" into "f" and "C" into "c", so either case of the encoding
        // matches.
        const char low = static_cast<char>(rest[2] | 0x20);
        if ((rest[1] == '2' && low == 'f') || (rest[1] == '5' && low == 'c'))
            return 3;
    }
    return 0;
}

} // namespace

bool has_dot_segment(std::string_view path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        // The end of the path counts as a separator, so a last segment such as ".." in "/api/.."
        // is tested too. In "/api/%2e%2E/x" the segment from 5 to 10 is tested at the slash at 11.
        const std::size_t separator = i < path.size() ? separator_at(path.substr(i)) : 1;
        if (separator == 0)
            continue;
        if (is_dot_segment(path.substr(start, i - start)))
            return true;
        // Skips the rest of an encoded separator; the loop's own step adds the last one.
        i += separator - 1;
        start = i + 1;
    }
    return false;
}

bool has_unsound_framing(const http::fields& headers) {
    auto codings = headers.equal_range(http::field::transfer_encoding);
    if (codings.first == codings.second)
        return false;
    // The comparison is exact, so "Chunked" and "gzip, chunked" count as unsound. A Content-Length
    // alone never gets here.
    return std::next(codings.first) != codings.second || to_std(codings.first->value()) != "chunked" ||
           headers.count(http::field::content_length) > 0;
}

namespace {

// Not beast::iequals: in Boost 1.74 it reads one byte past both texts when they differ in case.
bool equals_in_lower_case(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
           });
}

} // namespace

bool expects_continue(const http::request_header<>& request) {
    if (request.version() < 11)
        return false;
    for (auto range = request.equal_range(http::field::expect); range.first != range.second; ++range.first)
        if (equals_in_lower_case(to_std(range.first->value()), "100-continue"))
            return true;
    return false;
}

} // namespace quib::server
