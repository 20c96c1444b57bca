#pragma once
// The page commands: one table of the 21 commands (name, arguments in decoding order, guard,
// where the body runs, body) and the dispatcher that answers every call exactly once.
#include "framework/app.hpp"
#include "main/commands/args.hpp"

#include <string_view>
#include <variant>
#include <vector>

namespace quib::commands {

// What a body is given besides its page arguments.
struct Call {
    fw::App app;
    fw::Window window;
    std::string_view command;
};

class Args {
public:
    explicit Args(std::vector<ArgValue> values) : values_(std::move(values)) {}
    template <class T>
    const T& get(std::size_t index) const {
        return std::get<T>(values_.at(index));
    }

private:
    std::vector<ArgValue> values_;
};

using Answer = result<Json>;
using Body = Answer (*)(const Call& call, const Args& args);
// A body whose work waits for the network answers through the responder when that work is done,
// so that no thread waits for it.
using DeferredBody = void (*)(const Call& call, const Args& args, fw::Responder responder);

enum class Guard { origin, tray };
enum class Runs { event_loop, task };

struct CommandSpec {
    std::string_view name;
    std::vector<ArgSpec> args;
    Guard guard;
    Runs runs;
    std::variant<Body, DeferredBody> body;
};

const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command(std::string_view name);

// The pages of LOCAL_ORIGIN only, judged by the web view's committed address.
[[nodiscard]] result<void> require_local_origin(const fw::Window& window);
// The tray panel page in the window "tray" only.
[[nodiscard]] result<void> require_tray_panel(const fw::Window& window);

// Decodes, guards and runs one call on the calling thread; answers it.
void run_command(const CommandSpec& spec, const fw::App& app, const fw::InvokeCall& call);

} // namespace quib::commands

namespace quib {

// The application's invoke handler: takes the calls that name a command of the table.
bool invoke_handler(fw::InvokeCall&& call);

} // namespace quib
