// The context-menu command: the menu is shown on the event loop, and the chosen entry answers the
// page or opens its share link.
#include "common/post_and_wait.hpp"
#include "main/commands/bodies.hpp"
#include "main/navigation.hpp"
#include "popup/popup.hpp"

namespace quib::commands {
namespace {

// Runs one step on the event-loop thread and waits for its reply.
template <class T, class F>
result<T> run_step(const fw::App& app, F step) {
    return post_and_wait<T>([&app](std::function<void()> work) { app.post(std::move(work)); },
                            std::move(step), "channel closed");
}

// Gives the permit back when the call has its answer, on every path.
struct PermitHold {
    std::binary_semaphore& permit;
    ~PermitHold() { permit.release(); }
};

} // namespace

Answer popup_menu_body(const Call& call, const Args& args) {
    if (call.window.label() != "main" && call.window.label() != "floating")
        return fail("Context menus require a player window");
    auto& popup = call.app.state<Popup>();
    if (!popup.permit.try_acquire())
        return fail("A menu is already open");
    PermitHold hold{popup.permit};

    auto table = run_step<std::vector<PopupEntry>>(
        call.app,
        [window = call.window, items = args.get<std::vector<MenuItem>>(0),
         at = args.get<std::optional<MenuPosition>>(1)] { return show_popup_menu(window, items, at); });
    if (!table)
        return propagate(table);
    auto choice = run_step<std::optional<std::uint64_t>>(
        call.app, [app = call.app]() -> result<std::optional<std::uint64_t>> {
            return take_popup_choice(app.state<Popup>());
        });
    if (!choice)
        return propagate(choice);
    if (!*choice || **choice >= table->size())
        return Json(nullptr);

    const auto& entry = (*table)[**choice];
    if (const auto* share = std::get_if<PopupShareEntry>(&entry)) {
        if (auto opened = open_https_link(call.app, call.window, share->url); !opened)
            return propagate(opened);
        return Json(nullptr);
    }
    const auto& id = std::get<PopupIdEntry>(entry).id;
    return id ? Json(*id) : Json(nullptr);
}

} // namespace quib::commands
