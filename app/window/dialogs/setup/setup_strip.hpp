#pragma once
// The welcome window's strip of steps, painted 36 points high from `top`: every step's circle and name, the
// steps done with a check mark, the one on screen with its number on the accent colour, and one readable text
// "Step {n} of {total}: {name}".

#include <cstddef>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/setup/setup_wizard.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// `names` translated, in step order; `current` the step on screen.
void paint_setup_strip(Ui& ui, Painter& p, float x, float top, const std::vector<std::string>& names,
                       std::size_t current);

}  // namespace kzo::window
