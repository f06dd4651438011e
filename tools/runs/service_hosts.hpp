#pragma once
// The large video service whose look-ups need special care: its three hosts (main, no-cookie embedding,
// short links) and the domain of its media servers. One place, with a hook so tests can name loopback
// stand-ins.

#include <array>
#include <string>
#include <string_view>

namespace kzo::tools {

struct VideoServiceNames {
    std::array<std::string, 3> hosts{"youtube.com", "youtube-nocookie.com", "youtu.be"};
    std::string media_domain = "googlevideo.com";
};

VideoServiceNames video_service_names();
// For the tests only.
void set_video_service_names(VideoServiceNames names);

// The address's host (trailing dots dropped, ASCII lowered) is one of the hosts or below one.
bool is_video_service_host(std::string_view address);

}  // namespace kzo::tools
