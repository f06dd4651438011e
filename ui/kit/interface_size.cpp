#include "ui/kit/interface_size.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kzo::ui {

namespace {

std::uint16_t nearest_step(long p) {
    std::uint16_t best = kZoomSteps.front();
    for (std::uint16_t step : kZoomSteps) {
        if (std::labs(step - p) < std::labs(best - p)) best = step;
    }
    return best;
}

}  // namespace

std::uint16_t nearest_zoom_step(float zoom) {
    const float p = std::isnan(zoom) ? 0 : std::clamp(std::round(zoom * 100), 0.0f, 1000.0f);
    return nearest_step(static_cast<long>(p));
}

void set_zoom_step(Context& ctx, std::uint16_t percent) {
    ctx.set_zoom(static_cast<float>(nearest_step(percent)) / 100.0f);
}

}  // namespace kzo::ui
