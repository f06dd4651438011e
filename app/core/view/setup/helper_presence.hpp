#pragma once
// What the welcome window's helpers page learns of the tools folder: which programs are there.

#include <cstdint>

namespace kzo::app {

struct HelperPresence {
    bool ytdlp = false;
    bool ffmpeg = false;
    bool own_node = false;
    std::uint8_t tag = 0;  // the wizard's, handed back unchanged
    bool operator==(const HelperPresence&) const = default;
};

}  // namespace kzo::app
