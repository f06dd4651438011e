/*
 * Turns toolkit key events into a shortcut for the global hotkey, and stored shortcuts into the
 * text a box shows. recorder_end walks a frame's events and hands presses with modifiers to
 * recorded_hotkey, which numbers the key through hotkey_key and refuses what editing_combination
 * names. For display the stored text is parsed and joined spells out its modifiers. Nothing is
 * kept between calls, so the caller holds the recording state.
 */
#include "app/window/dialogs/options/hotkey_recorder.hpp"

#include <variant>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

namespace {

// The global hotkey's key numbers: A-Z 0-25, digits 26-35, F1-F12 36-47, then Space, Tab, Enter, `, -, =,
// the punctuation the toolkit has no key for, the arrows Up, Down, Left, Right, Home, End, PageUp, PageDown.
std::optional<int> hotkey_key(Key key) {
    const int k = static_cast<int>(key);
    // The range tests and offsets need each key group to be consecutive in Key: C gives 2, F5
    // gives 36 + 4 = 40.
    if (key >= Key::A && key <= Key::Z) return k - static_cast<int>(Key::A);
    if (key >= Key::Num0 && key <= Key::Num9) return 26 + k - static_cast<int>(Key::Num0);
    if (key >= Key::F1 && key <= Key::F12) return 36 + k - static_cast<int>(Key::F1);
    switch (key) {
        case Key::Space:
            return 48;
        case Key::Tab:
            return 49;
        case Key::Enter:
            return 50;
        case Key::Minus:
            return 52;
        // Two toolkit keys share one number, so Ctrl with either records the same shortcut.
        case Key::Plus:
        case Key::Equals:
            return 53;
        case Key::Up:
            return 62;
        case Key::Down:
            return 63;
        case Key::Left:
            return 64;
        case Key::Right:
            return 65;
        case Key::Home:
            return 66;
        case Key::End:
            return 67;
        case Key::PageUp:
            return 68;
        case Key::PageDown:
            return 69;
        default:
            return std::nullopt;
    }
}

bool editing_combination(const x11::Hotkey& h) {
    constexpr int kA = 0, kC = 2, kV = 21, kX = 23, kZ = 25;
    const bool editing_key = h.key == kA || h.key == kC || h.key == kV || h.key == kX || h.key == kZ;
    // On two bools != means exactly one: Ctrl+C and Super+C are refused, while Ctrl+Super+C and
    // Ctrl+Shift+C may be recorded.
    return editing_key && (h.ctrl != h.super) && !h.alt && !h.shift;
}

std::string joined(const x11::Hotkey& h, std::string_view tail) {
    std::string out;
    for (const auto& [on, name] : {std::pair{h.ctrl, "Ctrl"}, std::pair{h.alt, "Alt"},
                                   std::pair{h.shift, "Shift"}, std::pair{h.super, "Super"}}) {
        if (!on) continue;
        out += name;
        out += '+';
    }
    return out + std::string(tail);
}

}  // namespace

std::optional<x11::Hotkey> recorded_hotkey(Key key, Modifiers mods) {
    const auto k = hotkey_key(key);
    // Shift does not count as a modifier here, so Shift+F5 alone records nothing.
    if (!k || !(mods.ctrl || mods.alt || mods.super)) return std::nullopt;
    const x11::Hotkey h{mods.ctrl, mods.alt, mods.shift, mods.super, *k};
    if (editing_combination(h)) return std::nullopt;
    return h;
}

std::optional<RecorderEnd> recorder_end(std::span<const Event> events) {
    for (const Event& e : events) {
        const auto* press = std::get_if<Event::KeyE>(&e.what);
        if (press == nullptr || !press->pressed) continue;
        // Escape, Backspace and Delete act only without modifiers. Ctrl+Escape falls through to
        // recorded_hotkey, finds no key number and leaves the recording running.
        if (press->mods.none()) {
            if (press->key == Key::Escape) return RecorderEnd{RecorderEnd::How::Kept, {}};
            if (press->key == Key::Backspace || press->key == Key::Delete)
                return RecorderEnd{RecorderEnd::How::Cleared, {}};
            continue;
        }
        if (const auto h = recorded_hotkey(press->key, press->mods))
            return RecorderEnd{RecorderEnd::How::Recorded, x11::format_hotkey(*h)};
    }
    return std::nullopt;
}

std::string held_modifiers_text(Modifiers mods) {
    if (!(mods.ctrl || mods.alt || mods.shift || mods.super)) return {};
    // The key number 0 only fills the field; joined reads the modifiers and takes the tail instead
    // of a key name.
    return joined(x11::Hotkey{mods.ctrl, mods.alt, mods.shift, mods.super, 0}, "...");
}

std::string shown_hotkey(std::string_view stored) {
    const auto h = x11::parse_hotkey(stored);
    if (!h) return std::string(stored);
    const std::string key = x11::format_hotkey(x11::Hotkey{.key = h->key});  // the bare key name
    return joined(*h, key);
}

Id refused_hotkey_key() {
    return Id::of("global-hotkey").with("refused");
}

bool hotkey_in_use(std::string_view stored, std::string_view refused) {
    const auto h = x11::parse_hotkey(stored);
    // h is tested first because two unreadable texts both parse to none and would compare equal.
    return h && !refused.empty() && h == x11::parse_hotkey(refused);
}

}  // namespace kzo::window
