#pragma once
// GLFW's keys, buttons and modifier bits in the core's terms. Kept apart from the window code so the rules
// are tested without a display: the physical key is the US position; the logical key is the layout's own
// letter or digit when it has one there, else the physical key (AZERTY's A sits on US Q; a Cyrillic layout
// keeps the US letters, as desktop shortcuts do).

#include <cstdint>
#include <optional>

#include "ui/core/input.hpp"

namespace kzo::ui::glfw {

// GLFW_KEY_* to the key at that US position; Key::Other for keys the core has no name for.
Key physical_key(int glfw_key);
// `layout_name` is what glfwGetKeyName says for the key (null for keys that print nothing).
Key logical_key(Key physical, const char* layout_name);
Modifiers modifiers_from_bits(int glfw_mods);
std::optional<Button> button_from_glfw(int glfw_button);

// What an edit shortcut stands for besides its key event: Ctrl+C copies; Ctrl+X and Shift+Delete cut;
// Ctrl+V and Shift+Insert paste.
enum class EditShortcut : std::uint8_t { Copy, Cut, Paste };
std::optional<EditShortcut> edit_shortcut(Key logical, Modifiers mods);

// The modifier state from the modifier keys themselves, left and right apart, so releasing one Ctrl while
// the other is held keeps Ctrl. X reports a key's modifiers as they were before it, so the bits GLFW gives
// only correct what the keys missed (a release that happened while another window had the focus).
class ModifierTracker {
  public:
    // The modifiers after this key event.
    Modifiers on_key(int glfw_key, bool pressed, int glfw_mods);
    void reset() { held_ = 0; }
    Modifiers current() const;

  private:
    std::uint8_t held_ = 0;  // one bit per modifier key
};

}  // namespace kzo::ui::glfw
