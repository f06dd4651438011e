#pragma once
// Settings that code far from the application object reads: the interface zoom, the theme name, the packed
// regional formats, each from the record it is handed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings.hpp"

namespace kzo::app {

// KZO_ZOOM when it is a number from 0.5 to 4.0 (read once per process); none otherwise.
std::optional<float> zoom_override();
// The same rule on a given text, for tests and for the once-per-process read.
std::optional<float> parse_zoom_override(std::string_view text);

// The override when in force, else the nearest of 100, 110, 115, 120, 125, 150, 175, 200 percent (a tie keeps
// the smaller one), divided by 100.
float snap_zoom(std::uint16_t percent);
// The same with the override given explicitly.
float snap_zoom(std::uint16_t percent, std::optional<float> override_factor);

// KZO_THEME when it is set and not empty, else the given name.
std::string theme_name_override(std::string_view name);

// Byte 0 the custom flag; bytes 1 to 3 the 24-hour clock, the date order and the first weekday (at most 6),
// of the formats in force for the choice (model::effective_regional: its own when custom, else the locale's).
// Each reader takes the choice from the settings snapshot it holds; nothing is kept process-wide.
std::uint32_t pack_regional(const model::Regional& regional);

}  // namespace kzo::app
