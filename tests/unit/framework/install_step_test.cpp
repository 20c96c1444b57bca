/*
 * Runs the two Linux install steps against temporary directories. The installer step writes the
 * package into a private directory and starts it without waiting, so its test uses a shell script
 * as the package and reads back what the script recorded about its own start. The AppImage step
 * puts the package in the place of an existing file, and its test looks at the content, the mode
 * and what is left in the directory.
 */
#include "framework/shared/install_step.hpp"
#include "support/minisign_tool.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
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
