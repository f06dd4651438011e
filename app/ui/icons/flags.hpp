#pragma once
// The flag a language shows (the language table's flag code, iso-flags-svg's 4:3 picture), as an image
// source "bytes://flag-{language code}.svg" for the language picker to draw 20 x 15 px.

#include <optional>
#include <string_view>

#include "app/ui/icons/svg_icons.hpp"

namespace kzo::ui {

std::optional<ImageSource> language_flag(std::string_view language_code);

}  // namespace kzo::ui
