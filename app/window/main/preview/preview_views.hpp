#pragma once
// The preview body's three contents: nothing selected, several downloads, one download.

#include <span>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/layout_frame.hpp"

namespace kzo::window {

float show_nothing_selected(LayoutFrame& f, Rect body, float left, float right, float top);
float show_several_selected(LayoutFrame& f, float left, float right, float top,
                            std::span<const model::Item* const> items);
// "{EXT} File" with the extension in capitals, or the desktop's name of the type when it has one.
std::string file_type_text(std::string_view file_name);

}  // namespace kzo::window
