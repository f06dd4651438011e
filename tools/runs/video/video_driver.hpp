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

#include "tools/pieces/stream_fetch.hpp"
#include "tools/runs/saved_file.hpp"
#include "tools/runs/video/video_attempt.hpp"

namespace kzo::tools {

// Everything the run thread is given.
struct VideoRunJob {
    std::filesystem::path ytdlp;
    std::string page;
    std::vector<std::string> download_args;
    std::vector<std::string> lookup_args;
    std::optional<std::uint64_t> expected_size;
    std::optional<SubtitleRunSetup> subtitles;
    std::optional<FirstLookup> first_lookup;
    std::shared_ptr<const FileMarker> file_marker;
    bool embed_cover = false;
    // The program's own connections (the cover, the streams), when it may use them.
    std::optional<StreamFetchSetup> own_fetch;
    std::vector<std::string> formats_args;
    std::optional<PartJob> part;
    RunSettings settings;  // the caller's, taken at the start
};

struct VideoRunRecords {
    std::shared_ptr<RunState> state;
    std::shared_ptr<HelperSlot> slot;
    std::shared_ptr<RunControl> control;
};

void run_video_download(VideoRunJob& job, const VideoRunRecords& records);

// A failure that says the media servers could not be reached.
bool is_unreachable_failure(std::string_view text);

}  // namespace kzo::tools
