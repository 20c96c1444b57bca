#include "framework/shared/install_step.hpp"

#include "common/files.hpp"
#include "framework/shared/update_manifest.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; it is used to hand the installer this process's
// environment.
extern char** environ;

namespace quib::fw {

namespace {

namespace fs = std::filesystem;

constexpr int busy_retries = 50;
constexpr std::chrono::milliseconds busy_pause{10};
constexpr std::string_view installer_dir_prefix = "quib-update-";

// Whether a running process was started from a file inside `dir`: its executable, or, for a script,
// an argument of its command line (the interpreter is the executable then).
bool in_use(const fs::path& proc, const fs::path& dir) {
    const std::string prefix = dir.string() + "/";
    std::error_code ec;
    for (fs::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code link_ec;
        if (fs::read_symlink(it->path() / "exe", link_ec).string().starts_with(prefix))
            return true;
        auto cmdline = read_file(it->path() / "cmdline");
        if (!cmdline)
            continue;
        for (std::size_t at = 0; at < cmdline->size();) {
            const auto end_of = cmdline->find('\0', at);
            const std::string_view arg(cmdline->data() + at,
                                       (end_of == std::string::npos ? cmdline->size() : end_of) - at);
            if (arg.starts_with(prefix))
                return true;
            at = end_of == std::string::npos ? cmdline->size() : end_of + 1;
        }
    }
    return false;
}

class InstallerStep final : public InstallStep {
public:
    explicit InstallerStep(std::filesystem::path parent) : parent_(std::move(parent)) {}
    std::string_view platform() const override { return installer_platform; }

    result<Outcome> install(std::string_view package) override {
        // mkdtemp makes the directory with mode 0700, so nobody else can swap the file before it runs.
        std::string pattern = (parent_ / (std::string(installer_dir_prefix) + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            return fail(std::string("cannot make a directory for the installer: ") + std::strerror(errno));
        const std::filesystem::path dir(pattern);
        const auto path = dir / "quib-installer";
        if (auto written = write_file_atomic(path, package, 0700); !written) {
            remove_dir(dir);
            return propagate(written);
        }

        std::vector<std::string> args = {path.string()};
        args.insert(args.end(), installer_arguments().begin(), installer_arguments().end());
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Its own session: the installer outlives this process, which ends right after.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        // Only the standard streams: nothing that a library of this process opened without
        // close-on-exec reaches the installer.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        pid_t pid = 0;
        int e = 0;
        // A thread of this process that forks while the file is still open for writing holds it
        // until that child execs; the installer cannot start before (ETXTBSY), so it is tried again
        // for a moment.
        for (int attempt = 0;; ++attempt) {
            e = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
            if (e != ETXTBSY || attempt == busy_retries)
                break;
            std::this_thread::sleep_for(busy_pause);
        }
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (e != 0) {
            remove_dir(dir);
            return fail(std::string("cannot start the installer: ") + std::strerror(e));
        }
        return Outcome::installer_started;
    }

private:
    static void remove_dir(const std::filesystem::path& dir) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::filesystem::path parent_;
};

class AppImageStep final : public InstallStep {
public:
    explicit AppImageStep(std::filesystem::path appimage) : appimage_(std::move(appimage)) {}
    std::string_view platform() const override { return appimage_platform; }

    // Mode 0755 keeps the replaced program executable for everyone. Nothing is started here:
    // program_replaced leaves the restart to the updater's caller.
    result<Outcome> install(std::string_view package) override {
        if (auto written = write_file_atomic(appimage_, package, 0755); !written)
            return propagate(written);
        return Outcome::program_replaced;
    }

private:
    std::filesystem::path appimage_;
};

} // namespace

std::unique_ptr<InstallStep> make_installer_step(std::filesystem::path parent) {
    return std::make_unique<InstallerStep>(std::move(parent));
}

// The path must be that of the AppImage file itself, since install() writes the package to exactly
// that place.
std::unique_ptr<InstallStep> make_appimage_step(std::filesystem::path appimage) {
    return std::make_unique<AppImageStep>(std::move(appimage));
}

void remove_finished_installers(const fs::path& parent, const fs::path& proc) {
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& dir = it->path();
        struct stat st {};
        if (!dir.filename().string().starts_with(installer_dir_prefix) || ::lstat(dir.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || in_use(proc, dir))
            continue;
        std::error_code removed;
        fs::remove_all(dir, removed);
    }
}

} // namespace quib::fw
