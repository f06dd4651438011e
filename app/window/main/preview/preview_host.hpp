#pragma once
// The preview pane on the right of the list: its splitter, its caption with the close button and its body,
// which shows the selection: nothing, several downloads, or one download with its picture and details.

#include <optional>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/layout_frame.hpp"

namespace kzo::window {

// Nothing while the pane is hidden; else the pane's left edge (the list ends 4 points before it).
std::optional<float> draw_preview_host(LayoutFrame& f, float top, float list_left_offset);

// One download's view from `top`; the content's bottom.
float show_download_preview(LayoutFrame& f, float left, float right, float top, const model::Item& item);

// The file name in at most three lines of `width`, the end (with the extension) kept visible.
std::vector<std::string> wrap_file_name(Context& ctx, const FontId& font, std::string_view name, float width);

}  // namespace kzo::window
