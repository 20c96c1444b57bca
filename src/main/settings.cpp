#include "main/settings.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>

namespace quib {
namespace {

// The index is also the field's position in the array form and its case in field, so reordering
// changes what stored arrays mean.
constexpr std::array<std::string_view, 4> field_names = {"defaultPlayer", "openAtLogin", "mediaKeysTrusted",
                                                         "trayIcon"};

// The default case stands for index 3; callers keep the index below field_names.size().
bool* field(Settings& s, std::size_t index) {
    switch (index) {
    case 0:
        return &s.defaultPlayer;
    case 1:
        return &s.openAtLogin;
    case 2:
        return &s.mediaKeysTrusted;
    default:
        return &s.trayIcon;
    }
}

} // namespace

result<Settings> read_settings(std::string_view bytes) {
    // The reader would skip a byte-order mark, which is not whitespace.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return fail("invalid JSON");
    // The reader takes a NUL byte for the end of the text and would accept what comes before it; no
    // JSON text holds one, not even inside a string.
    if (bytes.find('\0') != std::string_view::npos)
        return fail("invalid JSON");
    // A field given twice must fail, so the top-level object's keys are watched while parsing; a
    // repeated unknown key is skipped like any other.
    std::set<std::string, std::less<>> seen;
    std::string duplicate;
    auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (depth == 1 && event == nlohmann::json::parse_event_t::key) {
            const auto& key = parsed.get_ref<const std::string&>();
            const bool is_field = std::find(field_names.begin(), field_names.end(), key) != field_names.end();
            if (is_field && !seen.insert(key).second && duplicate.empty())
                duplicate = key;
        }
        return true;
    };
    nlohmann::json doc = nlohmann::json::parse(bytes.begin(), bytes.end(), watch, false);
    if (doc.is_discarded())
        return fail("invalid JSON");
    Settings s;
    if (doc.is_object()) {
        for (std::size_t i = 0; i < field_names.size(); ++i) {
            if (duplicate == field_names[i])
                return fail("duplicate field `" + duplicate + "`");
            auto it = doc.find(std::string(field_names[i]));
            if (it == doc.end())
                continue;
            if (!it->is_boolean())
                return fail("invalid type, expected a boolean");
            *field(s, i) = it->get<bool>();
        }
        return s;
    }
    if (doc.is_array()) {
        if (doc.size() > field_names.size())
            return fail("invalid length, expected struct Settings with 4 elements");
        for (std::size_t i = 0; i < doc.size(); ++i) {
            if (!doc[i].is_boolean())
                return fail("invalid type, expected a boolean");
            *field(s, i) = doc[i].get<bool>();
        }
        return s;
    }
    return fail("invalid type, expected struct Settings");
}

std::string write_settings(const Settings& s) {
    // The ordered type keeps insertion order; the plain one sorts by key and would put
    // mediaKeysTrusted before openAtLogin.
    nlohmann::ordered_json j;
    j["defaultPlayer"] = s.defaultPlayer;
    j["openAtLogin"] = s.openAtLogin;
    j["mediaKeysTrusted"] = s.mediaKeysTrusted;
    j["trayIcon"] = s.trayIcon;
    return j.dump();
}

} // namespace quib
