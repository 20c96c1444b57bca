// The portable part of the invoke channel: answers, dispatch and channels.
#include "framework/invoke.hpp"

#include "framework/app.hpp"
#include "framework/detail/app_shared.hpp"

#include <charconv>

namespace quib::fw {

// Shared by the copies of a Responder, so the first answer from any of them wins. When the last
// copy goes without one, the destructor sends a failure, so the caller still hears back.
struct Responder::State {
    Sink sink;
    std::atomic<bool> answered{false};
    explicit State(Sink s) : sink(std::move(s)) {}
    ~State() {
        if (!answered.exchange(true) && sink)
            sink(false, "The command ended without an answer");
    }
    void answer(bool ok, std::string text) {
        // The exchange sets the flag before the sink runs: of two racing answers only one sees
        // false, and a sink that calls back in can't answer twice.
        if (answered.exchange(true))
            return;
        if (sink)
            sink(ok, std::move(text));
    }
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

void Responder::resolve(const nlohmann::ordered_json& value) const {
    // Invalid UTF-8 is replaced, where the default handler would throw.
    resolve_json(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
void Responder::resolve_json(std::string json_text) const {
    if (state_)
        state_->answer(true, std::move(json_text));
}
void Responder::reject(std::string message) const {
    if (state_)
        state_->answer(false, std::move(message));
}
bool Responder::answered() const {
    // A responder without state counts as answered, since resolve and reject do nothing on it.
    return !state_ || state_->answered.load();
}

void dispatch_invoke(const App& app, InvokeCall&& call) {
    const std::string& label = call.window.label();
    // Checked before the handler is looked up, so a refused command never reaches it.
    if (!app.config().permissions.allows(call.command, label, call.page_url)) {
        call.responder.reject("Command " + call.command + " not allowed by ACL");
        return;
    }
    // Copies, because the call is moved into the handler and both are still needed for the
    // rejections below.
    Responder responder = call.responder;
    std::string name = call.command;
    call.app = std::make_shared<const App>(app);
    const auto& handler = app.shared()->invoke;
    bool taken = false;
    if (handler) {
        try {
            taken = handler(std::move(call));
        } catch (...) {
            // Has no effect if the handler answered before it threw.
            responder.reject("Command " + name + " failed");
            return;
        }
    }
    if (!taken)
        responder.reject("Command " + name + " not found");
}

// ---------------------------------------------------------------------------------------------

namespace page_interface {

namespace {
std::string callback_prefix() {
    return "window." + std::string(global_name) + ".runCallback(";
}
} // namespace

// The JSON is inserted as it stands: id 7 with [1,2] ends in runCallback(7,[1,2]).
std::string callback_script(std::uint32_t id, std::string_view json) {
    return callback_prefix() + std::to_string(id) + "," + std::string(json) + ")";
}

// The inverse of callback_script. It splits at the first comma only, so 7,[1,2] gives 7 and [1,2].
std::optional<std::pair<std::uint32_t, std::string>> parse_callback_script(std::string_view script) {
    const auto prefix = callback_prefix();
    if (script.substr(0, prefix.size()) != prefix || script.empty() || script.back() != ')')
        return std::nullopt;
    script.remove_prefix(prefix.size());
    script.remove_suffix(1);
    auto comma = script.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    std::uint32_t id = 0;
    auto [p, ec] = std::from_chars(script.data(), script.data() + comma, id);
    // The number must fill everything before the comma: an empty id, 7x and 4294967296 are all
    // refused.
    if (ec != std::errc() || p != script.data() + comma)
        return std::nullopt;
    return std::pair{id, std::string(script.substr(comma + 1))};
}

} // namespace page_interface

// Copies of a Channel share this, so they number their messages together and the end is sent once,
// when the last copy goes. Its index equals the number of sends: after messages 0, 1 and 2 it is
// 3.
struct Channel::State {
    Window window;
    std::uint32_t id;
    std::atomic<std::uint32_t> next{0};
    State(Window w, std::uint32_t i) : window(std::move(w)), id(i) {}
    ~State() {
        nlohmann::ordered_json end;
        end["index"] = next.load();
        end["end"] = true;
        (void)window.eval(page_interface::callback_script(id, end.dump()));
    }
};

result<Channel> Channel::from_value(const Window& window, std::string_view value) {
    const auto prefix = page_interface::channel_prefix;
    auto refuse = [&] {
        return fail("invalid channel value `" + std::string(value) + "`, expected a string in the `" +
                    std::string(prefix) + "ID` format");
    };
    if (value.substr(0, prefix.size()) != prefix)
        return refuse();
    auto digits = value.substr(prefix.size());
    std::uint32_t id = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // Only a whole unsigned 32-bit decimal passes: the prefix followed by 12 gives id 12, while
    // the prefix alone, 12a or -1 is refused.
    if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size())
        return refuse();
    return Channel(window, id);
}

Channel::Channel(Window window, std::uint32_t id) : state_(std::make_shared<State>(std::move(window), id)) {}

std::uint32_t Channel::id() const {
    return state_->id;
}

result<void> Channel::send(const nlohmann::ordered_json& message) const {
    nlohmann::ordered_json envelope;
    // Concurrent sends each get their own index. It is taken before eval, so a send that fails
    // still uses up its number.
    envelope["index"] = state_->next.fetch_add(1);
    envelope["message"] = message;
    return state_->window.eval(page_interface::callback_script(
        state_->id, envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

} // namespace quib::fw
