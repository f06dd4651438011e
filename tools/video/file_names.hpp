#pragma once
// Which files in a download folder belong to one video download: yt-dlp's single-format, temporary and
// fragment files, the program's own side files, and with results the finished file and its subtitles.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace kzo::tools {

inline constexpr std::array<std::string_view, 19> media_endings{
    "mp4", "m4a", "m4v",  "webm", "weba", "mkv",  "mka", "mov", "flv", "3gp",
    "ts",  "mp3", "opus", "ogg",  "oga",  "flac", "wav", "aac", "avi"};
inline constexpr std::array<std::string_view, 10> subtitle_endings{"srt",  "vtt",  "ass",  "ssa",   "ttml",
                                                                   "srv1", "srv2", "srv3", "json3", "lrc"};

// One yt-dlp format in a file name: "f137", "f251-0", "fhls-1080p".
bool is_format_part(std::string_view part);
// `stem` is the download's file name without its ending; names are compared in Unicode lower case.
bool is_download_file(std::string_view name, std::string_view stem, bool with_results);
// The paths whose file information can be read, with their sizes, in the given order.
std::vector<std::pair<std::filesystem::path, std::uint64_t>> with_sizes(
    const std::vector<std::filesystem::path>& paths);

}  // namespace kzo::tools
