#pragma once
// The main page's view of self-update on the in-memory backend: the command handler, the update
// record, the in-memory updater and manual time. States are read as the page's channel got them.
#include "commands/commands_fixture.hpp"
#include "updates/update_flow.hpp"
#include "updates/updates.hpp"

#include <nlohmann/json.hpp>

namespace quib::testing {

inline constexpr std::uint32_t state_channel = 9;

class UpdatesFixture : public CommandsFixture {
protected:
    Updates& updates() { return harness->app().state<Updates>(); }

    fw::fake::Answer update(const std::string& action, const std::string& label = "main") {
        return call(label, local_page, "desktop_update", R"({"action":")" + action + R"("})");
    }
    fw::fake::Answer connect(std::uint32_t channel = state_channel) {
        return call("main", local_page, "desktop_update",
                    R"({"action":"connect","onState":"__CHANNEL__:)" + std::to_string(channel) + R"("})");
    }
    // A call whose answer comes later (a check or an install that waits for the updater).
    std::shared_ptr<fw::fake::PendingCall> start(const std::string& action) {
        return invoke->call("main", local_page, "desktop_update", R"({"action":")" + action + R"("})");
    }

    // The states that the page's channel carried, in index order.
    std::vector<nlohmann::ordered_json> states(std::uint32_t channel = state_channel) {
        std::vector<nlohmann::ordered_json> out;
        for (auto& v : invoke->callback_values("main", channel))
            if (v.contains("message"))
                out.push_back(v["message"]);
        return out;
    }
    std::vector<std::string> messages(std::uint32_t channel = state_channel) {
        std::vector<std::string> out;
        for (auto& s : states(channel))
            out.push_back(s["message"].get<std::string>());
        return out;
    }
    nlohmann::ordered_json last_state() {
        auto all = states();
        return all.empty() ? nlohmann::ordered_json() : all.back();
    }

    bool wait_for_checks(std::size_t n) {
        return harness->pump_until([&] { return harness->waiting_checks() >= n; });
    }
    bool wait_for_installs(std::size_t n) {
        return harness->pump_until([&] { return harness->waiting_installs() >= n; });
    }

    static fw::Update offer(std::string version = "0.1.29") {
        return fw::Update{std::move(version), "Faster start", "https://127.0.0.1/quib.run", "signature"};
    }

    // Connects, runs a check that finds `offer()` and waits for it to be available.
    void find_update() {
        ASSERT_TRUE(connect().ok);
        auto pending = start("check");
        ASSERT_TRUE(wait_for_checks(1));
        harness->finish_check(std::optional<fw::Update>(offer()));
        ASSERT_TRUE(invoke->wait(*pending));
        ASSERT_EQ(last_state()["status"], "available");
    }
};

} // namespace quib::testing
