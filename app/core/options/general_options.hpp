#pragma once
// What the General page hands to the browser panels window when "Edit..." asks for it: the sites, the size
// (one of the three offered, else 100), the switch and the button style. Pure; the window edits its copy.

#include <cstdint>
#include <string>

#include "model/settings.hpp"

namespace kzo::app {

struct PanelsRequest {
    std::string sites;
    std::string entry;    // the text typed for a new site
    std::string message;  // the last export's or import's outcome; never stored
    std::uint16_t scale = 100;
    bool on = true;
    std::uint8_t style = 0;  // 0 the usual buttons, 1 full, 2 compact
    bool operator==(const PanelsRequest&) const = default;
};

PanelsRequest panels_request(const model::Settings& settings);

}  // namespace kzo::app
