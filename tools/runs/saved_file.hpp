#pragma once
// The last step of a run that saved its file: an mp4 or m4a ending that hides MPEG-TS or raw AAC is
// corrected, the subtitle files beside the video are gathered, the files are marked as coming from the web,
// and the file becomes the run's outcome (unless the run was stopped meanwhile).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/runs/run_progress.hpp"

namespace kzo::tools {

// Marks a file as downloaded from the internet (the window's Zone mark); the console gives none.
using FileMarker = std::function<void(const std::filesystem::path&)>;

// `also` runs under the run state's lock with the saved outcome (the caller's subtitle results).
void record_saved_file(RunState& state, const std::shared_ptr<const FileMarker>& marker,
                       const std::filesystem::path& saved, std::vector<std::filesystem::path> chapter_files,
                       const std::function<void(VideoProgress&)>& also = {});

// The saved file renamed after its content when an mp4 or m4a ending hides MPEG-TS or AAC; else itself.
std::filesystem::path correct_misnamed_file(const std::filesystem::path& saved);
// The subtitle files yt-dlp wrote beside the file ("{stem}." and a subtitle ending), sorted.
std::vector<std::filesystem::path> subtitle_files_beside(const std::filesystem::path& saved);

// Of a folder's entries, the vtt, ass and ttml files whose name begins with `prefix` ("{stem}." in lower
// case) and that a non-empty srt beside them replaced.
std::vector<std::filesystem::path> subtitle_leftovers(const std::vector<std::filesystem::path>& listing,
                                                      std::string_view prefix);

}  // namespace kzo::tools
