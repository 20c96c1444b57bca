/*
 * Answers a request path from the built-in files. The path is checked first, then either kept or
 * replaced by the index page, and its normalised form is looked up in the provider. The content
 * type follows the key that was chosen, whereas the cache policy follows the path as requested.
 * Refusals and misses carry a status and an empty body.
 */
#include "server/file_responder.hpp"

#include "server/text.hpp"

#include <array>
#include <string>
#include <utility>

namespace quib::server {

namespace http = boost::beast::http;

namespace {

constexpr std::string_view INDEX_KEY = "/index.html";

// The last row is the fallback that content_type_for takes with back(), so new types must go above
// it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> CONTENT_TYPES{{
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"ico", "image/x-icon"},
    {"webp", "image/webp"},
    {"avif", "image/avif"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"webmanifest", "application/manifest+json"},
    {"", "application/octet-stream"},
}};

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Both separators count, empty and "." segments go. A key that starts with two separators keeps
// them as written, so a "//host/..."-like path can never land on a file.
std::string normalise_key(std::string_view key) {
    std::string out;
    if (key.size() >= 2 && is_separator(key[0]) && is_separator(key[1])) {
        out.assign(key.substr(0, 2));
        key.remove_prefix(2);
    }
    while (!key.empty()) {
        std::size_t end = 0;
        while (end < key.size() && !is_separator(key[end]))
            ++end;
        auto segment = key.substr(0, end);
        if (!segment.empty() && segment != ".") {
            // The slash is left out when two leading separators were kept, so "//host/a" stays as
            // it is, while "a//b/./c\d" becomes "/a/b/c/d".
            if (out.empty() || !is_separator(out.back()))
                out += '/';
            out += segment;
        }
        // Skips the separator along with the segment; the last segment may have none to skip.
        key.remove_prefix(end < key.size() ? end + 1 : end);
    }
    if (out.empty())
        out = "/";
    return out;
}

std::string_view cache_control(std::string_view path, bool index_fallback) {
    // This test comes first, so "/assets/data.json" is cached for 365 days although other .json
    // paths get "no-cache".
    if (path.starts_with("/assets/"))
        return "public, max-age=31536000, immutable";
    if (index_fallback)
        return "no-cache";
    if (path.ends_with(".json") || path.ends_with(".html"))
        return "no-cache";
    return "public, max-age=3600";
}

} // namespace

StaticAnswer empty_answer(http::status status) {
    // Beast writes HTTP/1.1 as the number 11.
    StaticAnswer answer{status, 11};
    answer.content_length(0);
    return answer;
}

std::string_view content_type_for(std::string_view key) {
    auto dot = key.rfind('.');
    if (dot != std::string_view::npos) {
        auto extension = key.substr(dot + 1);
        // The comparison is case-sensitive: "png" matches, while "PNG" gets the fallback type. The
        // empty name is skipped, so a key ending in a dot gets there through the last line.
        for (auto [name, type] : CONTENT_TYPES)
            if (!name.empty() && name == extension)
                return type;
    }
    return CONTENT_TYPES.back().second;
}

StaticAnswer serve_asset(const AssetProvider& assets, std::string_view path, bool head_only) {
    // Two dots are refused anywhere in the path, even inside a name such as "a..b".
    if (path.find("..") != std::string_view::npos || path.find('\0') != std::string_view::npos)
        return empty_answer(http::status::bad_request);

    auto last_slash = path.rfind('/');
    auto last_segment = last_slash == std::string_view::npos ? path : path.substr(last_slash + 1);
    // A last segment without a dot is taken for a page route and not a file: "/player/42" and "/"
    // get the index page, while a missing "/app.js" is answered with not found.
    const bool index_fallback = last_segment.find('.') == std::string_view::npos;
    const std::string_view key = index_fallback ? INDEX_KEY : path;

    auto bytes = assets.get_asset(normalise_key(key));
    if (!bytes)
        return empty_answer(http::status::not_found);

    StaticAnswer answer{http::status::ok, 11};
    answer.set(http::field::content_type, to_beast(content_type_for(key)));
    // The length is set for HEAD too, so its headers match those of a GET although no body is
    // attached.
    answer.content_length(bytes->size());
    answer.set(http::field::cache_control, to_beast(cache_control(path, index_fallback)));
    answer.set("X-Content-Type-Options", "nosniff");
    // The body refers to the provider's bytes: they live as long as the program image.
    if (!head_only)
        answer.body() = {bytes->data(), bytes->size()};
    return answer;
}

} // namespace quib::server
