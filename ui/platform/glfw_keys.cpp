/*
 * Translates GLFW's key codes, layout names, modifier bits and mouse buttons into the toolkit's
 * own types. A key goes through physical_key for its place on the keyboard, then logical_key for
 * what the layout prints there, and edit_shortcut matches the logical key with the modifiers.
 * ModifierTracker is the one part with state: it keeps left and right modifier keys apart between
 * events and corrects itself from the bits GLFW sends with other keys.
 */
#include "ui/platform/glfw_keys.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace kzo::ui::glfw {

namespace {

// Relies on Key listing A to Z, Num0 to Num9 and F1 to F24 without gaps and in order. GLFW_KEY_C
// is 2 past GLFW_KEY_A and so becomes Key::A + 2. Callers check the range first.
Key offset(Key first, int n) {
    return static_cast<Key>(static_cast<int>(first) + n);
}

// Bits of ModifierTracker::held_.
enum : std::uint8_t {
    // One bit for each side, so that letting go of one Shift while the other is down does not end
    // Shift. The eight bits fill the uint8_t exactly.
    kLeftShift = 1,
    kRightShift = 2,
    kLeftCtrl = 4,
    kRightCtrl = 8,
    kLeftAlt = 16,
    kRightAlt = 32,
    kLeftSuper = 64,
    kRightSuper = 128,
};
constexpr std::uint8_t kShift = kLeftShift | kRightShift, kCtrl = kLeftCtrl | kRightCtrl,
                       kAlt = kLeftAlt | kRightAlt, kSuper = kLeftSuper | kRightSuper;

// Zero means the key is no modifier, which is how on_key tells its two cases apart.
std::uint8_t modifier_bit(int glfw_key) {
    switch (glfw_key) {
        case GLFW_KEY_LEFT_SHIFT:
            return kLeftShift;
        case GLFW_KEY_RIGHT_SHIFT:
            return kRightShift;
        case GLFW_KEY_LEFT_CONTROL:
            return kLeftCtrl;
        case GLFW_KEY_RIGHT_CONTROL:
            return kRightCtrl;
        case GLFW_KEY_LEFT_ALT:
            return kLeftAlt;
        case GLFW_KEY_RIGHT_ALT:
            return kRightAlt;
        case GLFW_KEY_LEFT_SUPER:
            return kLeftSuper;
        case GLFW_KEY_RIGHT_SUPER:
            return kRightSuper;
        default:
            return 0;
    }
}

}  // namespace

// Keypad digits and the keypad's Enter, minus and equals give the same Key as their counterparts
// on the main block, so later code cannot tell them apart. Codes with no entry, GLFW_KEY_UNKNOWN
// among them, end as Key::Other.
Key physical_key(int k) {
    if (k >= GLFW_KEY_A && k <= GLFW_KEY_Z) return offset(Key::A, k - GLFW_KEY_A);
    if (k >= GLFW_KEY_0 && k <= GLFW_KEY_9) return offset(Key::Num0, k - GLFW_KEY_0);
    if (k >= GLFW_KEY_KP_0 && k <= GLFW_KEY_KP_9) return offset(Key::Num0, k - GLFW_KEY_KP_0);
    if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F24) return offset(Key::F1, k - GLFW_KEY_F1);
    switch (k) {
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER:
            return Key::Enter;
        case GLFW_KEY_TAB:
            return Key::Tab;
        case GLFW_KEY_SPACE:
            return Key::Space;
        case GLFW_KEY_BACKSPACE:
            return Key::Backspace;
        case GLFW_KEY_DELETE:
            return Key::Delete;
        case GLFW_KEY_INSERT:
            return Key::Insert;
        case GLFW_KEY_HOME:
            return Key::Home;
        case GLFW_KEY_END:
            return Key::End;
        case GLFW_KEY_PAGE_UP:
            return Key::PageUp;
        case GLFW_KEY_PAGE_DOWN:
            return Key::PageDown;
        case GLFW_KEY_LEFT:
            return Key::Left;
        case GLFW_KEY_RIGHT:
            return Key::Right;
        case GLFW_KEY_UP:
            return Key::Up;
        case GLFW_KEY_DOWN:
            return Key::Down;
        case GLFW_KEY_ESCAPE:
            return Key::Escape;
        case GLFW_KEY_MENU:
            return Key::ContextMenu;
        case GLFW_KEY_KP_ADD:
            return Key::Plus;
        case GLFW_KEY_MINUS:
        case GLFW_KEY_KP_SUBTRACT:
            return Key::Minus;
        case GLFW_KEY_EQUAL:
        case GLFW_KEY_KP_EQUAL:
            return Key::Equals;
        case GLFW_KEY_LEFT_ALT:
        case GLFW_KEY_RIGHT_ALT:
            return Key::Alt;
        case GLFW_KEY_LEFT_CONTROL:
        case GLFW_KEY_RIGHT_CONTROL:
            return Key::Ctrl;
        case GLFW_KEY_LEFT_SHIFT:
        case GLFW_KEY_RIGHT_SHIFT:
            return Key::Shift;
        case GLFW_KEY_LEFT_SUPER:
        case GLFW_KEY_RIGHT_SUPER:
            return Key::Super;
        default:
            return Key::Other;
    }
}

// On a French layout the key in the Q place is named "a" and becomes Key::A. A name that is null,
// empty or longer than one byte, such as an accented letter in UTF-8, keeps the physical key. So
// does punctuation: the key in the 1 place named "&" stays Num1.
Key logical_key(Key physical, const char* layout_name) {
    // Only keys that print can be moved by the layout; the others keep their place.
    if (layout_name == nullptr || layout_name[0] == '\0' || layout_name[1] != '\0') return physical;
    const char c = layout_name[0];
    if (c >= 'a' && c <= 'z') return offset(Key::A, c - 'a');
    if (c >= 'A' && c <= 'Z') return offset(Key::A, c - 'A');
    if (c >= '0' && c <= '9') return offset(Key::Num0, c - '0');
    return physical;
}

// Other bits, such as those for Caps Lock and Num Lock, are dropped, so a lock cannot upset an
// exact comparison of modifiers.
Modifiers modifiers_from_bits(int m) {
    return Modifiers{.alt = (m & GLFW_MOD_ALT) != 0,
                     .ctrl = (m & GLFW_MOD_CONTROL) != 0,
                     .shift = (m & GLFW_MOD_SHIFT) != 0,
                     .super = (m & GLFW_MOD_SUPER) != 0};
}

std::optional<Button> button_from_glfw(int b) {
    switch (b) {
        case GLFW_MOUSE_BUTTON_LEFT:
            return Button::Primary;
        case GLFW_MOUSE_BUTTON_RIGHT:
            return Button::Secondary;
        case GLFW_MOUSE_BUTTON_MIDDLE:
            return Button::Middle;
        case GLFW_MOUSE_BUTTON_4:
            return Button::Back;
        case GLFW_MOUSE_BUTTON_5:
            return Button::Forward;
        default:
            return std::nullopt;
    }
}

// The modifiers must match exactly: Ctrl+Shift+C is not Copy. Shift+Delete and Shift+Insert are
// the older forms of Cut and Paste.
std::optional<EditShortcut> edit_shortcut(Key logical, Modifiers mods) {
    const Modifiers ctrl{.ctrl = true}, shift{.shift = true};
    if (mods == ctrl) {
        if (logical == Key::C) return EditShortcut::Copy;
        if (logical == Key::X) return EditShortcut::Cut;
        if (logical == Key::V) return EditShortcut::Paste;
    }
    if (mods == shift) {
        if (logical == Key::Delete) return EditShortcut::Cut;
        if (logical == Key::Insert) return EditShortcut::Paste;
    }
    return std::nullopt;
}

Modifiers ModifierTracker::on_key(int glfw_key, bool pressed, int glfw_mods) {
    if (const std::uint8_t bit = modifier_bit(glfw_key); bit != 0) {
        // For a modifier key its own press or release decides and glfw_mods is not used. Left
        // Shift down, right Shift down, left Shift up takes the bits through 1, 3 and 2, so Shift
        // still counts as held.
        held_ = static_cast<std::uint8_t>(pressed ? held_ | bit : held_ & ~bit);
        return current();
    }
    // Another key: its bits are the truth for the modifiers we did not see change.
    const Modifiers reported = modifiers_from_bits(glfw_mods);
    // Clears both sides when GLFW reports the modifier as up. When it is reported down and neither
    // side is known, the left bit stands in, because the report does not say which side. A side
    // already recorded is left alone.
    const auto sync = [this](bool on, std::uint8_t both, std::uint8_t left) {
        if (!on)
            held_ = static_cast<std::uint8_t>(held_ & ~both);
        else if ((held_ & both) == 0)
            held_ = static_cast<std::uint8_t>(held_ | left);
    };
    sync(reported.shift, kShift, kLeftShift);
    sync(reported.ctrl, kCtrl, kLeftCtrl);
    sync(reported.alt, kAlt, kLeftAlt);
    sync(reported.super, kSuper, kLeftSuper);
    return current();
}

Modifiers ModifierTracker::current() const {
    return Modifiers{.alt = (held_ & kAlt) != 0,
                     .ctrl = (held_ & kCtrl) != 0,
                     .shift = (held_ & kShift) != 0,
                     .super = (held_ & kSuper) != 0};
}

}  // namespace kzo::ui::glfw
