#pragma once
// What the settings say to one helper run (its connection choices and the video settings), taken by its
// caller when the run starts and handed down with it, so a run never reads settings changed under it; with
// them the program's helper relay, which the wiring owns and stops after its runs.

#include <memory>

#include "engine/task/network_options.hpp"
#include "tools/runs/video_settings.hpp"

namespace kzo::tools {

class HelperRelay;

struct RunSettings {
    engine::NetworkOptions network;  // the proxy, site rules, adapter and DNS the run goes out with
    VideoSettings video;
    // What a bound adapter's connections go through; none: such a run fails to start.
    std::shared_ptr<HelperRelay> relay;
};

}  // namespace kzo::tools
