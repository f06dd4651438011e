#include "ui/platform/x11_hotkey.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>

#include "platform/desktop/global_shortcuts.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"

namespace kzo::ui::x11 {

namespace {

struct KeyName {
    std::string_view name;
    unsigned long keysym;
};

constexpr std::array<KeyName, 34> kOtherKeys = {{
    {"F1", XK_F1},        {"F2", XK_F2},         {"F3", XK_F3},         {"F4", XK_F4},
    {"F5", XK_F5},        {"F6", XK_F6},         {"F7", XK_F7},         {"F8", XK_F8},
    {"F9", XK_F9},        {"F10", XK_F10},       {"F11", XK_F11},       {"F12", XK_F12},
    {"Space", XK_space},  {"Tab", XK_Tab},       {"Enter", XK_Return},  {"`", XK_grave},
    {"-", XK_minus},      {"=", XK_equal},       {"[", XK_bracketleft}, {"]", XK_bracketright},
    {"\\", XK_backslash}, {";", XK_semicolon},   {"'", XK_apostrophe},  {",", XK_comma},
    {".", XK_period},     {"/", XK_slash},       {"Up", XK_Up},         {"Down", XK_Down},
    {"Left", XK_Left},    {"Right", XK_Right},   {"Home", XK_Home},     {"End", XK_End},
    {"PageUp", XK_Prior}, {"PageDown", XK_Next},
}};

std::string key_name(int key) {
    if (key < 26) return std::string(1, static_cast<char>('A' + key));
    if (key < 36) return std::string(1, static_cast<char>('0' + key - 26));
    return std::string(kOtherKeys[static_cast<std::size_t>(key - 36)].name);
}

unsigned long key_sym(int key) {
    if (key < 26) return XK_a + static_cast<unsigned long>(key);
    if (key < 36) return XK_0 + static_cast<unsigned long>(key - 26);
    return kOtherKeys[static_cast<std::size_t>(key - 36)].keysym;
}

std::optional<int> key_index(std::string_view name) {
    for (int k = 0; k < 70; ++k) {
        if (platform::to_ascii_lower(key_name(k)) == platform::to_ascii_lower(name)) return k;
    }
    return std::nullopt;
}

// A refused grab comes back as an error on the grab's own connection. It is caught there, before Xlib's
// error handler: that one is the process's, and the window thread's toolkit sets and resets it at any time.
// The errors of a connection are read on the thread that waits on it: this one.
thread_local bool t_grab_refused = false;
Bool note_refusal(Display*, XErrorEvent* e, xError*) {
    if (e->error_code == BadAccess) t_grab_refused = true;
    return False;  // handled: the process's handler never sees it
}

}  // namespace

std::optional<Hotkey> parse_hotkey(std::string_view text) {
    Hotkey h;
    bool have_key = false;
    while (true) {
        const auto plus = text.find('+', text.empty() ? 0 : 1);  // a lone "+" is no key of ours
        const std::string part = platform::to_ascii_lower(platform::trim_unicode_space(text.substr(0, plus)));
        if (part == "ctrl" || part == "control") {
            h.ctrl = true;
        } else if (part == "alt") {
            h.alt = true;
        } else if (part == "shift") {
            h.shift = true;
        } else if (part == "cmd" || part == "super" || part == "win" || part == "meta") {
            h.super = true;
        } else if (auto key = key_index(part); key && !have_key) {
            h.key = *key;
            have_key = true;
        } else {
            return std::nullopt;
        }
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
    if (!have_key || !(h.ctrl || h.alt || h.shift || h.super)) return std::nullopt;
    return h;
}

std::string format_hotkey(const Hotkey& h) {
    std::string out;
    for (const auto& [on, name] : {std::pair{h.ctrl, "Ctrl"}, std::pair{h.alt, "Alt"},
                                   std::pair{h.shift, "Shift"}, std::pair{h.super, "Cmd"}}) {
        if (on) out += std::string(name) + "+";
    }
    return out + key_name(h.key);
}

std::string portal_trigger(const Hotkey& h) {
    std::string out;
    for (const auto& [on, name] : {std::pair{h.ctrl, "CTRL"}, std::pair{h.alt, "ALT"},
                                   std::pair{h.shift, "SHIFT"}, std::pair{h.super, "LOGO"}}) {
        if (on) out += std::string(name) + "+";
    }
    const char* sym = XKeysymToString(key_sym(h.key));
    return out + (sym != nullptr ? sym : key_name(h.key));
}

GlobalHotkey::GlobalHotkey(std::string display, Hotkey hotkey, std::function<void()> on_press,
                           std::optional<std::string> portal_bus)
    : display_(std::move(display)),
      hotkey_(hotkey),
      on_press_(std::move(on_press)),
      portal_bus_(std::move(portal_bus)) {
    if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    try {
        thread_ = std::thread([this] {
            platform::set_thread_name("kzo-global-hotkey");
            run();
        });
    } catch (const std::system_error&) {
        // No thread: no hotkey, as without a display.
    }
}

GlobalHotkey::~GlobalHotkey() {
    stop_.store(true);
    if (wake_pipe_[1] >= 0) (void)::write(wake_pipe_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (int fd : wake_pipe_) {
        if (fd >= 0) ::close(fd);
    }
}

void GlobalHotkey::press() {
    pressed_.store(true);
    if (on_press_) on_press_();
}

void GlobalHotkey::run() {
    if (portal_bus_ && run_portal()) return;
    run_grab();
}

// True when the portal bound the shortcut (and the thread was then asked to stop).
bool GlobalHotkey::run_portal() {
    const platform::PortalShortcut shortcut{"show-hide", "Show or hide the main window",
                                            portal_trigger(hotkey_)};
    auto binding = platform::bind_portal_shortcut(
        *portal_bus_, shortcut, [this] { press(); }, stop_);
    if (binding.outcome == platform::PortalBindOutcome::Refused)
        log::info("hotkey", "the desktop did not bind the shortcut " + format_hotkey(hotkey_) +
                                "; grabbing it instead");
    if (!binding.session) return false;
    portal_bound_.store(true);
    if (on_press_) on_press_();  // the window reads the state on its next frame
    while (!stop_.load()) {
        pollfd fd{wake_pipe_[0], POLLIN, 0};
        (void)::poll(&fd, 1, 1000);
    }
    return true;
}

void GlobalHotkey::run_grab() {
    Display* d = XOpenDisplay(display_.c_str());
    if (d == nullptr) return;
    const Window root = DefaultRootWindow(d);
    const KeyCode code = XKeysymToKeycode(d, key_sym(hotkey_.key));
    unsigned int mods = (hotkey_.ctrl ? ControlMask : 0) | (hotkey_.alt ? Mod1Mask : 0) |
                        (hotkey_.shift ? ShiftMask : 0) | (hotkey_.super ? Mod4Mask : 0);
    const std::array<unsigned int, 4> variants = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    bool refused = code == 0;
    if (!refused) {
        t_grab_refused = false;
        XESetWireToError(d, BadAccess, note_refusal);
        for (unsigned int v : variants)
            XGrabKey(d, code, mods | v, root, False, GrabModeAsync, GrabModeAsync);
        XSync(d, False);
        refused = t_grab_refused;
    }
    if (refused) {
        for (unsigned int v : variants) XUngrabKey(d, code, mods | v, root);
        refused_.store(true);
        XCloseDisplay(d);
        if (on_press_) on_press_();  // the Options page shows the refusal on the next frame
        return;
    }
    // A held key repeats: the server then sends presses alone (asked for here), or, where it cannot, a
    // release and a press of one time. Only the first press acts until the key really goes up.
    Bool detectable = False;
    (void)XkbSetDetectableAutoRepeat(d, True, &detectable);
    bool held = false;
    grabbed_.store(true);
    while (!stop_.load()) {
        while (XPending(d) > 0) {
            XEvent ev{};
            XNextEvent(d, &ev);
            if (ev.xkey.keycode != code) continue;
            if (ev.type == KeyRelease && !detectable && XPending(d) > 0) {
                XEvent next{};
                XPeekEvent(d, &next);
                if (next.type == KeyPress && next.xkey.keycode == code && next.xkey.time == ev.xkey.time) {
                    XNextEvent(d, &next);  // the repeat's press
                    continue;
                }
            }
            if (ev.type == KeyRelease) held = false;
            if (ev.type != KeyPress || held) continue;
            held = true;
            press();
        }
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        (void)::poll(fds, 2, 1000);
    }
    for (unsigned int v : variants) XUngrabKey(d, code, mods | v, root);
    XCloseDisplay(d);
}

void HotkeyState::apply(std::string_view text) {
    const auto parsed = parse_hotkey(text);
    const std::string canonical = parsed ? format_hotkey(*parsed) : std::string();
    if (canonical == shortcut_) return;
    shortcut_ = canonical;
    hotkey_.reset();  // stops and waits for the old thread first
    if (parsed) hotkey_ = std::make_unique<GlobalHotkey>(display_, *parsed, on_press_, portal_bus_);
}

}  // namespace kzo::ui::x11
