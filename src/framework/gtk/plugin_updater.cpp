// The updater plugin on Linux: the HTTPS updater with the install step that fits how the program
// was installed, and the two ways the process ends after an install.
#include "common/runtime.hpp"
#include "framework/detail/app_shared.hpp"
#include "framework/gtk/backend.hpp"
#include "framework/shared/http_updater.hpp"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace quib::fw {

namespace {

// The AppImage runtime names the image file it runs from; a program started from an AppImage is
// updated by replacing that file, any other by running the installer.
std::optional<std::filesystem::path> running_appimage() {
    const char* path = std::getenv("APPIMAGE");
    if (!path || !*path)
        return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    return std::filesystem::path(path);
}

std::filesystem::path private_parent() {
    // The user's runtime directory is already private to the user; the installer's own directory
    // is made inside it either way.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return runtime;
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec);
}

// Saves the window state and replaces this process with the program at `path`.
void exec_program(const App& app, std::filesystem::path path) {
    app.post([app, path = std::move(path)] {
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
        ::execv(path.c_str(), argv.data());
        // The new program could not be started: this one keeps running.
    });
}

} // namespace

result<std::shared_ptr<Updater>> App::build_updater(std::chrono::milliseconds request_limit) const {
    if (!shared_->updater)
        return fail("the updater is not registered");
    const App app = *this;
    const auto appimage = running_appimage();
    HttpUpdaterHooks hooks;
    hooks.run_blocking = [app](std::function<void()> work) { app.runtime().spawn_blocking(std::move(work)); };
    hooks.end_program = [app] {
        app.post([app] {
            gtk::save_window_state(*app.impl());
            gtk::end_process(0);
        });
    };
    hooks.restart = [app, appimage] {
        std::error_code ec;
        auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
        exec_program(app, appimage ? *appimage : self);
    };
    auto step = appimage ? make_appimage_step(*appimage) : make_installer_step(private_parent());
    return make_http_updater(*shared_->updater, request_limit, std::move(step), std::move(hooks));
}

} // namespace quib::fw
