#pragma once
// One try at downloading a video: the page's information (the dialog's look-up when it is ready in time and
// still offers the chosen quality, else our own), the browser's cookies settled, the argument list fitted to
// the video (chapters, live streams), the information file every later yt-dlp call loads, the yt-dlp run
// and the judging of what it left, subtitles asked again. The driver decides from the outcome.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "json/value.hpp"
#include "tools/pieces/stream_fetch.hpp"
#include "tools/runs/video/first_lookup.hpp"
#include "tools/runs/video/subtitle_retry.hpp"
#include "tools/runs/video/video_records.hpp"
#include "tools/runs/video/ytdlp_args.hpp"

namespace kzo::tools {

struct AttemptSaved {
    std::filesystem::path file;
    std::vector<SubtitleResult> subtitles;
    std::vector<std::filesystem::path> chapter_files;
    std::vector<std::string> cover_sources;
    std::optional<std::string> chosen_formats;
    std::optional<std::vector<std::string>> live_args;
};
struct AttemptAlreadyStopped {};
struct AttemptRetry {
    engine::RunError error;
    bool may_look_up_again = false;
    std::optional<std::uint16_t> answered =
        {};  // the status a server answered our own fetch, when that failed it
};
struct AttemptFailedWithStreams {
    engine::RunError error;
    std::vector<std::string> format_ids;
};
struct AttemptStoppedRecording {
    std::optional<std::filesystem::path> recording;
};
struct AttemptFailed {
    engine::RunError error;
};
using AttemptOutcome = std::variant<AttemptSaved, AttemptAlreadyStopped, AttemptRetry,
                                    AttemptFailedWithStreams, AttemptStoppedRecording, AttemptFailed>;

struct PartJob {
    std::vector<std::string> lookup_args;  // the formats' list
    std::optional<std::filesystem::path> ffmpeg;
    Part part;
};

struct AttemptInputs {
    std::filesystem::path ytdlp;
    std::string page;
    std::vector<std::string> download_args;
    std::vector<std::string> lookup_args;
    std::optional<std::uint64_t> expected_size;
    std::optional<SubtitleRunSetup> subtitles;
    std::set<std::string> excluded_servers;
    bool allow_reachable = true;
    std::optional<FirstLookup> first_lookup;
    // The program fetches the streams itself (the formats' list prints what it fetches).
    const StreamFetchSetup* own_fetch = nullptr;
    std::vector<std::string> formats_args;
    // Only a part of the video is wanted.
    std::optional<PartJob> part;
    RunSettings settings;
};

// The run's records and the two cookie flags the driver owns.
struct AttemptShared {
    RunState& state;
    HelperSlot& slot;
    RunControl& control;
    bool& no_cookies;
    bool& cookies_used;
};

AttemptOutcome video_attempt(AttemptInputs inputs, AttemptShared shared);

// The dialog's look-up when it is done within 190 s of its start and still offers the selector and label.
std::optional<std::pair<json::Value, bool>> take_first_lookup(const FirstLookup& first, RunState& state);
// Picture addresses best first: "thumbnail", then "thumbnails" by preference and area; http(s) only, once.
std::vector<std::string> cover_sources_of(const json::Value& info);
// Without "--split-chapters" and the "chapter:" templates when the video has fewer than two chapters.
void drop_chapter_args(std::vector<std::string>& args, std::size_t chapters);
// The list of a live recording (no fixup, no embedding, subtitles beside it); `embed_subs_met` told back.
std::vector<std::string> live_args_of(const std::vector<std::string>& args, bool& embed_subs_met);

}  // namespace kzo::tools
