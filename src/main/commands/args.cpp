/*
 * Turns one JSON argument of a page command into the typed value its body takes. decode_arg picks
 * a reader by the argument's kind: single values go straight to a scalar or enumeration reader,
 * while records go through read_struct, which walks a list of fields and lets each one write into
 * the record. A failure at any depth is returned at once, so no half-filled record gets out. Menu
 * items may hold further menu items, so their two readers call each other.
 */
#include "main/commands/args.hpp"

#include <array>
#include <functional>

namespace quib::commands {
namespace {

// One row of a record's field list. The row's place matters as well as its name: it is the field's
// index when the record is sent as an array, and it decides which missing field is reported first.
template <class R>
struct Field {
    const char* name;
    bool required;
    std::function<result<void>(const Node&, R&)> read;
};

// A record read as the reader reads a struct: an object (unknown keys skipped, a field given twice
// refused, required fields checked at the end in field order) or an array of exactly its fields.
template <class R>
[[nodiscard]] result<R> read_struct(const Node& node, std::string_view name,
                                    const std::vector<Field<R>>& fields) {
    // Value-initialised, so an optional field that the page leaves out keeps the default of the
    // record's type.
    R record{};
    const std::string struct_name = "struct " + std::string(name);
    if (node.json.is_object()) {
        std::vector<bool> seen(fields.size(), false);
        for (const auto& [key, value] : node.json.items()) {
            std::size_t i = 0;
            while (i < fields.size() && key != fields[i].name)
                ++i;
            // Index i ran past the last row, so the key is unknown: its value is skipped without
            // being read or checked for duplicates.
            if (i == fields.size())
                continue;
            // The parsed object lists a repeated key only once, so the repeat has to be asked of
            // the node. This comes before the value is read, so a repeated field is refused
            // whatever its value is.
            if (node.duplicated(key))
                return fail("duplicate field `" + key + "`");
            if (auto r = fields[i].read(node.member(key), record); !r)
                return propagate(r);
            // Marks presence, not content: a field sent as null counts as seen, and its reader
            // decides whether null is acceptable.
            seen[i] = true;
        }
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].required && !seen[i])
                return fail("missing field `" + std::string(fields[i].name) + "`");
        return record;
    }
    if (node.json.is_array()) {
        const std::size_t n = node.json.size();
        // In array form even optional fields need an element, with null standing for none. A
        // NowPlaying array of 11 elements fails with "invalid length 11, expected struct
        // NowPlaying with 12 elements", but only after those 11 were read, so a bad element among
        // them is reported instead.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i >= n)
                return fail("invalid length " + std::to_string(n) + ", expected " + struct_name + " with " +
                            std::to_string(fields.size()) + " elements");
            if (auto r = fields[i].read(node.element(i), record); !r)
                return propagate(r);
        }
        if (n > fields.size())
            return fail("invalid length " + std::to_string(n) + ", expected fewer elements in array");
        return record;
    }
    return fail(invalid_type(node.json, struct_name));
}

// A unit-only enumeration: its name as a string, or an object with the name as its one key and
// null as its value.
template <class E, std::size_t N>
[[nodiscard]] result<E> read_enum(const Json& value, const std::array<std::string_view, N>& names) {
    // The index of the matching name becomes the enumerator, so each name array must keep the
    // order of its enumeration. "close" is at index 5 of window_action_names and gives
    // WindowAction::close, the sixth enumerator. Matching is exact, including case, and a failure
    // lists the accepted names.
    auto lookup = [&](const std::string& name) -> result<E> {
        for (std::size_t i = 0; i < N; ++i)
            if (names[i] == name)
                return static_cast<E>(i);
        std::string out = "unknown variant `" + name + "`, expected one of ";
        for (std::size_t i = 0; i < N; ++i)
            out += (i ? ", `" : "`") + std::string(names[i]) + "`";
        return fail(out);
    };
    if (value.is_string())
        return lookup(value.get<std::string>());
    if (value.is_object()) {
        if (value.size() != 1)
            return fail("invalid value: map, expected map with a single key");
        // The name is checked before its value: {"close": null} is accepted, {"close": 1} fails on
        // the value, and an unknown name fails as an unknown variant whatever it holds.
        auto it = value.items().begin();
        auto variant = lookup(it.key());
        if (!variant)
            return variant;
        if (!it.value().is_null())
            return fail(invalid_type(it.value(), "unit variant"));
        return variant;
    }
    return fail(invalid_type(value, "string or map"));
}

// Read in both directions: read_enum turns a name into its index and window_action_name turns the
// enumerator back. A new action must go at the same position here and in WindowAction.
constexpr std::array<std::string_view, 7> window_action_names = {
    "drag", "toggle-maximize", "enter-cinema", "exit-cinema", "minimize", "close", "is-maximized"};
constexpr std::array<std::string_view, 3> update_action_names = {"connect", "check", "install"};
constexpr std::array<std::string_view, 5> kind_names = {"normal", "separator", "checkbox", "radio", "share"};

// Null becomes an empty optional and anything else must pass read_string, so a wrong type is an
// error and not treated as absent.
[[nodiscard]] result<std::optional<std::string>> read_optional_string(const Json& v) {
    if (v.is_null())
        return std::optional<std::string>{};
    auto s = read_string(v);
    if (!s)
        return propagate(s);
    return std::optional<std::string>{*s};
}

[[nodiscard]] result<std::optional<bool>> read_optional_bool(const Json& v) {
    if (v.is_null())
        return std::optional<bool>{};
    auto b = read_bool(v);
    if (!b)
        return propagate(b);
    return std::optional<bool>{*b};
}

// Builds the reader for one optional text member. R appears only in the result type, so callers
// have to name it, while T is deduced from the member pointer. The pointer is captured by value,
// which lets the returned function live on in a static field list.
template <class R, class T>
std::function<result<void>(const Node&, R&)> text_field(std::optional<std::string> T::*member) {
    return [member](const Node& n, R& r) -> result<void> {
        auto v = read_optional_string(n.json);
        if (!v)
            return propagate(v);
        r.*member = *v;
        return {};
    };
}

std::function<result<void>(const Node&, NowPlaying&)> number_field(double NowPlaying::*member) {
    return [member](const Node& n, NowPlaying& r) -> result<void> {
        auto v = read_f64(n.json);
        if (!v)
            return propagate(v);
        r.*member = *v;
        return {};
    };
}

std::function<result<void>(const Node&, NowPlaying&)> bool_field(bool NowPlaying::*member) {
    return [member](const Node& n, NowPlaying& r) -> result<void> {
        auto v = read_bool(n.json);
        if (!v)
            return propagate(v);
        r.*member = *v;
        return {};
    };
}

// Keeps "not said" apart from false: a missing or null field leaves the optional empty, so whoever
// uses the item can apply its own default.
std::function<result<void>(const Node&, MenuItem&)>
optional_bool_field(std::optional<bool> MenuItem::*member) {
    return [member](const Node& n, MenuItem& r) -> result<void> {
        auto v = read_optional_bool(n.json);
        if (!v)
            return propagate(v);
        r.*member = *v;
        return {};
    };
}

// One bad item fails the whole list, and order is kept. An empty array gives an empty list. Each
// item may lead back here through its "submenu" field, so nesting is followed as deep as the page
// sent it.
[[nodiscard]] result<std::vector<MenuItem>> read_menu_items(const Node& node) {
    if (!node.json.is_array())
        return fail(invalid_type(node.json, "a sequence"));
    std::vector<MenuItem> items;
    for (std::size_t i = 0; i < node.json.size(); ++i) {
        auto item = read_menu_item(node.element(i));
        if (!item)
            return propagate(item);
        items.push_back(std::move(*item));
    }
    return items;
}

// Both coordinates are required once a position is given: {"x": 10} fails with "missing field
// `y`", while [10, 20] reads as x 10 and y 20. Null is dealt with by decode_arg before it calls
// this.
[[nodiscard]] result<MenuPosition> read_menu_position(const Node& node) {
    static const std::vector<Field<MenuPosition>> fields = {
        {"x", true,
         [](const Node& n, MenuPosition& p) -> result<void> {
             auto v = read_f64(n.json);
             if (!v)
                 return propagate(v);
             p.x = *v;
             return {};
         }},
        {"y", true,
         [](const Node& n, MenuPosition& p) -> result<void> {
             auto v = read_f64(n.json);
             if (!v)
                 return propagate(v);
             p.y = *v;
             return {};
         }},
    };
    return read_struct(node, "MenuPosition", fields);
}

// Moves a typed result into the variant. T selects the alternative, so a reader's return type
// settles which type the command body has to ask for.
template <class T>
[[nodiscard]] result<ArgValue> lift(result<T> r) {
    if (!r)
        return propagate(r);
    return ArgValue{std::move(*r)};
}

} // namespace

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(reason);
}

// Indexes the array without a bounds check, so the action must be one of the declared enumerators,
// as values from read_enum are.
std::string_view window_action_name(WindowAction action) {
    return window_action_names[static_cast<int>(action)];
}

// The five texts may be absent or null, the other seven fields must be present. An empty object
// therefore fails on "durationMs", the first required row. In array form the rows give the
// positions, with durationMs at index 5, so reordering them changes what such an array means.
// Number ranges are not checked here.
[[nodiscard]] result<NowPlaying> read_now_playing(const Node& node) {
    static const std::vector<Field<NowPlaying>> fields = {
        {"roomId", false, text_field<NowPlaying>(&NowPlaying::roomId)},
        {"roomName", false, text_field<NowPlaying>(&NowPlaying::roomName)},
        {"title", false, text_field<NowPlaying>(&NowPlaying::title)},
        {"publisher", false, text_field<NowPlaying>(&NowPlaying::publisher)},
        {"thumbnailUrl", false, text_field<NowPlaying>(&NowPlaying::thumbnailUrl)},
        {"durationMs", true, number_field(&NowPlaying::durationMs)},
        {"positionMs", true, number_field(&NowPlaying::positionMs)},
        {"positionAt", true, number_field(&NowPlaying::positionAt)},
        {"volume", true, number_field(&NowPlaying::volume)},
        {"isPlaying", true, bool_field(&NowPlaying::isPlaying)},
        {"canPlay", true, bool_field(&NowPlaying::canPlay)},
        {"canSkip", true, bool_field(&NowPlaying::canSkip)},
    };
    return read_struct(node, "NowPlaying", fields);
}

// No field is required, so an empty object is a valid item with the defaults of MenuItem. A null
// "type" or "submenu" returns before writing and leaves the default too. The static list is
// finished before any of its readers run, so the recursion through "submenu" does not re-enter its
// initialisation.
[[nodiscard]] result<MenuItem> read_menu_item(const Node& node) {
    static const std::vector<Field<MenuItem>> fields = {
        {"type", false,
         [](const Node& n, MenuItem& r) -> result<void> {
             if (n.json.is_null())
                 return {};
             auto kind = read_enum<MenuItem::Kind>(n.json, kind_names);
             if (!kind)
                 return propagate(kind);
             r.kind = *kind;
             return {};
         }},
        {"id", false, text_field<MenuItem>(&MenuItem::id)},
        {"label", false, text_field<MenuItem>(&MenuItem::label)},
        {"enabled", false, optional_bool_field(&MenuItem::enabled)},
        {"checked", false, optional_bool_field(&MenuItem::checked)},
        {"url", false, text_field<MenuItem>(&MenuItem::url)},
        {"submenu", false,
         [](const Node& n, MenuItem& r) -> result<void> {
             if (n.json.is_null())
                 return {};
             auto items = read_menu_items(n);
             if (!items)
                 return propagate(items);
             r.submenu = std::move(*items);
             return {};
         }},
    };
    return read_struct(node, "Item", fields);
}

[[nodiscard]] result<ArgValue> decode_arg(const ArgSpec& spec, std::string_view command, const Node& payload,
                                          const fw::Window& window) {
    const std::string key(spec.key);
    // A payload that is not an object has no keys: required arguments are then reported missing
    // and optional ones come out empty.
    const bool present = payload.json.is_object() && payload.json.contains(key);
    const bool optional = spec.kind == ArgKind::optional_text || spec.kind == ArgKind::optional_channel ||
                          spec.kind == ArgKind::menu_position;
    if (!present) {
        // Each optional kind returns an empty optional of its own type, not the variant's empty
        // state, so a body asks for the same type whether or not the page sent the argument.
        // Calling "floating" without "roomId" gives an empty optional string.
        if (optional) {
            if (spec.kind == ArgKind::optional_text)
                return ArgValue{std::optional<std::string>{}};
            if (spec.kind == ArgKind::optional_channel)
                return ArgValue{std::optional<fw::Channel>{}};
            return ArgValue{std::optional<MenuPosition>{}};
        }
        return fail("command " + std::string(command) + " missing required key " + key);
    }
    if (payload.duplicated(key))
        return fail("duplicate field `" + key + "`");
    const Node node = payload.member(key);
    const Json& v = node.json;
    switch (spec.kind) {
    case ArgKind::text:
        return lift(read_string(v));
    case ArgKind::optional_text:
        return lift(read_optional_string(v));
    case ArgKind::boolean:
        return lift(read_bool(v));
    case ArgKind::number:
        return lift(read_f64(v));
    case ArgKind::json_object:
        if (!v.is_object())
            return fail(invalid_type(v, "a map"));
        return ArgValue{JsonObject{v}};
    case ArgKind::channel:
    case ArgKind::optional_channel: {
        // Null is an empty channel only for the optional kind; for a required channel it goes on
        // to read_string like any other value.
        if (spec.kind == ArgKind::optional_channel && v.is_null())
            return ArgValue{std::optional<fw::Channel>{}};
        auto text = read_string(v);
        if (!text)
            return propagate(text);
        // The page sends a channel as text, and the channel is made from that text together with
        // the calling window.
        auto channel = fw::Channel::from_value(window, *text);
        if (!channel)
            return propagate(channel);
        if (spec.kind == ArgKind::optional_channel)
            return ArgValue{std::optional<fw::Channel>{*channel}};
        return ArgValue{*channel};
    }
    case ArgKind::now_playing:
        return lift(read_now_playing(node));
    case ArgKind::window_action:
        return lift(read_enum<WindowAction>(v, window_action_names));
    case ArgKind::menu_items:
        return lift(read_menu_items(node));
    case ArgKind::menu_position: {
        if (v.is_null())
            return ArgValue{std::optional<MenuPosition>{}};
        auto position = read_menu_position(node);
        if (!position)
            return propagate(position);
        return ArgValue{std::optional<MenuPosition>{*position}};
    }
    case ArgKind::update_action:
        return lift(read_enum<UpdateAction>(v, update_action_names));
    }
    // Each ArgKind has a case that returns, so this is reached only by a value outside the
    // enumeration. A new kind needs a case above and, if it may be absent, an entry in `optional`.
    return fail("unsupported argument kind");
}

} // namespace quib::commands
