#pragma once
// The handle of one video download with yt-dlp: the request checked and its argument lists built on the
// caller's thread, the run on a thread kept by the caller's owner (the core's workers, the console command's
// own), which joins it after the stop; the window, the console and the headless server watch it through
// copies of its progress record and stop it at any time.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/owned_threads.hpp"
#include "tools/runs/cookie_file.hpp"
#include "tools/runs/stem_lock.hpp"
#include "tools/runs/video/video_driver.hpp"
#include "tools/runs/video/ytdlp_args.hpp"

namespace kzo::tools {

// The shared runtime and the download's options, when the run may use the program's own connections.
struct OwnFetch {
    platform::Runtime* runtime = nullptr;
    engine::DownloadOptions options;
};

struct VideoRequest {
    std::filesystem::path ytdlp;
    std::string page;
    std::string format_option;  // a yt-dlp format selector or an audio conversion ("mp3:320", ...)
    std::filesystem::path folder;
    std::string stem;
    std::optional<std::uint64_t> rate_limit;
    std::optional<std::filesystem::path> ffmpeg;
    std::optional<std::uint64_t> expected_size;
    LookupSource source;
    Subs subs;
    std::optional<FirstLookup> first_lookup;
    std::shared_ptr<const FileMarker> file_marker;
    std::optional<Part> part;
    std::optional<OwnFetch> own_fetch;
    bool long_paths = true;
    RunSettings settings;  // the caller's at the start: the run never reads later ones
    // The stem's lock the caller took as it chose the name; none: the run takes it when it is free.
    std::shared_ptr<StemLock> stem_lock;
};

class VideoRun {
  public:
    std::shared_ptr<RunState> state;
    std::shared_ptr<HelperSlot> slot;
    std::shared_ptr<RunControl> control;
    std::shared_ptr<StreamControl> streams;
};

enum class VideoRunState : std::uint8_t { Recording = 0, Saving = 1, Other = 2 };

// `threads` keeps the run's thread; it is joined before the runtime the run fetches on goes.
std::expected<VideoRun, ProcError> start_video_download(VideoRequest request,
                                                        platform::OwnedThreads& threads);
// The console's start: no rate limit, expected size, dialog look-up, file marker or part.
std::expected<VideoRun, ProcError> start_video_download_simple(
    const std::filesystem::path& ytdlp, std::string page, std::string format_option,
    const std::filesystem::path& folder, std::string stem, std::optional<std::filesystem::path> ffmpeg,
    LookupSource source, Subs subs, std::optional<OwnFetch> own_fetch, RunSettings settings,
    platform::OwnedThreads& threads, std::shared_ptr<StemLock> stem_lock = nullptr);
VideoRunState video_run_state(const VideoRun& run);
// A stop that still finishes shows as running at speed 0.
VideoProgress video_run_snapshot(const VideoRun& run);
std::optional<FetchRefusal> video_run_fetch_refusal(const VideoRun& run);
// Marks the run stopped and ends its yt-dlp (with everything it started); a saved file stays saved, and
// a recording being finished ends by itself.
void stop_video_run(const VideoRun& run);

// The join of folder and stem leaves room for the files saved beside it (67 more UTF-16 units).
bool path_has_room(const std::filesystem::path& folder, std::string_view stem, bool long_paths);

}  // namespace kzo::tools
