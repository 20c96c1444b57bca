#pragma once
// The invoke channel: a page calls a named command with a JSON payload and gets one answer.
// (Seam: the command handler, the channels back to the page and the permission check arrive with
// the page commands.)
#include <functional>
#include <memory>
#include <string>

#include "framework/window.hpp"

namespace quib::fw {

struct InvokeCall {
    std::string command;
    std::string payload_json;
    Window window;
};

// Takes a call; true when the handler owns it and will answer it.
using InvokeHandler = std::function<bool(InvokeCall&& call)>;

} // namespace quib::fw
