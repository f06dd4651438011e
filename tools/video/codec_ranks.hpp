#pragma once
// Ranks of the codec and range texts yt-dlp reports, the names shown for them, and the order of the
// audio-only formats. A text that is not known gets a low rank; nothing fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/video/video_info.hpp"

namespace kzo::tools {

inline constexpr std::uint8_t kH264Rank = 6;

std::uint8_t video_codec_rank(const std::optional<std::string>& vcodec);
// "H.264", "VP9", "AV1", ...; none for no codec or one that is not known.
std::optional<std::string> codec_display_name(const std::optional<std::string>& vcodec);
std::uint8_t audio_codec_rank(const std::optional<std::string>& acodec);
std::uint8_t range_rank(const std::optional<std::string>& range);
// "HDR" or "Dolby Vision"; none for SDR or no range.
std::optional<std::string> range_label(const std::optional<std::string>& range);
bool is_aac(const std::optional<std::string>& acodec);

// The formats with sound and no picture, best first.
std::vector<const Format*> audio_only_formats(const std::vector<Format>& formats, bool ffmpeg);

// Descending comparison of two numbers in IEEE 754 total order: <0, 0 or >0 as a is below, equal to or above
// b.
int total_order(double a, double b);

}  // namespace kzo::tools
