#pragma once
// The ordered quality choices offered for a video: one per picture height (and rate, codec, range), the
// most compatible H.264 + AAC choice, progressive files without height, original sound and conversions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/video/video_info.hpp"

namespace kzo::tools {

// `ffmpeg`: whether the ffmpeg program was found, which allows merging and conversions.
std::vector<Choice> add_height_choices(const VideoInfo& info, bool ffmpeg);
std::optional<Choice> most_compatible_choice(const std::vector<Format>& formats, bool ffmpeg,
                                             const std::vector<const Format*>& audio_only);
std::string compatible_fallback_selector(bool ffmpeg, std::optional<std::uint32_t> height);
// An id yt-dlp reads as a format id, not as a keyword or an extension filter.
bool is_plain_format_id(std::string_view id);
bool is_audio_extension(std::string_view ext);
bool is_progressive_without_height(const Format& format);

}  // namespace kzo::tools
