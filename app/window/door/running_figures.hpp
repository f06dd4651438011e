#pragma once
// What the door reads of a running download beyond its item (WindowModel::running), apart from the door so
// that only the windows that show a run's figures include the tick's records.

#include <optional>

#include "app/core/view/list.hpp"
#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

// What a running download shows beyond its item: the tick's figures and, for a video run, its stop state.
struct RunningFigures {
    app::LiveRow live;
    std::optional<app::VideoStopState> video;
};

}  // namespace kzo::window
