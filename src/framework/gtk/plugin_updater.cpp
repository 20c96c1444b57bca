// The updater plugin on Linux: the HTTPS updater with the install step that fits how the program
// was installed, and the two ways the process ends after an install.
#include "common/runtime.hpp"
#include "framework/detail/app_shared.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/shared/http_updater.hpp"
#include "framework/shared/running_appimage.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <linux/close_range.h>
#include <unistd.h>

namespace quib::fw {

namespace {

const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::filesystem::path private_parent() {
    // The user's runtime directory is already private to the user; the installer's own directory
    // is made inside it either way.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return runtime;
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec);
}

// Saves the window state and replaces this process with the program at `path`; when that program
// cannot be started, this one runs on and `failed` says why.
void exec_program(const App& app, std::filesystem::path path, Updater::RestartFailed failed) {
    app.post([app, path = std::move(path), failed = std::move(failed)] {
        gtk::save_window_state(*app.impl());
        std::vector<std::string> args = app.args();
        if (args.empty())
            args.emplace_back(path.string());
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::fflush(nullptr);
        // Whatever a library opened without close-on-exec gets it now, so nothing of this process
        // reaches the new one; the descriptors stay usable should the exec fail.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(path.c_str(), argv.data());
        const int error = errno;
        if (failed)
            failed(Error{"cannot start " + path.string() + ": " + std::strerror(error)});
    });
}

} // namespace

void gtk::remove_finished_installers() {
    fw::remove_finished_installers(private_parent());
}

result<std::shared_ptr<Updater>> App::build_updater(std::chrono::milliseconds request_limit) const {
    if (!shared_->updater)
        return fail("the updater is not registered");
    const App app = *this;
    const auto appimage = running_appimage(env("APPIMAGE"), env("APPDIR"));
    HttpUpdaterHooks hooks;
    hooks.run_blocking = [app](std::function<void()> work) { app.runtime().spawn_blocking(std::move(work)); };
    hooks.end_program = [app] {
        app.post([app] {
            gtk::save_window_state(*app.impl());
            gtk::end_process(0);
        });
    };
    hooks.restart = [app, appimage](Updater::RestartFailed failed) {
        std::error_code ec;
        auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        exec_program(app, appimage ? *appimage : self, std::move(failed));
    };
    auto step = appimage ? make_appimage_step(*appimage) : make_installer_step(private_parent());
    return make_http_updater(*shared_->updater, request_limit, std::move(step), std::move(hooks));
}

} // namespace quib::fw
