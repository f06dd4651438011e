#pragma once
// The video window's sample contents for windows opened by name: three look-up answers in yt-dlp's JSON
// form for one talk page, and a playlist of six entries, all on a reserved documentation domain so that
// nothing real is contacted when a sample is looked at. The video window loads them as it loads a real
// look-up's answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "tools/video/video_info.hpp"

namespace kzo::window {

inline constexpr std::string_view kVideoSamplePage = "https://video.example.org/talk";

enum class VideoSample : std::uint8_t { Adaptive, Dubbed, Subtitles };

// The sample as yt-dlp describes it.
std::string_view video_sample_json(VideoSample sample);
// Read as a real answer is; the adaptive one marked as needing a JavaScript runtime when asked. None when
// the text does not read (never, unless the reader changed).
std::optional<tools::VideoInfo> video_sample_info(VideoSample sample, bool needs_js_runtime = false);

struct PlaylistSampleEntry {
    std::string address;
    std::string title;
    std::optional<std::uint32_t> duration;  // seconds
    bool available = true;
    bool operator==(const PlaylistSampleEntry&) const = default;
};
struct PlaylistSample {
    std::string address;
    std::string title;
    std::vector<PlaylistSampleEntry> entries;
};
// Every available entry starts selected; the private one does not.
PlaylistSample playlist_sample();

}  // namespace kzo::window
