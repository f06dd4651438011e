#pragma once
// The small icon a category is shown with wherever categories are listed (the add windows' category choice,
// the main window's category tree): the theme's icon for its kind, and the built-in picture drawn when the
// theme has none. One table; the combo takes it as a plain value, the tree as its two names.

#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "model/settings.hpp"
#include "ui/icons/file_icons.hpp"

namespace kzo::window {

// Static texts: the theme's icon id and the built-in picture's name.
struct CategoryIconNames {
    std::string_view theme;
    std::string_view builtin;
};

CategoryIconNames category_icon_names(model::Category kind);
IconSpec category_icon(model::Category kind);

}  // namespace kzo::window
