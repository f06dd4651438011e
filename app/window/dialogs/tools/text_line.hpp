#pragma once
// A drawn line of text made readable by screen readers: its rectangle takes the keyboard focus but not
// clicks, and reads as a label with the line's text (access marks removed). The tool windows give their
// status lines and read-only texts one, so the line a sighted user reads is the one a reader speaks.

#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

void accessible_text_line(Ui& ui, Rect r, std::string_view id_text, std::string_view text);

}  // namespace kzo::window
