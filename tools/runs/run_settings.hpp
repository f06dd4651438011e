#pragma once
// What the settings say to one helper run (its connection choices and the video settings), taken by its
// caller when the run starts and handed down with it, so a run never reads settings changed under it.

#include "engine/task/network_options.hpp"
#include "tools/runs/video/video_settings.hpp"

namespace kzo::tools {

struct RunSettings {
    engine::NetworkOptions network;  // the proxy, site rules, adapter and DNS the run goes out with
    VideoSettings video;
};

}  // namespace kzo::tools
