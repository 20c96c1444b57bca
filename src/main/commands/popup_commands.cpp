// The context-menu command: the menu is shown on the event loop, and the chosen entry answers the
// page or opens its share link. The command's thread only hands the menu to the event loop: the
// call is answered from there once the menu has closed, so no worker waits while it is open.
#include "main/commands/bodies.hpp"
#include "main/navigation.hpp"
#include "popup/popup.hpp"

#include <memory>
#include <utility>

namespace quib::commands {
namespace {

// One open menu's call: gives the permit back when the call has its answer, and answers a call
// whose event-loop steps were dropped unrun.
class MenuCall {
public:
    MenuCall(std::binary_semaphore& permit, fw::Responder responder)
        : permit_(permit), responder_(std::move(responder)) {}
    MenuCall(const MenuCall&) = delete;
    MenuCall& operator=(const MenuCall&) = delete;
    ~MenuCall() { answer(fail("channel closed")); }

    void answer(const Answer& answer) {
        if (answered_)
            return;
        answered_ = true;
        permit_.release();
        if (answer)
            responder_.resolve(*answer);
        else
            responder_.reject(answer.error().message);
    }

private:
    std::binary_semaphore& permit_;
    fw::Responder responder_;
    bool answered_ = false;
};

Answer chosen_answer(const fw::App& app, const fw::Window& window, const std::vector<PopupEntry>& table,
                     std::optional<std::uint64_t> choice) {
    if (!choice || *choice >= table.size())
        return Json(nullptr);
    const auto& entry = table[*choice];
    if (const auto* share = std::get_if<PopupShareEntry>(&entry)) {
        if (auto opened = open_https_link(app, window, share->url); !opened)
            return propagate(opened);
        return Json(nullptr);
    }
    const auto& id = std::get<PopupIdEntry>(entry).id;
    return id ? Json(*id) : Json(nullptr);
}

} // namespace

void popup_menu_body(const Call& call, const Args& args, fw::Responder responder) {
    if (call.window.label() != "main" && call.window.label() != "floating") {
        responder.reject("Context menus require a player window");
        return;
    }
    auto& popup = call.app.state<Popup>();
    if (!popup.permit.try_acquire()) {
        responder.reject("A menu is already open");
        return;
    }
    auto menu_call = std::make_shared<MenuCall>(popup.permit, std::move(responder));
    call.app.post([menu_call, app = call.app, window = call.window,
                   items = args.get<std::vector<MenuItem>>(0),
                   at = args.get<std::optional<MenuPosition>>(1)] {
        auto table = show_popup_menu(window, items, at);
        if (!table) {
            menu_call->answer(propagate(table));
            return;
        }
        // The menu event that records the choice may itself be posted while the menu closes, so
        // the choice is taken in a step of its own.
        app.post([menu_call, app, window, table = std::move(*table)] {
            menu_call->answer(chosen_answer(app, window, table, take_popup_choice(app.state<Popup>())));
        });
    });
}

} // namespace quib::commands
