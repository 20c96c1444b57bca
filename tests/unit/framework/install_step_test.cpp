#include "framework/shared/install_step.hpp"
#include "support/minisign_tool.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace quib::fw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quib-install-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    // The error_code overload keeps a failed clean-up from throwing out of a destructor.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Polls until `done` holds or 10 s have passed; whether it held.
template <class Done>
bool wait_until(Done done) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(10ms))
        if (done())
            return true;
    return done();
}

// An installer started by the step, which writes down its pid and then runs as `body`.
class StartedInstaller {
public:
    StartedInstaller(const fs::path& parent, const fs::path& out, const std::string& body) {
        const auto record = out / "pid";
        const std::string script = "#!/bin/sh\necho $$ > " + record.string() + ".tmp && mv " +
                                   record.string() + ".tmp " + record.string() + "\n" + body + "\n";
        auto outcome = make_installer_step(parent)->install(script);
        EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error().message);
        if (outcome && wait_until([&] { return fs::exists(record); }))
            pid_ = std::stoi(test::read_text(record));
    }
    ~StartedInstaller() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // Whether it ended (and was reaped) within the bound.
    bool ended() {
        const bool reaped = wait_until([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; });
        if (reaped)
            pid_ = 0;
        return reaped;
    }

private:
    pid_t pid_ = 0;
};

// The mask also keeps the setuid, setgid and sticky bits, so a comparison with 0700 notices those
// too. If stat fails, the zeroed struct gives 0, which matches no expected mode.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(InstallStep, InstallerRunsFromAPrivateDirectoryWithTheFixedArguments) {
    TempDir parent, out;
    const auto record = out.path() / "ran";
    // The installer writes down how it was started: its path, its arguments, its session.
    const std::string installer = "#!/bin/sh\n{ printf '%s\\n' \"$0\" \"$@\"; ps -o sid= -p $$; } > " +
                                  record.string() + ".tmp && mv " + record.string() + ".tmp " +
                                  record.string() + "\n";
    auto step = make_installer_step(parent.path());
    EXPECT_EQ(step->platform(), "linux-x86_64");
    auto outcome = step->install(installer);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    EXPECT_EQ(*outcome, InstallStep::Outcome::installer_started);

    for (auto until = std::chrono::steady_clock::now() + 10s;
         !fs::exists(record) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(record)) << "the installer did not run";
    std::istringstream lines(test::read_text(record));
    std::string path, arg, sid, rest;
    std::getline(lines, path);
    std::getline(lines, arg);
    // With a second argument this line would hold that argument and the session id would move to a
    // fourth line, which the next check refuses.
    std::getline(lines, sid);
    EXPECT_FALSE(std::getline(lines, rest)) << "more arguments than the fixed ones";
    EXPECT_EQ(arg, "--passive");
    const fs::path installed(path);
    EXPECT_EQ(installed.parent_path().parent_path(), parent.path());
    EXPECT_EQ(mode_of(installed.parent_path()), 0700u);
    EXPECT_EQ(mode_of(installed), 0700u);
    EXPECT_EQ(test::read_text(installed), installer);
    // A session of its own, so it outlives the program that ends right after starting it.
    EXPECT_NE(std::stol(sid), static_cast<long>(::getsid(0)));
}

TEST(InstallStep, InstallerGetsTheStandardStreamsAndNothingElse) {
    TempDir parent, out;
    // Descriptors of this process that are not close-on-exec, as a library might leave them.
    const int leaked_file = ::open("/dev/null", O_RDONLY);
    int leaked_pipe[2] = {-1, -1};
    ASSERT_EQ(::pipe(leaked_pipe), 0);
    ASSERT_GE(leaked_file, 3);
    {
        StartedInstaller installer(parent.path(), out.path(), "exec sleep 30");
        ASSERT_GT(installer.pid(), 0) << "the installer did not run";
        const auto proc = fs::path("/proc") / std::to_string(installer.pid());
        // Once the shell has become `sleep`, what remains open is what the installer was given.
        ASSERT_TRUE(wait_until([&] {
            std::error_code ec;
            return fs::read_symlink(proc / "exe", ec).filename() == "sleep";
        }));
        std::set<std::string> open;
        for (const auto& fd : fs::directory_iterator(proc / "fd"))
            open.insert(fd.path().filename().string());
        EXPECT_EQ(open, (std::set<std::string>{"0", "1", "2"}));
    }
    ::close(leaked_file);
    ::close(leaked_pipe[0]);
    ::close(leaked_pipe[1]);
}

TEST(InstallStep, AnInstallersDirectoryGoesOnceNothingRunsFromIt) {
    TempDir parent, out;
    fs::create_directories(parent.path() / "quib-update-finished");
    std::ofstream(parent.path() / "quib-update-finished" / "quib-installer") << "#!/bin/sh\n";
    fs::create_directories(parent.path() / "other-program");
    const auto stop = out.path() / "stop";
    StartedInstaller installer(parent.path(), out.path(),
                               "while [ ! -e " + stop.string() + " ]; do sleep 0.02; done");
    ASSERT_GT(installer.pid(), 0) << "the installer did not run";
    auto installers = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(parent.path()))
            names.insert(entry.path().filename().string());
        return names;
    };
    ASSERT_EQ(installers().size(), 3u);

    remove_finished_installers(parent.path());
    auto left = installers();
    EXPECT_FALSE(left.contains("quib-update-finished"));
    EXPECT_TRUE(left.contains("other-program"));
    ASSERT_EQ(left.size(), 2u) << "the running installer's directory stays";

    std::ofstream(stop) << "";
    ASSERT_TRUE(installer.ended());
    remove_finished_installers(parent.path());
    EXPECT_EQ(installers(), (std::set<std::string>{"other-program"}));
}

TEST(InstallStep, InstallerThatCannotStartFailsAndLeavesNothing) {
    TempDir parent;
    // No interpreter line and no executable format.
    EXPECT_FALSE(make_installer_step(parent.path())->install("not a program").has_value());
    EXPECT_TRUE(fs::is_empty(parent.path()));
}

TEST(InstallStep, InstallerThatCannotBeWrittenFails) {
    // Building the step succeeds even though the directory is missing; the error comes from
    // install().
    auto step = make_installer_step("/nonexistent/quib-test-parent");
    EXPECT_FALSE(step->install("#!/bin/sh\n").has_value());
}

TEST(InstallStep, AppImageIsReplacedAsAWholeAndStaysExecutable) {
    TempDir dir;
    const auto image = dir.path() / "Quib.AppImage";
    std::ofstream(image) << "old";
    // This is 0750, while 0755 is expected afterwards, so the old mode is not simply carried over.
    fs::permissions(image, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    auto step = make_appimage_step(image);
    EXPECT_EQ(step->platform(), "linux-x86_64-appimage");
    auto outcome = step->install("new image");
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, InstallStep::Outcome::program_replaced);
    EXPECT_EQ(test::read_text(image), "new image");
    EXPECT_EQ(mode_of(image), 0755u);
    // Nothing else is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace quib::fw
