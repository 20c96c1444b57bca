// The decoding of page-command arguments from a payload: every argument kind, read from the
// object the page sent. Each answer is exactly one of a value of the kind's type or an error
// text, and a value says what the payload holds.
#include "check.hpp"
#include "framework/fake/fake.hpp"
#include "main/commands/args.hpp"

#include <memory>

using namespace quib;
using namespace quib::commands;

namespace {

// One argument of each kind, under the keys the command table gives them.
const ArgSpec specs[] = {
    {"command", ArgKind::text},
    {"roomId", ArgKind::optional_text},
    {"idle", ArgKind::boolean},
    {"height", ArgKind::number},
    {"patch", ArgKind::json_object},
    {"onEvent", ArgKind::channel},
    {"onState", ArgKind::optional_channel},
    {"state", ArgKind::now_playing},
    {"action", ArgKind::window_action},
    {"items", ArgKind::menu_items},
    {"at", ArgKind::menu_position},
    {"action", ArgKind::update_action},
};

// The alternative of ArgValue that each kind decodes into, in ArgKind order.
std::size_t expected_index(ArgKind kind) {
    switch (kind) {
    case ArgKind::text:
        return 1;
    case ArgKind::optional_text:
        return 2;
    case ArgKind::boolean:
        return 3;
    case ArgKind::number:
        return 4;
    case ArgKind::json_object:
        return 5;
    case ArgKind::channel:
        return 6;
    case ArgKind::optional_channel:
        return 7;
    case ArgKind::now_playing:
        return 8;
    case ArgKind::window_action:
        return 9;
    case ArgKind::menu_items:
        return 10;
    case ArgKind::menu_position:
        return 11;
    case ArgKind::update_action:
        return 12;
    }
    return 0;
}

void check_items(const std::vector<MenuItem>& items, const Json& source) {
    // The items come from an array of the same length (records may also be arrays of fields).
    FUZZ_CHECK(source.is_array());
    FUZZ_CHECK(items.size() == source.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto payload = parse_payload(fuzz::text_of(data, size));
    if (!payload)
        return 0;
    // A window of no application: channels made for it send nowhere.
    const fw::Window window(std::make_shared<fw::Window::Impl>());
    const Node root{payload->value, "", *payload};
    for (const auto& spec : specs) {
        auto decoded = decode_arg(spec, "fuzz", root, window);
        if (!decoded) {
            FUZZ_CHECK(!decoded.error().message.empty());
            FUZZ_CHECK(!invalid_args(spec.key, "fuzz", decoded.error().message).empty());
            continue;
        }
        FUZZ_CHECK_MSG(decoded->index() == expected_index(spec.kind), std::string(spec.key));
        const std::string key(spec.key);
        const bool present = payload->value.is_object() && payload->value.contains(key);
        // Only optional kinds do without their key, and a duplicated key is always refused.
        if (!present)
            FUZZ_CHECK(spec.kind == ArgKind::optional_text || spec.kind == ArgKind::optional_channel ||
                       spec.kind == ArgKind::menu_position);
        else
            FUZZ_CHECK(!root.duplicated(key));
        const Json* source = present ? &payload->value.at(key) : nullptr;
        switch (spec.kind) {
        case ArgKind::text:
            FUZZ_CHECK(source && source->is_string() && std::get<std::string>(*decoded) == *source);
            break;
        case ArgKind::optional_text: {
            const auto& v = std::get<std::optional<std::string>>(*decoded);
            FUZZ_CHECK(v.has_value() == (source && !source->is_null()));
            if (v)
                FUZZ_CHECK(*v == *source);
            break;
        }
        case ArgKind::boolean:
            FUZZ_CHECK(source && std::get<bool>(*decoded) == *source);
            break;
        case ArgKind::number:
            FUZZ_CHECK(source && source->is_number());
            break;
        case ArgKind::json_object:
            FUZZ_CHECK(source && std::get<JsonObject>(*decoded).value == *source);
            break;
        case ArgKind::channel:
            FUZZ_CHECK(
                source && source->is_string() &&
                source->get<std::string>().starts_with(fw::page_interface::channel_prefix) &&
                source->get<std::string>().ends_with(std::to_string(std::get<fw::Channel>(*decoded).id())));
            break;
        case ArgKind::optional_channel: {
            const auto& v = std::get<std::optional<fw::Channel>>(*decoded);
            FUZZ_CHECK(v.has_value() == (source && !source->is_null()));
            break;
        }
        case ArgKind::menu_items:
            check_items(std::get<std::vector<MenuItem>>(*decoded), *source);
            break;
        case ArgKind::menu_position: {
            const auto& v = std::get<std::optional<MenuPosition>>(*decoded);
            FUZZ_CHECK(v.has_value() == (source && !source->is_null()));
            break;
        }
        case ArgKind::window_action:
            FUZZ_CHECK(!window_action_name(std::get<WindowAction>(*decoded)).empty());
            break;
        case ArgKind::now_playing:
        case ArgKind::update_action:
            FUZZ_CHECK(source != nullptr);
            break;
        }
    }
    // The record readers on their own, at the root and on each element.
    (void)read_now_playing(root);
    (void)read_menu_item(root);
    if (payload->value.is_array())
        for (std::size_t i = 0; i < payload->value.size(); ++i)
            (void)read_menu_item(root.element(i));
    return 0;
}
