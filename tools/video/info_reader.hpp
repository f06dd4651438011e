#pragma once
// Reads yt-dlp's JSON description of one video (the output of "-J") into a VideoInfo.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/helpers/read_refusal.hpp"
#include "tools/video/video_info.hpp"

namespace kzo::tools {

// One element of a subtitle language's list in yt-dlp's answer.
struct RawSub {
    std::optional<std::string> name;
};
using RawSubtitles = std::map<std::string, std::vector<RawSub>>;

// Fails with what the reading refused when the text is not a readable description; callers show their own
// text.
std::expected<VideoInfo, ReadRefusal> parse_video_info(std::string_view text);

// A language code trimmed, when it is 1 to 24 ASCII letters, digits, "-" and "_" starting with a letter and
// is not "und" or "none"; none otherwise.
std::optional<std::string> normalize_language(std::string_view text);
// The text before the first "-" or "_", ASCII lower-cased ("pt-BR" gives "pt").
std::string primary_language(std::string_view code);

// One track per language that has entries (chat replays dropped), sorted by the lower-cased name.
std::vector<SubtitleTrack> subtitle_tracks(const std::optional<RawSubtitles>& map);

}  // namespace kzo::tools
