#pragma once
// What the window reads of a video run, and the video window's fixed quality list.

#include <cstdint>

#include "app/core/view/video/video_presets.hpp"

namespace kzo::app {

// A video run's answer for "Stop and save": code 0 it may stop and keep what came, 1 it may not yet (the
// button shows, disabled), 2 an ordinary run; whether the run already has its outcome.
struct VideoStopState {
    std::uint8_t code = 2;
    bool outcome_known = false;
};

}  // namespace kzo::app
