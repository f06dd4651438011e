#pragma once
// The interface sizes the program allows (the toolkit's zoom factor in fixed steps).

#include <array>
#include <cstdint>

#include "ui/core/context.hpp"

namespace kzo::ui {

inline constexpr std::array<std::uint16_t, 8> kZoomSteps{100, 110, 115, 120, 125, 150, 175, 200};

// The step nearest the zoom factor (in percent, rounded, 0 ... 1000); on a tie the smaller step.
std::uint16_t nearest_zoom_step(float zoom);
// The step nearest the percent, as the toolkit's zoom factor.
void set_zoom_step(Context& ctx, std::uint16_t percent);

}  // namespace kzo::ui
