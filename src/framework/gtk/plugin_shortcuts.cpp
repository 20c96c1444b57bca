#include "framework/gtk/plugin_shortcuts.hpp"

#include "common/post_and_wait.hpp"
#include "framework/gtk/backend.hpp"

#include <array>
#include <glib.h>
#include <keybinder.h>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace quib::fw::gtk {
namespace {

struct KeyName {
    std::string_view key;
    std::string_view keysym;
};

constexpr std::array<KeyName, 5> media_keys{{
    {"MediaPlayPause", "XF86AudioPlay"},
    {"MediaTrackNext", "XF86AudioNext"},
    {"MediaTrackPrevious", "XF86AudioPrev"},
    {"MediaFastForward", "XF86AudioForward"},
    {"MediaRewind", "XF86AudioRewind"},
}};

// Runs fn on the main thread and waits for it. Always through an idle source: g_main_context_invoke
// would run fn right here on a worker that finds the default context unowned, which is exactly
// what must not happen to an X grab.
void run_on_main_thread(std::thread::id main_thread, const std::function<void()>& fn) {
    if (std::this_thread::get_id() == main_thread) {
        fn();
        return;
    }
    (void)post_and_wait<void>(
        post_idle,
        [&fn]() -> result<void> {
            fn();
            return {};
        },
        "the event loop is gone");
}

} // namespace

std::optional<std::string_view> keysym_for_key(std::string_view key) {
    for (const auto& k : media_keys)
        if (k.key == key)
            return k.keysym;
    return std::nullopt;
}

std::optional<std::string_view> key_for_keysym(std::string_view keysym) {
    for (const auto& k : media_keys)
        if (k.keysym == keysym)
            return k.key;
    return std::nullopt;
}

struct KeybinderShortcuts::Binding {
    const KeyHandler* handler;
    std::string key;
    std::string keysym;
};

struct KeybinderShortcuts::State {
    std::thread::id main_thread;
    // Touched only on the main thread. The bindings are keybinder's user data, so they stay put
    // until unbound.
    std::map<std::string, std::unique_ptr<Binding>, std::less<>> bound;
};

namespace {

void on_keybinder_press(const char* /*keystring*/, void* user_data) {
    auto* binding = static_cast<KeybinderShortcuts::Binding*>(user_data);
    if (*binding->handler)
        (*binding->handler)(binding->key, true);
}

} // namespace

KeybinderShortcuts::KeybinderShortcuts(KeyHandler on_key)
    : on_key_(std::move(on_key)), state_(std::make_unique<State>()) {
    state_->main_thread = std::this_thread::get_id();
    static std::once_flag initialised;
    std::call_once(initialised, [] { keybinder_init(); });
}

KeybinderShortcuts::~KeybinderShortcuts() {
    (void)unregister_all();
}

result<void> KeybinderShortcuts::register_key(const std::string& key) {
    auto keysym = keysym_for_key(key);
    if (!keysym)
        return fail("unknown shortcut " + key);
    result<void> outcome;
    run_on_main_thread(state_->main_thread, [&] {
        // Binding twice would make one press arrive twice.
        if (state_->bound.contains(key))
            return;
        if (!keybinder_supported()) {
            outcome = fail("global shortcuts need an X11 display");
            return;
        }
        auto binding = std::make_unique<Binding>(Binding{&on_key_, key, std::string(*keysym)});
        if (!keybinder_bind(binding->keysym.c_str(), on_keybinder_press, binding.get())) {
            outcome = fail("the display refused the shortcut " + key);
            return;
        }
        state_->bound.emplace(key, std::move(binding));
    });
    return outcome;
}

result<void> KeybinderShortcuts::unregister_all() {
    run_on_main_thread(state_->main_thread, [&] {
        for (const auto& [key, binding] : state_->bound)
            keybinder_unbind(binding->keysym.c_str(), on_keybinder_press);
        state_->bound.clear();
    });
    return {};
}

} // namespace quib::fw::gtk
