#pragma once
// The body of "Test browser integration": one line per check with its mark (a browser's logo beside the
// title when it names one, the detail path on its own line, the hint wrapped under it), "How to fix it"
// and "Set it up" for the first failed check, and Close. The lines come from the core's check, made off
// the window thread (app/core/setup/browser_test); the body only draws them.

#include "app/core/view/setup.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/subwindow_bodies.hpp"
#include "app/window/door/window_model.hpp"

namespace kzo::window {

inline constexpr float kBrowserTestWidth = 440;

// Cancel on Close, Enter or Escape; never OK, as nothing waits to be applied. "Set it up" sets
// `set_up_pressed`; "How to fix it" opens the help page's section through the door.
SubwindowAnswer browser_test_dialog(Ui& ui, const app::BrowserTestView& view, float height,
                                    bool setup_offered, bool& set_up_pressed, Vec2 o, WindowModel& door);

}  // namespace kzo::window
