/*
 * Puts a downloaded package into effect in one of two ways, chosen by which factory is called. One
 * writes the package to a new private directory and starts it as a separate installer process; the
 * other writes it over the program's own file. The returned outcome tells the updater whether this
 * process should now end or may go on until a restart. Neither step checks the package, so
 * verification has to come before install().
 */
#include "framework/shared/install_step.hpp"

#include "common/files.hpp"
#include "framework/shared/update_manifest.hpp"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; it is used to hand the installer this process's
// environment.
extern char** environ;

namespace quib::fw {

namespace {

class InstallerStep final : public InstallStep {
public:
    explicit InstallerStep(std::filesystem::path parent) : parent_(std::move(parent)) {}
    std::string_view platform() const override { return installer_platform; }

    result<Outcome> install(std::string_view package) override {
        // mkdtemp makes the directory with mode 0700, so nobody else can swap the file before it runs.
        std::string pattern = (parent_ / "quib-update-XXXXXX").string();
        // Replaces the X's in pattern in place, so the real directory name is known only after
        // this call. The parent directory must already exist.
        if (!::mkdtemp(pattern.data()))
            return fail(std::string("cannot make a directory for the installer: ") + std::strerror(errno));
        const auto path = std::filesystem::path(pattern) / "quib-installer";
        // The owner's execute bit in the mode is what lets posix_spawn run the file.
        if (auto written = write_file_atomic(path, package, 0700); !written)
            return propagate(written);

        std::vector<std::string> args = {path.string()};
        args.insert(args.end(), installer_arguments().begin(), installer_arguments().end());
        // The pointers refer into the strings of args, so args must not change or go away before
        // the spawn.
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args)
            argv.push_back(a.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);

        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Its own session: the installer outlives this process, which ends right after.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        pid_t pid = 0;
        // Returns the error number itself instead of setting errno. Success means only that the
        // process was started; its exit status is never collected here.
        const int e = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
        posix_spawnattr_destroy(&attr);
        if (e != 0)
            return fail(std::string("cannot start the installer: ") + std::strerror(e));
        return Outcome::installer_started;
    }

private:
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

} // namespace quib::fw
