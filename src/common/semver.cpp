/*
 * Parses, prints and orders semantic versions. Parsing cuts the text from its end: build metadata
 * first, then the pre-release, then exactly three numbers. The ordering relies on the checks made
 * there, since it compares numeric identifiers as text without converting them.
 */
#include "common/semver.hpp"

#include <charconv>
#include <optional>

namespace quib {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_ident_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// True for an empty string as well, so the parsing helpers test for emptiness separately.
bool all_digits(std::string_view s) {
    for (char c : s)
        if (!is_digit(c))
            return false;
    return true;
}

// A numeric part: digits only, no leading zero, fits in 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
    if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A number above 18446744073709551615 makes from_chars report an error, so it is refused
    // instead of wrapping.
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// Dot-separated identifiers, none empty; numeric pre-release identifiers have no leading zero.
bool valid_identifiers(std::string_view s, bool pre_release) {
    if (s.empty())
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        const std::string_view id =
            s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Catches a leading, doubled or trailing dot: after "a." start equals the length and the
        // last piece is empty.
        if (id.empty())
            return false;
        for (char c : id)
            if (!is_ident_char(c))
                return false;
        // "01" is refused in a pre-release while "0" and "01a" pass; build metadata may hold "01".
        if (pre_release && all_digits(id) && id.size() > 1 && id[0] == '0')
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_num = all_digits(a), b_num = all_digits(b);
    if (a_num && b_num) {
        // Valid numeric identifiers have no leading zeros, so the longer one is the larger.
        if (a.size() != b.size())
            return a.size() <=> b.size();
        // With equal lengths, text order is numeric order, so identifiers too long for 64 bits
        // still compare correctly.
        return a.compare(b) <=> 0;
    }
    // A numeric identifier sorts below one with letters or a hyphen: "1.0.0-9" comes before
    // "1.0.0-alpha".
    if (a_num != b_num)
        return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

} // namespace

result<SemVer> SemVer::parse(std::string_view text) {
    auto invalid = [&] { return fail("invalid semantic version \"" + std::string(text) + "\""); };
    SemVer v;
    std::string_view rest = text;
    // The plus is cut off before the dash is looked for, as build metadata may contain dashes:
    // "1.0.0+a-b" has no pre-release.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        v.build = std::string(rest.substr(plus + 1));
        if (!valid_identifiers(v.build, false))
            return invalid();
        rest = rest.substr(0, plus);
    }
    // Only the first dash separates; later ones belong to the pre-release, so "1.0.0-x-y" gives
    // "x-y".
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(rest.substr(dash + 1));
        if (!valid_identifiers(v.pre, true))
            return invalid();
        rest = rest.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = rest.find('.');
        if ((i < 2) != (dot != std::string_view::npos))
            return invalid();
        auto number = parse_number(rest.substr(0, dot));
        if (!number)
            return invalid();
        *parts[i] = *number;
        rest = i < 2 ? rest.substr(dot + 1) : std::string_view();
    }
    return v;
}

std::string SemVer::to_string() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty())
        out += "-" + pre;
    if (!build.empty())
        out += "+" + build;
    return out;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
    if (auto c = major <=> other.major; std::is_neq(c))
        return c;
    if (auto c = minor <=> other.minor; std::is_neq(c))
        return c;
    if (auto c = patch <=> other.patch; std::is_neq(c))
        return c;
    // A pre-release sorts before the release itself.
    if (pre.empty() || other.pre.empty())
        return pre.empty() <=> other.pre.empty();
    std::string_view a = pre, b = other.pre;
    while (true) {
        const std::size_t da = a.find('.'), db = b.find('.');
        if (auto c = compare_identifier(a.substr(0, da), b.substr(0, db)); std::is_neq(c))
            return c;
        const bool a_more = da != std::string_view::npos, b_more = db != std::string_view::npos;
        // All identifiers so far were equal, so the side with more left is the larger: "alpha"
        // sorts before "alpha.1", and two lists ending together are equal.
        if (!a_more || !b_more)
            return a_more <=> b_more;
        a = a.substr(da + 1);
        b = b.substr(db + 1);
    }
}

} // namespace quib
