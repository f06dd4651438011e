#pragma once
// Subtitles yt-dlp could not fetch in the main run: read from its warnings, told to the user, and asked for
// once more (subtitles only) after a wait, since sites often refuse them for a while.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "tools/runs/video/ytdlp_args.hpp"
#include "tools/runs/video/ytdlp_run.hpp"

namespace kzo::tools {

struct SubtitleFailure {
    std::string lang;
    std::optional<std::string> reason;  // none: the site refused (too many requests)
    bool operator==(const SubtitleFailure&) const = default;
};

// What a subtitles-only run is made from.
struct SubtitleRunSetup {
    std::vector<std::string> base_args;
    bool automatic = false;
    bool embed = false;
    bool have_ffmpeg = false;
};

std::vector<SubtitleFailure> subtitle_failures(const std::vector<std::string>& warnings);
// KZO_SUBS_RETRY_SECS, at most 3600; 20 when unset or not a whole number.
std::uint64_t subs_retry_secs();
// False as soon as the run is stopped.
bool wait_unless_stopped(std::uint64_t seconds, RunState& state);
std::vector<std::string> subtitle_retry_args(const SubtitleRunSetup& setup,
                                             const std::vector<std::string>& langs);
std::string subtitle_name(const json::Value& info, const std::string& lang);

// What the sequence needs to run yt-dlp again.
struct SubtitleRetry {
    const YtdlpRun& run;  // program, page and information file of the main run
    RunState& state;
    HelperSlot& slot;
    RunControl& control;
    bool no_cookies = false;
};

// The results to hand on with the saved file; none when a stop ended the sequence.
std::optional<std::vector<SubtitleResult>> ask_subtitles_again(const std::vector<std::string>& warnings,
                                                               const std::optional<SubtitleRunSetup>& setup,
                                                               const json::Value& info, SubtitleRetry retry);

}  // namespace kzo::tools
