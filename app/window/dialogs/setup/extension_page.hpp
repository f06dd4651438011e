#pragma once
// The browser extension page, painted for one frame inside the welcome window's extension step and the
// extension window: one row per installed browser (icon, name, a button to where the extension is added,
// "Connected" once its extension has talked to us), then a status line, or, while the browsers cannot
// find the host, why not and "Set it up". It only reads the page state; the callers refresh it first
// (`refresh_extension_page`) and ask for a frame at least once a second while it shows.

#include <cstddef>

#include "app/core/view/setup.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/core/context.hpp"
#include "ui/core/painter.hpp"

namespace kzo::window {

inline constexpr float kExtensionRowHeight = 34;   // pt
inline constexpr float kExtensionStatusLine = 14;  // pt

struct ExtensionPageShown {
    bool extension_seen = false;  // false while no status is in
    std::size_t status_lines = 0;
};

// (x, y) the page's top-left corner, `top` the distance to the first row; `safari_requested` is the out flag
// of a Safari row's button, which Linux has none of (it stays as it is).
ExtensionPageShown extension_page(app::ExtensionPageState& state, Ui& ui, float x, float y, float top,
                                  bool& safari_requested);

// The link "Install it by hand" at (x, y) when the store page is known (nothing otherwise); true when it was
// activated, and the caller opens the guide.
bool install_by_hand_link(Ui& ui, Painter& painter, float x, float y);
inline constexpr std::string_view kExtensionGuidePage = "guide-catch-browser-downloads.md";

// The page state's per-frame refresh with the door's repaint and the window's delayed frames.
void refresh_extension_page(app::ExtensionPageState& state, WindowModel& door, Context& ctx);

}  // namespace kzo::window
