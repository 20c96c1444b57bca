#pragma once
// Global media keys grabbed on X11 through libkeybinder-3.0. Keys are named as in UI Events
// ("MediaPlayPause", ...). Calls may come from any thread; the grabs are made on the main thread.
#include "common/result.hpp"
#include "framework/app.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quib::fw::gtk {

// The X keysym name for a key name, and back; none for keys we do not grab.
std::optional<std::string_view> keysym_for_key(std::string_view key);
std::optional<std::string_view> key_for_keysym(std::string_view keysym);

class KeybinderShortcuts final : public GlobalShortcuts {
public:
    using KeyHandler = std::function<void(const std::string& key, bool pressed)>;

    // Call on the main thread (keybinder_init is made here, once per process).
    explicit KeybinderShortcuts(KeyHandler on_key);
    ~KeybinderShortcuts() override;
    KeybinderShortcuts(const KeybinderShortcuts&) = delete;
    KeybinderShortcuts& operator=(const KeybinderShortcuts&) = delete;

    [[nodiscard]] result<void> register_key(const std::string& key) override;
    [[nodiscard]] result<void> unregister_all() override;

    struct Binding;

private:
    KeyHandler on_key_;
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quib::fw::gtk
