#pragma once
// Page calls for tests on the in-memory backend: a test injects a call as the page of a window
// would make it (its window label and page address) and reads the one answer and the messages
// that channels delivered to the page's callbacks.
#include "framework/fake/fake.hpp"
#include "framework/invoke.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quib::fw::fake {

struct Answer {
    bool ok = false;
    std::string text; // the JSON text of the value, or the error text
    nlohmann::ordered_json value() const { return nlohmann::ordered_json::parse(text); }
};

class PendingCall {
public:
    std::optional<Answer> answer() const;
    int answer_count() const;

private:
    friend class InvokeHarness;
    mutable std::mutex mutex_;
    std::optional<Answer> answer_;
    int count_ = 0;
};

class InvokeHarness {
public:
    explicit InvokeHarness(Harness& harness) : harness_(harness) {}

    // Calls the command as the page at `page_url` in the window `label` would. A window that the
    // application has not built is stood in for by a detached record with that label. The call's
    // page address also becomes the window's committed address.
    std::shared_ptr<PendingCall> call(const std::string& label, const std::string& page_url,
                                      const std::string& command, const std::string& payload_json);
    // Calls and pumps the event-loop queue until the answer arrives or the time-out passes.
    std::optional<Answer> call_and_wait(const std::string& label, const std::string& page_url,
                                        const std::string& command, const std::string& payload_json,
                                        std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    bool wait(const PendingCall& call, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

    // What the window's page callbacks were called with, in the order of the scripts: for channels
    // the objects {"index", "message"} and {"index", "end"}.
    std::vector<nlohmann::ordered_json> callback_values(const std::string& label, std::uint32_t id);

    std::shared_ptr<Window::Impl> window(const std::string& label);

private:
    Harness& harness_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Window::Impl>> detached_;
};

} // namespace quib::fw::fake
