// The HTTPS updater against an update host stand-in over TLS (a CA made for the run), with packages
// signed by the minisign tool.
#include "framework/shared/http_updater.hpp"
#include "support/minisign_tool.hpp"
#include "support/tls_upstream.hpp"

#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace quib::fw {
namespace {

using namespace std::chrono_literals;
using server::test::ReceivedRequest;
using server::test::UpstreamConnection;

using server::test::answer;

// What an install step was given; it never touches the system.
struct RecordingStep final : InstallStep {
    // The list is shared with the fixture because the updater owns the step, and the test still
    // reads the list after the updater is gone.
    explicit RecordingStep(std::shared_ptr<std::vector<std::string>> installed, Outcome outcome)
        : installed(std::move(installed)), outcome(outcome) {}
    // Selects the manifest entry: offer() lists this platform with /quib.run and a Windows one
    // with another address.
    std::string_view platform() const override { return "linux-x86_64"; }
    result<Outcome> install(std::string_view package) override {
        // Copies the bytes, as the view need not outlive this call.
        installed->emplace_back(package);
        return outcome;
    }
    std::shared_ptr<std::vector<std::string>> installed;
    Outcome outcome;
};

// Waits (bounded) for a value set from another thread.
template <class T>
class Slot {
public:
    // Notifies with the lock still held. A waiter needs the same lock to return, so a Slot on the
    // waiter's stack cannot be destroyed while notify_all is running.
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        changed_.notify_all();
    }
    // Returns a copy and leaves the value in place, so waiting again finds it again. A value set
    // before the wait is seen at once through the predicate; an empty result means the time ran
    // out.
    std::optional<T> wait(std::chrono::milliseconds timeout = 15s) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return value_.has_value(); });
        return value_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<T> value_;
};

class HttpUpdaterTest : public ::testing::Test {
protected:
    // The CA and both key pairs are made once and shared by all tests of the suite. Updaters get
    // `ours` as their key; `other` plays the signer they do not know.
    static void SetUpTestSuite() {
        pki = new server::test::TestPki(server::test::make_test_pki("Quib update test CA"));
        ca_file = new std::string(server::test::write_temp_file("ca.pem", pki->ca_pem));
        ours = new test::MinisignKeyPair();
        other = new test::MinisignKeyPair();
    }
    static void TearDownTestSuite() {
        server::test::remove_temp_file(*ca_file);
        delete ca_file;
        delete pki;
        delete ours;
        delete other;
    }

    HttpUpdaterTest()
        : host(*pki, [this](const ReceivedRequest& r, UpstreamConnection& c) { return serve(r, c); }) {}

    // Runs before the members are destroyed, so no work is left that could still use them. It also
    // has to happen because destroying a thread that was not joined ends the process.
    ~HttpUpdaterTest() override {
        for (auto& t : threads)
            t.join();
    }

    // Runs for requests to the host while the test thread may be changing the answers. The reply
    // is therefore copied under the lock and written after its release, so a slow write does not
    // block route(). A target without a route gets a 404.
    bool serve(const ReceivedRequest& r, UpstreamConnection& c) {
        std::string reply;
        {
            std::lock_guard lock(mutex);
            auto it = answers.find(r.target);
            reply = it == answers.end() ? answer("404 Not Found", "", "") : it->second;
        }
        // "stall" is a marker and not a reply: the connection is held and nothing is written,
        // which lets the updater run into its time limit.
        if (reply == "stall") {
            c.hold();
            return false;
        }
        return c.write(reply);
    }

    void route(const std::string& target, std::string reply) {
        std::lock_guard lock(mutex);
        answers[target] = std::move(reply);
    }

    std::string url(const std::string& path) const { return host.origin() + path; }

    // The manifest offering `package` as `version`, signed with `comment`.
    void offer(const std::string& version, const std::string& package, const std::string& signature) {
        // Both platforms are listed, and only the Linux entry carries the given signature and the
        // address that is served, so taking the wrong entry would show. The signature goes in
        // unchanged, which lets tests offer bad ones.
        nlohmann::json m = {{"version", version},
                            {"notes", "Release notes"},
                            {"platforms",
                             {{"linux-x86_64", {{"url", url("/quib.run")}, {"signature", signature}}},
                              {"windows-x86_64", {{"url", url("/quib.msi")}, {"signature", "x"}}}}}};
        route("/desktop/latest.json", answer("200 OK", "Content-Type: application/json\r\n", m.dump()));
        route("/quib.run", answer("200 OK", "", package));
    }

    std::shared_ptr<Updater> updater(std::chrono::milliseconds limit = 10s,
                                     InstallStep::Outcome outcome = InstallStep::Outcome::installer_started,
                                     std::string extra_key_file = {}) {
        UpdaterOptions options;
        options.endpoints = {url(manifest_path)};
        options.pubkey = ours->public_key_setting();
        options.current_version = "0.1.28";
        options.extra_ca_file = *ca_file;
        options.extra_key_file = std::move(extra_key_file);
        HttpUpdaterHooks hooks;
        hooks.run_blocking = [this](std::function<void()> work) {
            std::lock_guard lock(mutex);
            threads.emplace_back(std::move(work));
        };
        hooks.end_program = [this] { ended.set(true); };
        hooks.restart = [](const Updater::RestartFailed&) {};
        auto built =
            make_http_updater(options, limit, std::make_unique<RecordingStep>(installed, outcome), hooks);
        EXPECT_TRUE(built.has_value());
        return built.value_or(nullptr);
    }

    result<std::optional<Update>> check(Updater& u) {
        Slot<result<std::optional<Update>>> done;
        u.check([&](result<std::optional<Update>> r) { done.set(std::move(r)); });
        auto got = done.wait();
        // Reported separately because a missing answer becomes a failed result below, and tests
        // that expect a failure would otherwise take a check that hangs for a correct one.
        EXPECT_TRUE(got.has_value()) << "the check never ended";
        return got.value_or(fail("no answer"));
    }

    // `done` is set when the install answered, `ended` when the program was told to end. Neither
    // is set if nothing came within the time limit. The other fields sum up the download events.
    struct Installed {
        std::optional<result<void>> done;
        bool ended = false;
        std::uint64_t bytes = 0;
        std::optional<std::uint64_t> total;
        int downloaded = 0;
    };

    // Runs an install until it ends the program or fails.
    Installed install(Updater& u, const Update& update) {
        // The event callbacks share ownership, so the counters live for as long as the updater
        // keeps the callbacks.
        auto seen = std::make_shared<Installed>();
        Slot<result<void>> done;
        DownloadEvents events;
        events.on_chunk = [seen](std::size_t chunk, std::optional<std::uint64_t> total) {
            seen->bytes += chunk;
            seen->total = total;
        };
        events.on_downloaded = [seen] { ++seen->downloaded; };
        u.download_and_install(update, events, [&](result<void> r) { done.set(std::move(r)); });
        // Exactly one of the two ends comes.
        for (auto until = std::chrono::steady_clock::now() + 15s; std::chrono::steady_clock::now() < until;) {
            // The two ends arrive in two slots, so they are polled in turn: up to 20 ms for an
            // answer, which also paces the loop, then a look at `ended` without waiting.
            if (auto r = done.wait(20ms)) {
                seen->done = *r;
                break;
            }
            if (ended.wait(0ms)) {
                seen->ended = true;
                break;
            }
        }
        // The counters have no lock, so work still running must finish before they are copied.
        // Clearing the list keeps the destructor from joining the same threads twice.
        for (auto& t : threads)
            t.join();
        threads.clear();
        return *seen;
    }

    static server::test::TestPki* pki;
    static std::string* ca_file;
    static test::MinisignKeyPair* ours;
    static test::MinisignKeyPair* other;

    std::string manifest_path = "/desktop/latest.json";
    std::mutex mutex;
    std::map<std::string, std::string> answers;
    std::vector<std::thread> threads;
    std::shared_ptr<std::vector<std::string>> installed = std::make_shared<std::vector<std::string>>();
    // Keeps its value once set, so a later install in the same test could report an end that
    // belongs to an earlier one.
    Slot<bool> ended;
    // Declared last so that it is built last and destroyed first: its handler uses the mutex and
    // the answers.
    server::test::TlsUpstream host;
};

server::test::TestPki* HttpUpdaterTest::pki = nullptr;
std::string* HttpUpdaterTest::ca_file = nullptr;
test::MinisignKeyPair* HttpUpdaterTest::ours = nullptr;
test::MinisignKeyPair* HttpUpdaterTest::other = nullptr;

// 10 bytes of script line and 300,000 of filler, 300,010 in total.
const std::string package = std::string("#!/bin/sh\n") + std::string(300'000, 'q');

TEST_F(HttpUpdaterTest, NoContentMeansNoUpdate) {
    // A 204 is a successful check with an empty update, which is different from a failed result.
    route("/desktop/latest.json", "HTTP/1.1 204 No Content\r\n\r\n");
    auto got = check(*updater());
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_FALSE(got->has_value());
}

TEST_F(HttpUpdaterTest, NewerVersionIsOfferedWithItsNotes) {
    // "sig" is no valid signature, yet the offer is accepted: a check passes the signature on, and
    // only the install verifies it.
    offer("0.1.29", package, "sig");
    auto got = check(*updater());
    ASSERT_TRUE(got.has_value()) << got.error().message;
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->version, "0.1.29");
    EXPECT_EQ((*got)->notes, "Release notes");
    EXPECT_EQ((*got)->url, url("/quib.run"));
    EXPECT_EQ((*got)->signature, "sig");

    offer("0.1.28", package, "sig");
    got = check(*updater());
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value()) << "the running version is not offered";
}

TEST_F(HttpUpdaterTest, FailedChecksAreFailuresNotCrashes) {
    struct Case {
        const char* what;
        std::string reply;
    };
    // Each reply breaks the check at another point: status, parsing, size (one byte over the
    // limit), redirect target and time.
    const Case cases[] = {
        {"a server error", answer("500 Internal Server Error", "", "{}")},
        {"a manifest that is not JSON", answer("200 OK", "", "<html>")},
        {"a manifest larger than allowed", answer("200 OK", "", std::string(max_manifest_bytes + 1, ' '))},
        {"a redirect to plain http", answer("302 Found", "Location: http://127.0.0.1:1/latest.json\r\n", "")},
        {"an answer slower than the limit", "stall"},
    };
    for (const auto& c : cases) {
        route("/desktop/latest.json", c.reply);
        const auto started = std::chrono::steady_clock::now();
        auto got = check(*updater(500ms));
        EXPECT_FALSE(got.has_value()) << c.what;
        // The updater's limit is 500 ms and check() itself gives up after 15 s. A bound of 10 s
        // lies between them, so a check that ignores its limit is noticed even on a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.what;
        // Ends the work of this case before the next one changes the route.
        for (auto& t : threads)
            t.join();
        threads.clear();
    }
}

TEST_F(HttpUpdaterTest, OfflineCheckFails) {
    UpdaterOptions options;
    // A port that nothing listens on: the one of a host that has just gone.
    std::uint16_t closed = 0;
    {
        // The host lives only inside this block. Its port is read while it runs and is closed once
        // the block ends.
        server::test::TlsUpstream gone(*pki,
                                       [](const ReceivedRequest&, UpstreamConnection&) { return false; });
        closed = gone.port();
    }
    options.endpoints = {"https://127.0.0.1:" + std::to_string(closed) + "/desktop/latest.json"};
    options.pubkey = ours->public_key_setting();
    options.current_version = "0.1.28";
    HttpUpdaterHooks hooks;
    hooks.run_blocking = [this](std::function<void()> work) { threads.emplace_back(std::move(work)); };
    auto u = make_http_updater(
        options, 5s, std::make_unique<RecordingStep>(installed, InstallStep::Outcome::installer_started),
        hooks);
    ASSERT_TRUE(u.has_value());
    EXPECT_FALSE(check(**u).has_value());
}

TEST_F(HttpUpdaterTest, RedirectWithinHttpsIsFollowed) {
    offer("0.1.29", package, "sig");
    // The relative location resolves against the https origin, so the redirect does not leave
    // https.
    route("/moved", answer("307 Temporary Redirect", "Location: /desktop/latest.json\r\n", ""));
    manifest_path = "/moved";
    auto u = updater();
    auto got = check(*u);
    ASSERT_TRUE(got && got->has_value());
}

TEST_F(HttpUpdaterTest, SettingsWithoutHttpsOrAKeyCannotBuildAnUpdater) {
    // No endpoint at all, an endpoint without https, and a key setting that does not hold a key.
    // All three must fail when the updater is built, before any request.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, ours->public_key_setting()},
        {{"http://127.0.0.1/desktop/latest.json"}, ours->public_key_setting()},
        {{url("/desktop/latest.json")}, "bm90IGEga2V5"},
    };
    for (const auto& [endpoints, key] : cases) {
        UpdaterOptions options{endpoints, key, "0.1.28", {}, {}};
        EXPECT_FALSE(make_http_updater(
                         options, 1s,
                         std::make_unique<RecordingStep>(installed, InstallStep::Outcome::installer_started),
                         {})
                         .has_value());
    }
}

TEST_F(HttpUpdaterTest, VerifiedPackageIsInstalledAndTheProgramEnds) {
    // The version in the trusted comment has to match the offered one; a valid signature over the
    // package alone is not enough.
    offer("0.1.29", package, ours->sign(package, "timestamp:1 version:0.1.29"));
    auto u = updater();
    auto found = check(*u);
    ASSERT_TRUE(found && found->has_value());
    auto seen = install(*u, **found);
    EXPECT_TRUE(seen.ended);
    EXPECT_FALSE(seen.done) << "an installer that started never answers";
    EXPECT_EQ(seen.bytes, package.size());
    EXPECT_EQ(seen.total, package.size());
    EXPECT_EQ(seen.downloaded, 1);
    ASSERT_EQ(installed->size(), 1u);
    EXPECT_EQ(installed->front(), package);
}

TEST_F(HttpUpdaterTest, ReplacedProgramAnswersSuccess) {
    // The last argument asks for a legacy signature, so this install covers that format along with
    // the other outcome.
    offer("0.1.29", package, ours->sign(package, "version:0.1.29", true));
    auto u = updater(10s, InstallStep::Outcome::program_replaced);
    auto found = check(*u);
    ASSERT_TRUE(found && found->has_value());
    auto seen = install(*u, **found);
    ASSERT_TRUE(seen.done);
    EXPECT_TRUE(seen.done->has_value());
    EXPECT_FALSE(seen.ended);
}

TEST_F(HttpUpdaterTest, PackagesThatDoNotVerifyAreNeverInstalled) {
    std::string flipped = package;
    // Turns a filler 'q' (0x71) into 'Q' (0x51). The length stays the same, so only the signature
    // can reveal the change.
    flipped[1000] ^= 0x20;
    struct Case {
        const char* what;
        std::string served;
        std::string signature;
    };
    // The third and fourth packages are correctly signed with the trusted key. They are refused
    // for their trusted comment, which names 0.1.20 or no version while the manifest offers
    // 0.1.29; otherwise an old package could be passed off as an update.
    const Case cases[] = {
        {"one flipped byte", flipped, ours->sign(package, "version:0.1.29")},
        {"signed by another key", package, other->sign(package, "version:0.1.29")},
        {"an old package offered as new", package, ours->sign(package, "timestamp:1 version:0.1.20")},
        {"a signature that names no version", package, ours->sign(package, "timestamp:1 file:quib.run")},
        {"a text that is no signature", package,
         "untrusted comment: x\nRWQ=\ntrusted comment: version:0.1.29\nAAAA\n"},
    };
    for (const auto& c : cases) {
        offer("0.1.29", c.served, c.signature);
        auto u = updater();
        auto found = check(*u);
        ASSERT_TRUE(found && found->has_value()) << c.what;
        auto seen = install(*u, **found);
        ASSERT_TRUE(seen.done) << c.what;
        EXPECT_FALSE(seen.done->has_value()) << c.what;
        EXPECT_FALSE(seen.ended) << c.what;
    }
    // All the updaters above recorded into this one list, so a single check covers every case.
    EXPECT_TRUE(installed->empty());
}

TEST_F(HttpUpdaterTest, KeyOfTheExtraKeyFileIsTrustedToo) {
    offer("0.1.29", package, other->sign(package, "version:0.1.29"));
    // The build setting still holds `ours`, so the package can only verify through the extra key
    // file.
    auto u = updater(10s, InstallStep::Outcome::installer_started, other->public_key_file().string());
    auto found = check(*u);
    ASSERT_TRUE(found && found->has_value());
    EXPECT_TRUE(install(*u, **found).ended);
}

TEST_F(HttpUpdaterTest, DownloadsThatFailInstallNothing) {
    const auto signature = ours->sign(package, "version:0.1.29");
    struct Case {
        const char* what;
        std::string reply;
        std::string address;
    };
    // The signature fits the package in all cases, so the failure has to come from the download.
    // The broken transfer announces 300,011 bytes and sends 10.
    const Case cases[] = {
        {"a missing package", answer("404 Not Found", "", ""), url("/quib.run")},
        {"a broken transfer", "HTTP/1.1 200 OK\r\nContent-Length: 300011\r\n\r\n#!/bin/sh\n",
         url("/quib.run")},
        {"a download slower than the limit", "stall", url("/quib.run")},
        {"a plain http address", answer("200 OK", "", package),
         "http://127.0.0.1:" + std::to_string(host.port()) + "/quib.run"},
    };
    for (const auto& c : cases) {
        route("/quib.run", c.reply);
        auto u = updater(1s);
        // Made by hand instead of through check(), so that the address can be one that offer()
        // would not put in a manifest.
        auto seen = install(*u, Update{"0.1.29", std::nullopt, c.address, signature});
        ASSERT_TRUE(seen.done) << c.what;
        EXPECT_FALSE(seen.done->has_value()) << c.what;
        EXPECT_EQ(seen.downloaded, 0) << c.what;
    }
    EXPECT_TRUE(installed->empty());
}

} // namespace
} // namespace quib::fw
