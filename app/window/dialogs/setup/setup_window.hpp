#pragma once
// The welcome window "Welcome to Kivo Download Manager": the first start's decision, taken once per run on
// the first frame, opens it with the steps still needed; each frame it runs the wizard, applies a language
// chosen there at once, and when the wizard ends (Finish, Close, Escape or the close box) the settings keep
// `language_asked` and `helpers_asked`, so the next start asks nothing again.

#include <functional>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/setup/setup_wizard.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// The wizard's state for the steps a `Need` asks, in their order; none when it asks nothing it can show.
std::optional<SetupState> new_setup_state(WindowModel& door, const app::Need& need,
                                          const std::optional<std::filesystem::path>& tools);

// The window's step of the main window's frame.
void setup_window_step(WindowModel& door, WindowsState& windows, Ui& root);

// Whether this run's first start already weighed the browser extension (its step in the welcome window or
// not needed): the extension window is then not offered again in the same run.
bool first_start_weighed_extension(Context& ctx);

// The open wizard's state; none while the window is closed.
SetupState* open_setup_state(Context& ctx);

// The named sample "setup": the window opened with its language and video helpers steps, on the helpers
// step for the argument "helpers".
void open_setup_sample(Context& ctx, WindowModel& door, std::string_view argument);

}  // namespace kzo::window
