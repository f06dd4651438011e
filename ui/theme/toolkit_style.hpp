#pragma once
// The toolkit's own style (its stock panels, windows, widgets and text) as a theme colours it through
// its "toolkit.*" keys and "radius.toolkit": one style per variant, built again whenever the theme
// changes, and the one the dark-mode choice picks handed to the toolkit each frame.

#include "ui/theme/resolved_theme.hpp"

namespace kzo::ui::theme {

struct ToolkitStyle {
    bool dark = false;  // the variant's "dark" flag
    Colour panel{}, window{}, window_border{}, text{}, selection_text{}, extreme{};
    Colour faint{};  // added over what lies under it (premultiplied, may have alpha 0)
    Colour widget{}, widget_border{};
    float corner_radius = 0;
    friend bool operator==(const ToolkitStyle&, const ToolkitStyle&) = default;
};

struct ToolkitStyles {
    ToolkitStyle light, dark;
    const ToolkitStyle& pick(bool dark_mode) const { return dark_mode ? dark : light; }
};

ToolkitStyle toolkit_style(const ResolvedTheme& theme, const Palette& variant);
// Both variants' styles of a theme.
ToolkitStyles toolkit_styles(const ResolvedTheme& theme);

}  // namespace kzo::ui::theme
