#pragma once
// The shell on the in-memory backend with the Cast record's browser replaced by one that the test
// feeds events by hand; Cast commands are called as pages call them.
#include "cast/cast_state.hpp"
#include "cast/session_control.hpp"
#include "framework/fake/invoke_harness.hpp"
#include "support/shell_fixture.hpp"

#include <mutex>

namespace quib::testing {

inline constexpr const char* cast_page = "http://localhost:3018/room/r1";

// Browsers handed out by the record's factory; what they were asked, and the sink to feed.
struct FakeBrowsers {
    std::mutex mutex;
    int created = 0;
    int shut_down = 0;
    int asked_again = 0;
    std::optional<std::string> create_error;
    std::optional<std::string> browse_error;
    std::string browsed_type;
    mdns::BrowseSink sink;

    class Browser final : public mdns::Browser {
    public:
        explicit Browser(FakeBrowsers& owner) : owner_(owner) {}
        result<void> browse(const std::string& type, mdns::BrowseSink sink) override {
            std::lock_guard lock(owner_.mutex);
            if (owner_.browse_error)
                return fail(*owner_.browse_error);
            owner_.browsed_type = type;
            owner_.sink = std::move(sink);
            return {};
        }
        void shutdown() override {
            std::lock_guard lock(owner_.mutex);
            if (done_)
                return;
            done_ = true;
            ++owner_.shut_down;
            owner_.sink = nullptr;
        }
        void ask_again() override {
            std::lock_guard lock(owner_.mutex);
            ++owner_.asked_again;
        }

    private:
        FakeBrowsers& owner_;
        bool done_ = false;
    };

    std::function<result<std::unique_ptr<mdns::Browser>>()> factory() {
        return [this]() -> result<std::unique_ptr<mdns::Browser>> {
            std::lock_guard lock(mutex);
            if (create_error)
                return fail(*create_error);
            ++created;
            return std::unique_ptr<mdns::Browser>(new Browser(*this));
        };
    }

    void emit(mdns::BrowseEvent event) {
        mdns::BrowseSink s;
        {
            std::lock_guard lock(mutex);
            s = sink;
        }
        ASSERT_TRUE(s) << "nothing is browsing";
        s(std::move(event));
    }
    int live() {
        std::lock_guard lock(mutex);
        return created - shut_down;
    }
};

class CastFixture : public ShellFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(start({"quib"}).has_value());
        cast().make_browser = browsers.factory();
        invoke.emplace(*harness);
    }

    // The record lives as long as the application, and its channels hold their windows: what a
    // test leaves running is let go here, or the application would outlive the test.
    void TearDown() override {
        {
            std::lock_guard lock(cast().discovery_mutex);
            cast().discovery.reset();
        }
        cast::stop_cast_session(cast());
    }

    Cast& cast() { return app().state<Cast>(); }

    fw::fake::Answer call(const std::string& label, const std::string& command,
                          const std::string& payload = "{}") {
        auto answer = invoke->call_and_wait(label, cast_page, command, payload);
        EXPECT_TRUE(answer.has_value()) << command << " was never answered";
        return answer.value_or(fw::fake::Answer{false, "<no answer>"});
    }

    // The messages a channel delivered, without their envelopes.
    std::vector<nlohmann::ordered_json> messages(const std::string& label, std::uint32_t channel) {
        std::vector<nlohmann::ordered_json> out;
        for (auto& v : invoke->callback_values(label, channel))
            if (v.contains("message"))
                out.push_back(v["message"]);
        return out;
    }
    bool wait_for_messages(const std::string& label, std::uint32_t channel, std::size_t count,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        return harness->pump_until([&] { return messages(label, channel).size() >= count; }, timeout);
    }

    FakeBrowsers browsers;
    std::optional<fw::fake::InvokeHarness> invoke;
};

} // namespace quib::testing
