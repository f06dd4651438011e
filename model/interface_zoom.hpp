#pragma once
// The zoom steps the interface size setting is shown at: every window that reads the setting (the
// program's own and the crash monitor's report window) snaps it to the same step. Pure; no failure.

#include <cstdint>

namespace kzo::model {

// The nearest of 100, 110, 115, 120, 125, 150, 175 and 200 percent (a tie keeps the smaller one), as a
// factor.
float interface_zoom_step(std::uint16_t percent);

}  // namespace kzo::model
