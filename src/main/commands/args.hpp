#pragma once
// The arguments of the page commands: their kinds, the records they decode into, and the
// decoding of one argument from the call's payload.
#include "framework/invoke.hpp"
#include "main/commands/json_reader.hpp"
#include "main/shared_state.hpp"
#include "popup/popup_items.hpp"
#include "updates/update_flow.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quib::commands {

// `action` of `window_action`.
enum class WindowAction { drag, toggle_maximize, enter_cinema, exit_cinema, minimize, close, is_maximized };
// `action` of `desktop_update`.
using quib::UpdateAction;

using quib::MenuItem;
using quib::MenuPosition;

// A JSON object argument, kept as the page sent it.
struct JsonObject {
    Json value;
};

enum class ArgKind {
    text,
    optional_text,
    boolean,
    number,
    json_object,
    channel,
    optional_channel,
    now_playing,
    window_action,
    menu_items,
    menu_position, // optional: absent or null puts the menu at the cursor
    update_action,
};

struct ArgSpec {
    std::string_view key;
    ArgKind kind;
};

using ArgValue = std::variant<std::monostate, std::string, std::optional<std::string>, bool, double,
                              JsonObject, fw::Channel, std::optional<fw::Channel>, NowPlaying, WindowAction,
                              std::vector<MenuItem>, std::optional<MenuPosition>, UpdateAction>;

// Decodes one argument from the payload; the failure is the reader's reason alone (the caller
// wraps it in the invalid-argument text).
[[nodiscard]] result<ArgValue> decode_arg(const ArgSpec& spec, std::string_view command, const Node& payload,
                                          const fw::Window& window);

// "invalid args `key` for command `command`: reason"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

// The record decoders, exposed for their own tests.
[[nodiscard]] result<NowPlaying> read_now_playing(const Node& node);
[[nodiscard]] result<MenuItem> read_menu_item(const Node& node);

std::string_view window_action_name(WindowAction action);

} // namespace quib::commands
