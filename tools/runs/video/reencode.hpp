#pragma once
// An exact cut is encoded again: what the download holds (video, audio, their rates, the container), which
// encoders the ffmpeg in use has (asked once per program), the codec arguments chosen from both, and the
// text yt-dlp's "--downloader-args" takes. Also the clock text of a cut's bounds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"

namespace kzo::tools {

struct MediaSummary {
    std::optional<double> video_rate;  // kbit/s
    std::optional<double> audio_rate;
    std::string container;
    bool has_video = false;
    bool has_audio = false;
    bool operator==(const MediaSummary&) const = default;
};

MediaSummary media_summary(const json::Value& info);
// The encoders of this ffmpeg, remembered once not empty; empty when ffmpeg gave none.
std::vector<std::string> ffmpeg_encoders(const std::filesystem::path& ffmpeg);
std::vector<std::string> reencode_args(const MediaSummary& summary, const std::vector<std::string>& encoders);
// "ffmpeg_o:" and the arguments, each quoted unless plain.
std::string downloader_args_text(const std::vector<std::string>& args);
// "5:07", or "1:05:07" (with hours always: "0:05:07").
std::string format_clock(std::uint32_t seconds, bool hours_always);

}  // namespace kzo::tools
