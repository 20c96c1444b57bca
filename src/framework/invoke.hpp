#pragma once
// The invoke channel: a page calls a named command with a JSON payload and gets exactly one answer,
// a JSON value or an error text. The framework checks every call against the application's
// command permission table before the command handler sees it. Channels carry ordered messages
// from the native side back to the page.
#include "common/result.hpp"
#include "framework/command_permissions.hpp"
#include "framework/window.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib::fw {

class App;

// The one answer of a call. Copies share it; the first answer wins and later ones are dropped. A
// call whose every copy goes away unanswered is rejected, so a page never waits forever.
class Responder {
public:
    using Sink = std::function<void(bool ok, std::string text)>; // ok: JSON text; else an error text
    explicit Responder(Sink sink);
    Responder() = default;

    void resolve(const nlohmann::ordered_json& value) const;
    void resolve_json(std::string json_text) const;
    void reject(std::string message) const;
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

struct InvokeCall {
    std::string command;
    std::string payload_json;
    Window window;
    // The calling page's address, as the framework checked it.
    std::string page_url;
    Responder responder;
    // The application the call came to; set by dispatch_invoke.
    std::shared_ptr<const App> app;
};

// Takes a call; true when the handler owns it and will answer it. When it answers false it has not
// touched the call.
using InvokeHandler = std::function<bool(InvokeCall&& call)>;

// Runs a page's call: the permission check, then the application's handler; answers the call
// itself when the check refuses it or no handler takes it.
void dispatch_invoke(const App& app, InvokeCall&& call);

// The page side of the channel, shared by the backends and their tests.
namespace page_interface {
// The main-world object that the page-side script defines.
inline constexpr std::string_view global_name = "__quibFramework";
inline constexpr std::string_view channel_prefix = "__CHANNEL__:";
// The script that calls page callback `id` with a JSON value.
std::string callback_script(std::uint32_t id, std::string_view json);
// The inverse of callback_script, for tests reading the scripts a window was given.
std::optional<std::pair<std::uint32_t, std::string>> parse_callback_script(std::string_view script);
} // namespace page_interface

// The native end of a channel to a page: "__CHANNEL__:" followed by the page's callback number.
// Messages get indices 0, 1, 2, ... in the order of send(); the page puts them back in that order.
// When the last copy goes away, the end marker {"index": count, "end": true} is sent. Sending
// hands a script to the page and never waits; a failure to hand it over is the result.
class Channel {
public:
    [[nodiscard]] static result<Channel> from_value(const Window& window, std::string_view value);
    Channel(Window window, std::uint32_t id);

    std::uint32_t id() const;
    [[nodiscard]] result<void> send(const nlohmann::ordered_json& message) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace quib::fw
