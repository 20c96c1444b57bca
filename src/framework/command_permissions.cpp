/*
 * Decides whether a page in a window may call a command, and lists the origins that remote grants
 * name. A command without grants is refused. Otherwise a single grant has to match both the window
 * label and the page address; halves of two grants do not add up. Labels and URL paths share one
 * glob matcher, while scheme, host and port must be equal.
 */
#include "framework/command_permissions.hpp"

#include "framework/url.hpp"

#include <algorithm>

namespace quib::fw {
namespace {

bool glob_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // On a mismatch the latest star takes one more character and matching resumes after
            // it. For "a*c" on "abcc" the star ends up holding "bc".
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Leftover stars match nothing, so "a*" accepts "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool label_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return glob_match(p, label); });
}

bool page_matches(const CommandGrant& grant, std::string_view page_url) {
    if (grant.context == CommandGrant::Context::local)
        return false;
    auto pattern = parse_url(grant.pattern);
    auto page = parse_url(page_url);
    // Refuses addresses without a host before the optionals are dereferenced below.
    if (!pattern || !page || !pattern->host || !page->host)
        return false;
    return pattern->scheme == page->scheme && *pattern->host == *page->host && pattern->port == page->port &&
           glob_match(pattern->path, page->path);
}

} // namespace

bool CommandPermissions::allows(std::string_view command, std::string_view window_label,
                                std::string_view page_url) const {
    auto it = grants.find(command);
    if (it == grants.end())
        return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const CommandGrant& g) {
        // A label listed under either windows or webviews is enough.
        return (label_matches(g.windows, window_label) || label_matches(g.webviews, window_label)) &&
               page_matches(g, page_url);
    });
}

std::vector<std::string> CommandPermissions::remote_origins() const {
    std::vector<std::string> out;
    for (const auto& [name, list] : grants)
        for (const auto& g : list) {
            if (g.context != CommandGrant::Context::remote)
                continue;
            auto pattern = parse_url(g.pattern);
            if (!pattern)
                continue;
            auto origin = pattern->origin();
            // "null" stands for an opaque origin, which identifies no site.
            if (origin != "null" && std::find(out.begin(), out.end(), origin) == out.end())
                out.push_back(origin);
        }
    return out;
}

} // namespace quib::fw
