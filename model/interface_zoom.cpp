#include "model/interface_zoom.hpp"

#include <array>
#include <cstdlib>

namespace kzo::model {

float interface_zoom_step(std::uint16_t percent) {
    static constexpr std::array<int, 8> kSteps{100, 110, 115, 120, 125, 150, 175, 200};
    int best = kSteps[0];
    int best_distance = std::abs(static_cast<int>(percent) - best);
    for (int step : kSteps) {
        const int distance = std::abs(static_cast<int>(percent) - step);
        if (distance < best_distance) {
            best = step;
            best_distance = distance;
        }
    }
    return static_cast<float>(best) / 100.0f;
}

}  // namespace kzo::model
