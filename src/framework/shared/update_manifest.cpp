/*
 * Reads an update offer from the manifest's JSON and decides whether it applies.
 * read_update_manifest() checks the members one after another and gives an Update only when all of
 * them fit; newer_update() then drops an offer that is not newer than the running version.
 * trusted_comment_names_version() ties a signed comment to the offered version by comparing text.
 */
#include "framework/shared/update_manifest.hpp"

#include "common/semver.hpp"
#include "framework/url.hpp"

#include <nlohmann/json.hpp>

namespace quib::fw {

namespace {

using json = nlohmann::json;

// A missing member, one of another type and an empty text all give the same error.
[[nodiscard]] result<std::string> text_member(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return fail(std::string("the update manifest has no ") + key);
    return it->get<std::string>();
}

} // namespace

result<Update> read_update_manifest(std::string_view body, std::string_view platform) {
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next line tests.
    const json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return fail("the update manifest is not JSON");
    Update update;
    auto version = text_member(doc, "version");
    if (!version)
        return propagate(version);
    if (!SemVer::parse(*version))
        return fail("the update manifest's version is not a version");
    update.version = std::move(*version);

    // Notes are optional: absent or null leaves the default, but any other type refuses the whole
    // manifest.
    if (auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
        if (!notes->is_string())
            return fail("the update manifest's notes are not text");
        update.notes = notes->get<std::string>();
    }

    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object())
        return fail("the update manifest has no platforms");
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end() || !entry->is_object())
        return fail("the update manifest has no package for this platform");
    auto url = text_member(*entry, "url");
    if (!url)
        return propagate(url);
    auto parsed = parse_url(*url);
    if (!parsed || parsed->scheme != "https" || !parsed->host || parsed->host->empty())
        return fail("the update package's address is not https");
    // Keeps the parsed address written out again, so the one used later is the one that was
    // checked.
    update.url = parsed->serialize();
    auto signature = text_member(*entry, "signature");
    if (!signature)
        return propagate(signature);
    update.signature = std::move(*signature);
    return update;
}

result<std::optional<Update>> newer_update(Update offer, std::string_view current_version) {
    auto current = SemVer::parse(current_version);
    auto offered = SemVer::parse(offer.version);
    if (!current || !offered)
        return fail("versions that cannot be compared");
    // An equal version is no update, and an older one is never offered.
    if (*offered <= *current)
        return std::optional<Update>{};
    return std::optional<Update>{std::move(offer)};
}

bool trusted_comment_names_version(std::string_view comment, std::string_view version) {
    const std::string wanted = "version:" + std::string(version);
    std::size_t start = 0;
    // Compares whole words: for version 1.2.3 the word "version:1.2.3" matches and
    // "version:1.2.30" does not. Repeated blanks give empty words, which never match. After the
    // last word `start` is size + 1, which ends the loop.
    while (start <= comment.size()) {
        auto end = comment.find_first_of(" \t", start);
        if (end == std::string_view::npos)
            end = comment.size();
        if (comment.substr(start, end - start) == wanted)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace quib::fw
