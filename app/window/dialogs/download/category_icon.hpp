#pragma once
// The small icon a category is shown with in the add windows' category choice: the theme's icon for its
// kind, and the built-in picture drawn when the theme has none. A plain value the toolkit's combo paints.

#include "app/model/settings.hpp"
#include "ui/icons/file_icons.hpp"

namespace kzo::ui {

IconSpec category_icon(model::Category kind);

}  // namespace kzo::ui
