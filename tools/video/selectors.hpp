#pragma once
// Format selectors handed to yt-dlp, and the short texts shown beside a video.

#include <optional>
#include <string>
#include <string_view>

#include "tools/video/video_info.hpp"

namespace kzo::tools {

// One "/"-separated alternative of a selector: a generic choice ("b", "bv*", "best", ...) without a merge
// or a protocol filter of its own is tried first without HLS, then as it was.
std::string avoid_hls_selector(std::string_view alternative);
// avoid_hls_selector applied to each alternative of a whole selector.
std::string avoid_hls_in_selector(std::string_view selector);
// "ba", or any selector whose last alternative is "ba".
bool is_audio_only_selector(std::string_view selector);
// The first offered choice that takes sound only.
std::optional<Choice> audio_only_choice(const VideoInfo& video, bool ffmpeg,
                                        const std::optional<std::string>& language);
// "0:59", "59:59", "1:00:00": a video's length as players show it.
std::string video_duration_text(double seconds);

}  // namespace kzo::tools
