#pragma once
// How a verified update package is installed on this system. The updater picks one step when it is
// built; each is given only package bytes whose signature has been verified.
#include "common/result.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quib::fw {

class InstallStep {
public:
    enum class Outcome {
        installer_started, // the installer takes over; this process must end now
        program_replaced,  // the new program is in place; this process restarts into it
    };
    virtual ~InstallStep() = default;
    // The manifest's platform key of the packages that this step installs.
    virtual std::string_view platform() const = 0;
    [[nodiscard]] virtual result<Outcome> install(std::string_view package) = 0;
};

// The installer's fixed arguments; nothing of the manifest or the package address is passed.
inline const std::vector<std::string>& installer_arguments() {
    static const std::vector<std::string> args = {"--passive"};
    return args;
}

// Writes the package as an executable into a new directory that only this user can enter, made
// under `parent`, and starts it there in a session of its own with installer_arguments(), without a
// shell.
std::unique_ptr<InstallStep> make_installer_step(std::filesystem::path parent);
// Replaces the AppImage file at `appimage` with the package in one rename.
std::unique_ptr<InstallStep> make_appimage_step(std::filesystem::path appimage);

// The installer step's directories under `parent` that no running process was started from: the
// program that started an installer ends at once and the installer may read its own file until it
// is done, so what it leaves is removed at a later start. `proc` is where the process file system
// is mounted.
void remove_finished_installers(const std::filesystem::path& parent,
                                const std::filesystem::path& proc = "/proc");

} // namespace quib::fw
