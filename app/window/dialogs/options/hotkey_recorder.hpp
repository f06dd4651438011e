#pragma once
// The General page's shortcut recorder without its drawing: which key presses record a show/hide shortcut
// (Ctrl, Alt or Super with a key the global hotkey can bind, never a bare editing combination such as
// Ctrl+C), what ends a recording, and the texts the box shows. The stored text is the global hotkey's own
// form, so what is recorded is what the hotkey thread binds.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/id.hpp"
#include "ui/core/input.hpp"
#include "ui/platform/x11_hotkey.hpp"

namespace kzo::window {

// The shortcut a key press with its modifiers records; none when the key cannot end a shortcut, none of
// Ctrl, Alt and Super is held, or it is Ctrl (or Super) alone with A, C, V, X or Z.
std::optional<x11::Hotkey> recorded_hotkey(Key key, Modifiers mods);

// How a recording ended in one frame: Escape keeps the text, Backspace or Delete clears it, a shortcut
// replaces it.
struct RecorderEnd {
    enum class How { Kept, Cleared, Recorded } how = How::Kept;
    std::string text;  // Recorded: the stored form
};
// The frame's events in order until one decides; none while the recording goes on.
std::optional<RecorderEnd> recorder_end(std::span<const Event> events);

// The box's text while recording: the held modifiers then "..." ("Ctrl+Shift+..."); empty with none held.
std::string held_modifiers_text(Modifiers mods);
// The stored text as the box shows it when not recording: Super for the fourth modifier; a text that does
// not read as a shortcut as it is; empty for an empty text.
std::string shown_hotkey(std::string_view stored);

// Where the main window keeps the shortcut the desktop refused (another program holds it) as the hotkey
// thread registered it, for the General page's warning; empty while the shortcut works.
Id refused_hotkey_key();
// Whether the stored text reads as the refused shortcut.
bool hotkey_in_use(std::string_view stored, std::string_view refused);

}  // namespace kzo::window
