#pragma once
// The global show/hide shortcut: one thread "kzo-global-hotkey" binds it through the desktop portal's
// GlobalShortcuts where the session bus offers that (the desktop then owns the keys; a press arrives as the
// portal's Activated signal), else grabs the key on the root window of its own X connection (with the Lock
// and NumLock variants, so the shortcut works whatever those are), and sets a flag for each press, which the
// window thread takes once a frame. A shortcut another program holds is refused (the server answers the grab
// with BadAccess), and nothing is retried until it changes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace kzo::ui::x11 {

struct Hotkey {
    bool ctrl = false, alt = false, shift = false, super = false;
    int key = 0;  // 0-69: A-Z, 0-9, F1-F12, Space, Tab, Enter, ` - = [ ] \ ; ' , . /, arrows, Home, End,
                  // PageUp, PageDown
    bool operator==(const Hotkey&) const = default;
};

// "ctrl + alt + k" and "Control+Alt+K" both give Ctrl+Alt+K; none for no key, two keys, an unknown name, or
// no modifier (a bare key would take that key from every program).
std::optional<Hotkey> parse_hotkey(std::string_view text);
// The modifiers in the order Ctrl, Alt, Shift, Cmd, then the key, joined with "+".
std::string format_hotkey(const Hotkey& hotkey);
// The portal's form of the same keys: "CTRL", "ALT", "SHIFT", "LOGO", then the key's keysym name
// ("CTRL+ALT+k").
std::string portal_trigger(const Hotkey& hotkey);

class GlobalHotkey {
  public:
    // `on_press` (on the hotkey thread or the portal's bus thread) asks the window for a frame.
    // `portal_bus`: the bus to ask for the portal first ("" the session's own); none: the X grab only.
    GlobalHotkey(std::string display, Hotkey hotkey, std::function<void()> on_press,
                 std::optional<std::string> portal_bus = std::nullopt);
    ~GlobalHotkey();
    GlobalHotkey(const GlobalHotkey&) = delete;
    GlobalHotkey& operator=(const GlobalHotkey&) = delete;

    bool take_press() { return pressed_.exchange(false); }
    bool refused() const { return refused_.load(); }
    // The grab is in place.
    bool grabbed() const { return grabbed_.load(); }
    // The portal bound it (no grab is made then).
    bool bound_by_portal() const { return portal_bound_.load(); }

  private:
    void run();
    bool run_portal();
    void run_grab();
    void press();
    const std::string display_;
    const Hotkey hotkey_;
    const std::function<void()> on_press_;
    const std::optional<std::string> portal_bus_;
    std::atomic<bool> pressed_{false}, refused_{false}, grabbed_{false}, portal_bound_{false}, stop_{false};
    int wake_pipe_[2] = {-1, -1};
    std::thread thread_;
};

// What the window thread keeps: the shortcut the thread runs for, restarted only when it really changes.
class HotkeyState {
  public:
    explicit HotkeyState(std::string display, std::function<void()> on_press = {},
                         std::optional<std::string> portal_bus = std::nullopt)
        : display_(std::move(display)), on_press_(std::move(on_press)), portal_bus_(std::move(portal_bus)) {}
    // Every frame, with the setting's text.
    void apply(std::string_view text);
    bool take_press() { return hotkey_ && hotkey_->take_press(); }
    bool refused() const { return hotkey_ && hotkey_->refused(); }
    const std::string& shortcut() const { return shortcut_; }
    const GlobalHotkey* running() const { return hotkey_.get(); }

  private:
    std::string display_;
    std::function<void()> on_press_;
    std::optional<std::string> portal_bus_;
    std::string shortcut_;
    std::unique_ptr<GlobalHotkey> hotkey_;
};

}  // namespace kzo::ui::x11
