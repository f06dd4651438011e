#pragma once
// One video download from start to end on its run thread: earlier unfinished recordings kept aside, at most
// five attempts with a fallback chosen between them (without unreachable media servers, without the
// browser's cookies, the nearest lower quality), then the finishing of what the last attempt left.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/runs/video_attempt.hpp"

namespace kzo::tools {

// Marks a saved file as downloaded from the internet.
using FileMarker = std::function<void(const std::filesystem::path&)>;

// Everything the run thread is given.
struct VideoRunJob {
    std::filesystem::path ytdlp;
    std::string page;
    std::vector<std::string> download_args;
    std::vector<std::string> lookup_args;
    std::optional<std::uint64_t> expected_size;
    std::optional<SubtitleRunSetup> subtitles;
    std::optional<FirstLookup> first_lookup;
    std::shared_ptr<FileMarker> file_marker;
    bool embed_cover = false;
};

struct VideoRunRecords {
    std::shared_ptr<RunState> state;
    std::shared_ptr<HelperSlot> slot;
    std::shared_ptr<RunControl> control;
};

void run_video_download(VideoRunJob& job, const VideoRunRecords& records);

// The hosts of the media-server domain a failure text names, sorted, each once.
std::vector<std::string> media_server_hosts(std::string_view text);
// A failure that says the media servers could not be reached.
bool is_unreachable_failure(std::string_view text);

}  // namespace kzo::tools
