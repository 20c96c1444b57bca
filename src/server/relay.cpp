#include "server/relay.hpp"

#include "server/routing.hpp"
#include "server/text.hpp"

#include <algorithm>
#include <array>
#include <boost/beast/core/string.hpp>

namespace quib::server {

namespace http = boost::beast::http;

namespace {

// unreachable_answer hands out a span over these bytes instead of a copy, so they need static
// storage.
constexpr std::string_view UNREACHABLE_BODY = R"({"error":"Upstream API unreachable"})";

std::string lower(std::string_view text) {
    std::string out(text);
    // Only A to Z change, whatever the locale; other bytes pass through untouched.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

bool is_hop_by_hop(std::string_view name) {
    static constexpr std::array<std::string_view, 9> NAMES{
        "te",
        "trailer",
        "upgrade",
        "connection",
        "keep-alive",
        "proxy-connection",
        "transfer-encoding",
        "proxy-authenticate",
        "proxy-authorization",
    };
    // The match is exact, so a caller must lower the name first: "Connection" would not be found.
    return std::find(NAMES.begin(), NAMES.end(), name) != NAMES.end();
}

bool keep_cookie_attribute(std::string_view part) {
    // Not beast::iequals: in Boost 1.74 it reads one byte past both texts when they differ in case.
    return lower(trim_blanks(part)) != "secure";
}

// Splits at each semicolon and joins the kept parts again: "a=1; Secure; Path=/" becomes "a=1;
// Path=/", because the blank after a semicolon belongs to the part that follows it.
std::string rewrite_set_cookie(std::string_view value) {
    std::string out;
    bool first = true;
    for (;;) {
        auto semi = value.find(';');
        auto part = value.substr(0, semi);
        if (keep_cookie_attribute(part)) {
            // The separator depends on what was kept, not on the position, so a dropped first part
            // leaves no leading semicolon.
            if (!first)
                out += ';';
            out += part;
            first = false;
        }
        if (semi == std::string_view::npos)
            break;
        value.remove_prefix(semi + 1);
    }
    return out;
}

bool is_visible_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return c == '\t' || (c >= 32 && c <= 126); });
}

std::vector<std::string> connection_options(const HeaderList& headers) {
    std::vector<std::string> out;
    for (const auto& [name, value] : headers) {
        if (lower(name) != "connection")
            continue;
        std::string_view rest = value;
        for (;;) {
            const auto comma = rest.find(',');
            if (auto option = trim_blanks(rest.substr(0, comma)); !option.empty())
                out.push_back(lower(option));
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    return out;
}

namespace {

bool is_listed(const std::vector<std::string>& names, std::string_view lower_name) {
    return std::find(names.begin(), names.end(), lower_name) != names.end();
}

} // namespace

UpstreamRequest upstream_request(std::string_view upstream_origin, const http::request_header<>& incoming,
                                 UploadMode upload, std::uint64_t content_length) {
    UpstreamRequest out;
    auto target = split_target(to_std(incoming.target()));
    out.url = std::string(upstream_origin);
    if (target.path.empty() && target.query.empty())
        out.url += '/';
    else
        out.url.append(target.path).append(target.query);
    out.method = std::string(to_std(incoming.method_string()));
    out.head = incoming.method() == http::verb::head;
    const bool bodyless = incoming.method() == http::verb::get || out.head;
    out.upload = bodyless ? UploadMode::none : upload;
    out.content_length = out.upload == UploadMode::sized ? content_length : 0;

    HeaderList connection;
    for (auto range = incoming.equal_range(http::field::connection); range.first != range.second;
         ++range.first)
        connection.emplace_back("connection", std::string(to_std(range.first->value())));
    const auto hop_names = connection_options(connection);
    for (const auto& field : incoming) {
        auto name = lower(to_std(field.name_string()));
        if (is_hop_by_hop(name) || is_listed(hop_names, name) || name == "content-length" || name == "host" ||
            name == "origin" || name == "referer")
            continue;
        // The relay answers the page's wish to hear before it sends its body itself; passed on, it
        // would hold the body back until the service says "100 Continue" or a second has passed.
        if (name == "expect" && lower(to_std(field.value())) == "100-continue")
            continue;
        out.headers.emplace_back(std::string(to_std(field.name_string())),
                                 std::string(to_std(field.value())));
    }
    out.headers.emplace_back("Origin", std::string(upstream_origin));
    out.headers.emplace_back("Referer", std::string(upstream_origin) + "/");
    return out;
}

bool is_token(std::string_view text) {
    static constexpr std::string_view MARKS = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               MARKS.find(c) != std::string_view::npos;
    });
}

bool is_safe_field_value(std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; built from the literal alone, the view would
    // stop before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool fits_in_a_field(std::string_view name, std::string_view value) {
    return name.size() <= MAX_FIELD_PART && value.size() <= MAX_FIELD_PART;
}

namespace {

// Whether every Content-Length value (each may be a list) gives the same decimal length; a page
// and a cache could otherwise each take another one and part ways on where the body ends.
bool lengths_agree(const HeaderList& headers) {
    // Values are compared as text, across fields and within lists: "5, 5" agrees, while "5, 05"
    // and "5," do not. Without any Content-Length the result is true.
    std::optional<std::string_view> length;
    for (const auto& [name, value] : headers) {
        if (lower(name) != "content-length")
            continue;
        std::string_view rest = value;
        for (;;) {
            const auto comma = rest.find(',');
            const auto one = trim_blanks(rest.substr(0, comma));
            if (one.empty() ||
                !std::all_of(one.begin(), one.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return false;
            if (length && *length != one)
                return false;
            length = one;
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    return true;
}

} // namespace

std::optional<RelayAnswerHead> relay_answer_head(const UpstreamHead& upstream, bool head_request,
                                                 unsigned page_version) {
    RelayAnswerHead out;
    auto& m = out.message;
    m.version(page_version);
    m.result(upstream.status);
    if (http::int_to_status(upstream.status) == http::status::unknown)
        m.reason(reason_for_unknown_status(upstream.status, upstream.reason));
    const auto hop_names = connection_options(upstream.headers);

    // A Content-Length beside a Transfer-Encoding describes nothing (the coding decides the length);
    // passing it on would make the page read a wrong amount.
    const bool upstream_coded =
        std::any_of(upstream.headers.begin(), upstream.headers.end(),
                    [](const auto& h) { return lower(h.first) == "transfer-encoding"; });
    if (upstream.bare_line_feed || (!upstream_coded && !lengths_agree(upstream.headers)))
        return std::nullopt;
    bool has_length = false;
    for (const auto& [name, value] : upstream.headers) {
        if (!is_token(name) || !fits_in_a_field(name, value))
            return std::nullopt;
        auto key = lower(name);
        if (is_hop_by_hop(key) || is_listed(hop_names, key))
            continue;
        if (key == "content-length") {
            if (upstream_coded)
                continue;
            has_length = true;
        }
        if (key == "set-cookie") {
            if (!is_visible_ascii(value))
                continue;
            m.insert(to_beast(name), rewrite_set_cookie(value));
            continue;
        }
        if (!is_safe_field_value(value))
            return std::nullopt;
        m.insert(to_beast(name), to_beast(value));
    }

    out.has_body =
        !(head_request || upstream.status == 204 || upstream.status == 304 || upstream.status < 200);
    if (out.has_body && !has_length) {
        if (page_version >= 11)
            m.chunked(true);
        else
            out.must_close = true;
    }
    return out;
}

std::string reason_for_unknown_status(unsigned status, std::string_view service_reason) {
    constexpr std::size_t LONGEST_REASON = 256;
    if (!service_reason.empty() && service_reason.size() <= LONGEST_REASON &&
        is_visible_ascii(service_reason))
        return std::string(service_reason);
    switch (status / 100) {
    case 1:
        return "Informational";
    case 2:
        return "Success";
    case 3:
        return "Redirection";
    case 4:
        return "Client Error";
    case 5:
        return "Server Error";
    default:
        return "Unknown";
    }
}

StaticAnswer unreachable_answer(bool head_only) {
    StaticAnswer answer{http::status::bad_gateway, 11};
    answer.set(http::field::content_type, "application/json; charset=utf-8");
    // Set from the text and not from the body, so a HEAD answer still announces the 36 bytes that
    // a GET would receive.
    answer.content_length(UNREACHABLE_BODY.size());
    // An answer to HEAD never carries a body: the page would read it as the start of the next answer.
    if (!head_only)
        answer.body() = {UNREACHABLE_BODY.data(), UNREACHABLE_BODY.size()};
    return answer;
}

} // namespace quib::server
