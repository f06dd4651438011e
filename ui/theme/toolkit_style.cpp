/*
 * Copies the toolkit roles of a resolved theme into one plain style per variant.
 */
#include "ui/theme/toolkit_style.hpp"

namespace kzo::ui::theme {

ToolkitStyle toolkit_style(const ResolvedTheme& theme, const Palette& p) {
    // The corner radius comes from the theme's sizes, which both variants share; everything else
    // is the palette's.
    return {.dark = p.flag(Flag::Dark),
            .panel = p[Role::ToolkitPanel],
            .window = p[Role::ToolkitWindow],
            .window_border = p[Role::ToolkitWindowBorder],
            .text = p[Role::ToolkitText],
            .selection_text = p[Role::ToolkitSelectionText],
            .extreme = p[Role::ToolkitExtreme],
            .faint = p[Role::ToolkitFaint],
            .widget = p[Role::ToolkitWidget],
            .widget_border = p[Role::ToolkitWidgetBorder],
            .corner_radius = theme.sizes[Size::RadiusToolkit]};
}

ToolkitStyles toolkit_styles(const ResolvedTheme& theme) {
    // Positional: light must come first, matching the member order of ToolkitStyles.
    return {toolkit_style(theme, theme.light), toolkit_style(theme, theme.dark)};
}

}  // namespace kzo::ui::theme
