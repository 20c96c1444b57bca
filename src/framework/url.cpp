// Only absolute URLs are parsed; the rules follow the URL standard for what the program needs.
#include "framework/url.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace quib::fw {
namespace {

[[nodiscard]] result<Url> invalid() {
    return fail("Invalid URL");
}

// ASCII only, whatever the locale; a byte above 0x7f is no letter, whether char is signed or not.
bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// Also serves as a test: special_scheme() and Url::origin() treat a scheme with a default port as
// a network scheme. The comparison is exact, so the scheme must be in lower case already.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

bool special_scheme(std::string_view scheme) {
    return default_port(scheme) || scheme == "file";
}

// Which characters a part of the URL must escape. The sets do not simply grow in this order:
// fragment escapes "`" but not "#", and query the reverse. From query on, path and then userinfo
// each add to the one before.
enum class EncodeSet { c0, fragment, query, special_query, path, userinfo };

bool needs_encoding(unsigned char c, EncodeSet set) {
    // Control characters and bytes from 0x7f up are escaped in every set, so UTF-8 text is escaped
    // byte by byte: C3 A9 becomes "%C3%A9". "%" is in no set, which leaves existing escapes such
    // as "%20" alone instead of turning them into "%2520".
    if (c < 0x20 || c > 0x7e)
        return true;
    if (set == EncodeSet::c0)
        return false;
    const bool fragment_set = c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    if (set == EncodeSet::fragment)
        return fragment_set;
    const bool query_set = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    if (set == EncodeSet::query)
        return query_set;
    if (set == EncodeSet::special_query)
        return query_set || c == '\'';
    const bool path_set = query_set || c == '?' || c == '`' || c == '{' || c == '}';
    if (set == EncodeSet::path)
        return path_set;
    return path_set || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' ||
           c == ']' || c == '^' || c == '|';
}

std::string encode(std::string_view s, EncodeSet set) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        // The unsigned cast matters: a negative char would give a negative index into digits
        // below.
        auto c = static_cast<unsigned char>(ch);
        if (needs_encoding(c, set)) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xf];
        } else {
            out += ch;
        }
    }
    return out;
}

// A "%" without two hex digits after it is kept as it stands. Decoding is done once: "%2541" gives
// "%41", not "A".
std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// One part of an IPv4 address in decimal, octal ("0" prefix) or hexadecimal ("0x" prefix).
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
    if (part.empty())
        return std::nullopt;
    int base = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        base = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        base = 8;
    }
    // A bare "0x" has no digits left and counts as 0. A plain "0" never gets here empty, because
    // the octal prefix needs at least two characters.
    if (part.empty())
        return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        int d;
        if (is_digit(c))
            d = c - '0';
        else if (base == 16 && is_hex(c))
            d = lower(c) - 'a' + 10;
        else
            return std::nullopt;
        // Catches 8 and 9 in an octal part: "08" is not a number.
        if (d >= base)
            return std::nullopt;
        // The value is at most 2^32 before this step, so the product fits 64 bits however many
        // digits follow.
        value = value * base + d;
        if (value > 0xffffffffull)
            value = 0x100000000ull; // saturate: too large either way
    }
    return value;
}

// The host's labels between dots, empty ones included ("a..b." gives "a", "", "b", "").
std::vector<std::string_view> dot_labels(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

// Decides whether a host must be an IPv4 address, by its last label and with one trailing dot
// ignored. Once this says yes there is no way back to a name: "example.08" ends in digits, fails
// in parse_ipv4() and makes the URL invalid.
bool ends_in_number(std::string_view host) {
    auto parts = dot_labels(host);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    auto last = parts.back();
    // Tested before ipv4_number(), which would refuse "09" and let it pass as a name.
    if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit))
        return true;
    return ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' && lower(last[1]) == 'x';
}

std::optional<std::string> parse_ipv4(std::string_view host) {
    auto parts = dot_labels(host);
    if (parts.size() > 1 && parts.back().empty())
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto p : parts) {
        auto n = ipv4_number(p);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255)
            return std::nullopt;
    // The last number fills all the bytes that the earlier ones leave. With four parts its limit
    // is 2^8, with two it is 2^24, and with one 2^32.
    if (numbers.back() >= (1ull << (8 * (5 - numbers.size()))))
        return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", unsigned(address >> 24) & 255,
                  unsigned(address >> 16) & 255, unsigned(address >> 8) & 255, unsigned(address) & 255);
    return std::string(buf);
}

// "[...]" with the address inside; answers the bracketed standard form.
std::optional<std::string> parse_ipv6(std::string_view text) {
    std::array<std::uint16_t, 8> pieces{};
    int index = 0;
    std::optional<int> compress;
    std::size_t i = 0;
    if (text.substr(0, 2) == "::") {
        i = 2;
        compress = index = 0;
    } else if (!text.empty() && text[0] == ':') {
        return std::nullopt;
    }
    while (i < text.size()) {
        if (index == 8)
            return std::nullopt;
        // A colon where a group should start is the second half of "::", since the first was
        // consumed with the group before it. A second "::" would make the lengths ambiguous and is
        // refused.
        if (text[i] == ':') {
            if (compress)
                return std::nullopt;
            ++i;
            compress = ++index;
            continue;
        }
        std::uint32_t value = 0;
        std::size_t length = 0;
        // Takes four hex digits at most; a fifth is then met where a colon is expected and fails
        // there.
        while (length < 4 && i < text.size() && is_hex(text[i])) {
            value = value * 16 + (is_digit(text[i]) ? text[i] - '0' : lower(text[i]) - 'a' + 10);
            ++i;
            ++length;
        }
        if (i < text.size() && text[i] == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0 || index > 6)
                return std::nullopt;
            // The digits just read were taken as hex, so step back and read them again as decimal.
            i -= length;
            auto v4 = text.substr(i);
            int seen = 0;
            std::size_t pos = 0;
            std::uint32_t address = 0;
            while (pos < v4.size()) {
                std::size_t end = pos;
                while (end < v4.size() && is_digit(v4[end]))
                    ++end;
                // Each number has one to three digits and no leading zero, stricter than
                // parse_ipv4(), which would read "010" as octal 8.
                if (end == pos || end - pos > 3 || (end - pos > 1 && v4[pos] == '0'))
                    return std::nullopt;
                int n = std::stoi(std::string(v4.substr(pos, end - pos)));
                if (n > 255)
                    return std::nullopt;
                address = address * 256 + n;
                ++seen;
                if (end < v4.size()) {
                    // Refuses anything after the fourth number, and a dot with no number behind
                    // it.
                    if (v4[end] != '.' || seen == 4 || end + 1 == v4.size())
                        return std::nullopt;
                    ++end;
                }
                pos = end;
            }
            if (seen != 4)
                return std::nullopt;
            pieces[index++] = static_cast<std::uint16_t>(address >> 16);
            pieces[index++] = static_cast<std::uint16_t>(address & 0xffff);
            i = text.size();
            break;
        }
        if (i < text.size()) {
            if (text[i] != ':')
                return std::nullopt;
            ++i;
            // A single colon at the end is an error. In "1::" the second colon is still to come,
            // so that form passes.
            if (i == text.size())
                return std::nullopt;
        }
        if (length == 0)
            return std::nullopt;
        pieces[index++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces read after "::" to the end, last one first, leaving zeros in the gap.
        // For "1::2" the 2 sits in piece 2 with index 3 and compress 2, so one swap brings it to
        // piece 7.
        int swaps = index - *compress;
        index = 7;
        while (index != 0 && swaps > 0) {
            std::swap(pieces[index], pieces[*compress + swaps - 1]);
            --index;
            --swaps;
        }
    } else if (index != 8) {
        return std::nullopt;
    }
    // The longest run of two or more zero pieces is written as "::".
    int best = -1, best_len = 1;
    for (int s = 0; s < 8;) {
        if (pieces[s] != 0) {
            ++s;
            continue;
        }
        int e = s;
        while (e < 8 && pieces[e] == 0)
            ++e;
        // Starting from a length of 1 keeps a lone zero piece written out, and the strict
        // comparison picks the first of equal runs: 1:0:0:2:0:0:3:4 becomes "[1::2:0:0:3:4]".
        if (e - s > best_len) {
            best = s;
            best_len = e - s;
        }
        s = e;
    }
    std::string out = "[";
    for (int p = 0; p < 8; ++p) {
        if (p == best) {
            // The piece before the run has already written its colon, so one more completes the
            // "::"; at the start both are needed.
            out += p == 0 ? "::" : ":";
            // One less than the run, because the loop's own increment adds the last step.
            p += best_len - 1;
            continue;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "%x", pieces[p]);
        out += buf;
        if (p != 7)
            out += ':';
    }
    return out + "]";
}

// "%" is not listed here. parse_host() refuses it separately after decoding a special host, while
// other hosts may keep their escapes.
bool forbidden_host_char(unsigned char c) {
    switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

// Brackets mean IPv6 for any scheme. Otherwise a special scheme's host is decoded, lowered and
// perhaps read as IPv4, while another scheme's host keeps its case and has only control and
// non-ASCII bytes escaped.
[[nodiscard]] result<std::string> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        // Also refuses a lone "[", so the size is at least 2 when the brackets are cut off.
        if (input.back() != ']')
            return fail("Invalid URL");
        auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
        if (!v6)
            return fail("Invalid URL");
        return *v6;
    }
    if (!special) {
        for (char c : input)
            if (forbidden_host_char(static_cast<unsigned char>(c)))
                return fail("Invalid URL");
        return encode(input, EncodeSet::c0);
    }
    // Decoding comes before lowering and before the checks, so "EX%41MPLE.com" becomes
    // "example.com", and an escaped "/" or "@" is refused like a plain one.
    std::string domain = lowered(percent_decode(input));
    if (domain.empty())
        return fail("Invalid URL");
    for (char ch : domain) {
        auto c = static_cast<unsigned char>(ch);
        // Internationalised names arrive from the web view already in their ASCII form.
        if (forbidden_host_char(c) || c < 0x20 || c >= 0x7f || c == '%')
            return fail("Invalid URL");
    }
    if (ends_in_number(domain)) {
        auto v4 = parse_ipv4(domain);
        if (!v4)
            return fail("Invalid URL");
        return *v4;
    }
    return domain;
}

// The escaped spellings count as dots too; otherwise "%2e%2e" would stay in the path as an
// ordinary segment.
bool single_dot(std::string_view s) {
    return s == "." || lowered(s) == "%2e";
}
bool double_dot(std::string_view s) {
    auto l = lowered(s);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Resolves dot segments while splitting: "/a/b/../c" gives "/a/c", and a ".." with nothing left to
// remove is ignored. Backslashes separate segments for special schemes only. Empty input still
// yields one empty segment, hence "/".
std::string parse_path(std::string_view input, bool special) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    if (!input.empty() && (input[0] == '/' || (special && input[0] == '\\')))
        start = 1;
    for (;;) {
        std::size_t end = start;
        while (end < input.size() && input[end] != '/' && !(special && input[end] == '\\'))
            ++end;
        auto segment = input.substr(start, end - start);
        const bool last = end >= input.size();
        if (double_dot(segment)) {
            if (!segments.empty())
                segments.pop_back();
            // A dot segment at the end leaves an empty one behind to keep the trailing slash:
            // "/a/b/.." gives "/a/".
            if (last)
                segments.emplace_back();
        } else if (single_dot(segment)) {
            if (last)
                segments.emplace_back();
        } else {
            segments.push_back(encode(segment, EncodeSet::path));
        }
        if (last)
            break;
        start = end + 1;
    }
    std::string out;
    for (auto& s : segments)
        out += "/" + s;
    return out;
}

} // namespace

bool Url::special() const {
    return special_scheme(scheme);
}

std::string Url::origin() const {
    // File URLs and schemes without a default port have no origin to compare, so all of them
    // answer the text "null".
    if (!default_port(scheme) || !host)
        return "null";
    std::string out = scheme + "://" + *host;
    if (port)
        out += ":" + std::to_string(*port);
    return out;
}

std::string Url::serialize() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty())
                out += ":" + password;
            out += "@";
        }
        out += *host;
        if (port)
            out += ":" + std::to_string(*port);
    } else if (path.starts_with("//")) {
        // Without a host, a path that starts with an empty segment would read back as an authority.
        out += "/.";
    }
    out += path;
    // A query that is present but empty still writes its "?", and the same goes for the fragment's
    // "#".
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

// Peels the text from both ends: scheme, then fragment and query, then authority, and what is left
// is the path. The parts are stored normalised, so equal addresses written differently can compare
// equal. Every failure gives the same error.
[[nodiscard]] result<Url> parse_url(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    std::string input;
    for (char c : text.substr(begin, end - begin))
        if (c != '\t' && c != '\n' && c != '\r')
            input += c;

    if (input.empty() || !is_alpha(input[0]))
        return invalid();
    std::size_t colon = 1;
    while (colon < input.size() && (is_alpha(input[colon]) || is_digit(input[colon]) || input[colon] == '+' ||
                                    input[colon] == '-' || input[colon] == '.'))
        ++colon;
    if (colon >= input.size() || input[colon] != ':')
        return invalid();

    Url url;
    url.scheme = lowered(std::string_view(input).substr(0, colon));
    const bool special = url.special();
    std::string_view rest = std::string_view(input).substr(colon + 1);

    // The fragment and the query come off the end first; neither takes part in the rest.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = encode(rest.substr(hash + 1), EncodeSet::fragment);
        rest = rest.substr(0, hash);
    }
    // The fragment is already cut off, so in "a#b?c" the "?" stays part of the fragment.
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = encode(rest.substr(question + 1), special ? EncodeSet::special_query : EncodeSet::query);
        rest = rest.substr(0, question);
    }

    auto slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    bool has_authority = false;
    if (url.scheme == "file") {
        has_authority = rest.size() >= 2 && slash(rest[0]) && slash(rest[1]);
        if (has_authority)
            rest.remove_prefix(2);
        else
            url.host = "";
    } else if (special) {
        // Any number of slashes or backslashes is accepted, even none: "https:example.com" and
        // "https:\\example.com" both name the host example.com.
        while (!rest.empty() && slash(rest.front()))
            rest.remove_prefix(1);
        has_authority = true;
    } else if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        has_authority = true;
    }

    if (has_authority) {
        std::size_t stop = 0;
        while (stop < rest.size() && !slash(rest[stop]))
            ++stop;
        std::string_view authority = rest.substr(0, stop);
        rest.remove_prefix(stop);
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            auto userinfo = authority.substr(0, at);
            authority.remove_prefix(at + 1);
            // The first colon ends the username; later ones belong to the password and are escaped
            // as "%3A".
            auto sep = userinfo.find(':');
            url.username = encode(userinfo.substr(0, sep), EncodeSet::userinfo);
            if (sep != std::string_view::npos)
                url.password = encode(userinfo.substr(sep + 1), EncodeSet::userinfo);
        }
        std::string_view host_text = authority;
        std::string_view port_text;
        // An IPv6 address holds colons itself, so the search for the port's colon starts at the
        // closing bracket: "[::1]:8080" gives port 8080.
        std::size_t port_sep = !authority.empty() && authority.front() == '[' ? authority.find(']') : 0;
        if (port_sep == std::string_view::npos)
            return invalid();
        port_sep = authority.find(':', port_sep);
        if (port_sep != std::string_view::npos) {
            host_text = authority.substr(0, port_sep);
            port_text = authority.substr(port_sep + 1);
        }
        if (!port_text.empty()) {
            if (!std::all_of(port_text.begin(), port_text.end(), is_digit))
                return invalid();
            std::uint32_t port = 0;
            for (char c : port_text) {
                port = port * 10 + (c - '0');
                // Checked after each digit, so a long run of digits cannot overflow the sum.
                if (port > 65535)
                    return invalid();
            }
            if (port != default_port(url.scheme))
                url.port = static_cast<std::uint16_t>(port);
        }
        if (host_text.empty()) {
            if (special && url.scheme != "file")
                return invalid();
            url.host = "";
        } else {
            auto host = parse_host(host_text, special);
            if (!host)
                return invalid();
            url.host = url.scheme == "file" && *host == "localhost" ? "" : *host;
        }
        url.path = special || !rest.empty() ? parse_path(rest, special) : "";
        if (special && url.path.empty())
            url.path = "/";
    } else if (url.scheme == "file") {
        url.path = parse_path(rest, true);
        if (url.path.empty())
            url.path = "/";
    } else if (!rest.empty() && rest.front() == '/') {
        url.path = parse_path(rest, false);
    } else {
        // With no leading slash the path is opaque, as in "mailto:a@b": it is not split, and dots
        // in it are not resolved.
        url.path = encode(rest, EncodeSet::c0);
    }
    return url;
}

} // namespace quib::fw
