// Page calls on the in-memory backend.
#include "framework/fake/invoke_harness.hpp"

namespace quib::fw::fake {

std::optional<Answer> PendingCall::answer() const {
    // The responder may fill in the answer from another thread, so it is copied out under the
    // lock.
    std::lock_guard lock(mutex_);
    return answer_;
}

int PendingCall::answer_count() const {
    std::lock_guard lock(mutex_);
    // Counts each call that reaches the responder's callback, while answer_ keeps only the first,
    // so a test can notice a second answer.
    return count_;
}

std::shared_ptr<Window::Impl> InvokeHarness::window(const std::string& label) {
    // A window the application has built takes precedence. A detached record is reused for the
    // same label, so its scripts add up over several calls.
    if (auto w = harness_.window(label))
        return w;
    std::lock_guard lock(mutex_);
    for (auto& w : detached_)
        if (w->options.label == label)
            return w;
    auto w = std::make_shared<Window::Impl>();
    w->app = harness_.app().impl();
    w->options.label = label;
    detached_.push_back(w);
    return w;
}

std::shared_ptr<PendingCall> InvokeHarness::call(const std::string& label, const std::string& page_url,
                                                 const std::string& command,
                                                 const std::string& payload_json) {
    auto w = window(label);
    {
        // The lock covers only the address and is released before dispatch_invoke, whose command
        // may use App methods that take the same mutex.
        std::lock_guard lock(harness_.impl().mutex);
        w->url = page_url;
    }
    auto pending = std::make_shared<PendingCall>();
    // Weak, so that a responder still waiting does not keep the application alive. The pending
    // call is held strongly, so a late answer has somewhere to go even if the test has dropped it.
    std::weak_ptr<App::Impl> app = harness_.app().impl();
    Responder responder([pending, app](bool ok, std::string text) {
        {
            std::lock_guard lock(pending->mutex_);
            ++pending->count_;
            if (!pending->answer_)
                pending->answer_ = Answer{ok, std::move(text)};
        }
        // Wakes a test that pumps while it waits for the answer.
        if (auto impl = app.lock())
            impl->cv.notify_all();
    });
    dispatch_invoke(harness_.app(),
                    InvokeCall{command, payload_json, Window(w), page_url, std::move(responder), nullptr});
    return pending;
}

bool InvokeHarness::wait(const PendingCall& call, std::chrono::milliseconds timeout) {
    return harness_.pump_until([&] { return call.answer().has_value(); }, timeout);
}

std::optional<Answer> InvokeHarness::call_and_wait(const std::string& label, const std::string& page_url,
                                                   const std::string& command,
                                                   const std::string& payload_json,
                                                   std::chrono::milliseconds timeout) {
    auto pending = call(label, page_url, command, payload_json);
    // The result can be ignored: after a time-out answer() is empty, which tells the caller the
    // same.
    wait(*pending, timeout);
    return pending->answer();
}

std::vector<nlohmann::ordered_json> InvokeHarness::callback_values(const std::string& label,
                                                                   std::uint32_t id) {
    auto w = window(label);
    std::vector<std::string> scripts;
    {
        // Copies the scripts so that the parsing below runs without the application's lock.
        std::lock_guard lock(harness_.impl().mutex);
        scripts = w->evals;
    }
    std::vector<nlohmann::ordered_json> out;
    // Scripts that are no callback calls, or that call another id, are skipped; the rest keep
    // their order.
    for (const auto& s : scripts)
        if (auto parsed = page_interface::parse_callback_script(s); parsed && parsed->first == id)
            out.push_back(nlohmann::ordered_json::parse(parsed->second));
    return out;
}

} // namespace quib::fw::fake
