#pragma once
// What a video run does once its attempts are over: the saved file recorded (with the copies a live
// recording left), a stopped recording kept (joined or set aside, never over another file), or a failure
// recorded with the stream files it left.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/runs/recordings.hpp"
#include "tools/runs/video/video_driver.hpp"

namespace kzo::tools {

struct FinishContext {
    VideoRunJob& job;
    const VideoRunRecords& records;
    const std::vector<std::string>& download_args;
    bool no_cookies = false;
    bool selector_override = false;
};

void finish_saved(FinishContext& c, AttemptSaved saved);
void finish_stopped_recording(FinishContext& c, const std::optional<std::filesystem::path>& recording);
void finish_failed_with_streams(FinishContext& c, const AttemptFailedWithStreams& failed);

// The outcome becomes the error (never over a stop), speed 0.
void record_run_error(RunState& state, engine::RunError error);
// The saved file as the run's outcome, with its subtitles and chapter files; marked as downloaded.
void record_saved(FinishContext& c, const std::filesystem::path& file, std::vector<SubtitleResult> subtitles,
                  std::vector<std::filesystem::path> chapter_files);

// An MPEG-TS recording under an mp4 or m4a name kept aside as "(recording N).ts" and made an MP4 under its
// old name; the MPEG-TS file goes once the MP4 holds all of it.
RemuxOutcome remux_recording(const std::filesystem::path& recording, const std::filesystem::path& ffmpeg,
                             RunState& state);

}  // namespace kzo::tools
