#pragma once
// The welcome window's video helpers page: which of yt-dlp, ffmpeg and (when no JavaScript runtime is
// usable) Node.js are there, an install button for each one missing and one for all of them, each install's
// progress, and one status line that says what happened and what to do next. It never waits: the presence
// probe answers on a channel, the runtime check and each install leave their result in a slot.

#include <filesystem>
#include <optional>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/setup_services.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// The page's first state: the probe started through the door (its answer taken when it comes within 100 ms)
// for the tools folder; without one nothing can be installed.
HelpersStepState new_helpers_step(WindowModel& door, const std::optional<std::filesystem::path>& tools);
// Applies a presence answer: the three flags, and the runtime question when `settle_runtime`.
void take_presence(HelpersStepState& state, const app::HelperPresence& answer, bool settle_runtime);

// One frame of the page at the content's left edge x, `top` the wizard's body top; the height it needs.
float helpers_page(HelpersStepState& state, Ui& ui, WindowModel& door, float x, float top);

}  // namespace kzo::window
