#pragma once
// The small file operations of a video run on its output folder: the folder and stem in yt-dlp's "-o"
// template, the stem's files, the ".part" files yt-dlp left, keeping a file aside under a free recording
// name (never over another file), removals retried while a file is held, and MPEG-TS content under an mp4
// or m4a name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/io_error.hpp"

namespace kzo::tools {

struct OutputStem {
    std::filesystem::path folder;
    std::string stem;
    bool operator==(const OutputStem&) const = default;
};

// The folder and stem of the first "-o" template ending ".%(ext)s" ("%%" read as "%").
std::optional<OutputStem> output_stem(const std::vector<std::string>& args);

// The regular files of the folder that belong to the stem (yt-dlp's outputs and intermediate files).
std::vector<std::filesystem::path> stem_files(const std::filesystem::path& folder, std::string_view stem);

struct PartFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
};
// yt-dlp's unfinished ".part" files of the stem (not our ".kzo.part", no fragments), sorted by path.
std::vector<PartFile> leftover_part_files(const std::filesystem::path& folder, std::string_view stem);

// Renames `file` to "<stem>.<ending>" (when `plain_first` and free) or the first free
// "<stem> (recording N).<ending>", never replacing a file; retried every 100 ms for 10 s.
platform::IoResult<std::filesystem::path> keep_aside(const std::filesystem::path& file,
                                                     const std::filesystem::path& folder,
                                                     std::string_view stem, std::string_view ending,
                                                     bool plain_first);

std::string file_name_text(const std::filesystem::path& path);
// A file already gone is no error.
std::optional<platform::IoError> remove_if_present(const std::filesystem::path& path);
// remove_if_present retried every 100 ms for up to 10 s.
std::optional<platform::IoError> remove_with_retry(const std::filesystem::path& path);

// An mp4 or m4a name (any letter case) on a regular file holding MPEG-TS.
bool is_mp4_named_ts(const std::filesystem::path& path);

// "<stem>.temp.<ext>" beside the path, or the path with ".temp" appended when it has no extension.
std::filesystem::path processing_temp_name(const std::filesystem::path& path);

}  // namespace kzo::tools
