#pragma once
// The interface font follows the settings: the first frame restores the stored choice quietly; a later
// change (a font file picked, the system font chosen) is applied at once, a file only after its check on
// the "ui-font" thread. A file the check refuses becomes the notice "Choose a font file" and the setting
// goes back to the font that draws, so the Font menu never names a font that is not in use. Smooth or
// classic text and the text size follow the same way, from the first frame on.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// Once a frame on the window thread.
void follow_interface_font(WindowModel& door, Context& ctx);

}  // namespace kzo::window
