#pragma once
// The one progress record of a video or gallery run: published by the run's thread under a lock and copied
// whole by every reader (window, console, headless server).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/request/running.hpp"
#include "tools/pieces/stream_fetch.hpp"

namespace kzo::tools {

struct RunRunning {
    bool operator==(const RunRunning&) const = default;
};
struct RunDone {
    std::filesystem::path path;  // the saved file, or a gallery's folder
    bool operator==(const RunDone&) const = default;
};
// Why the run failed: the helper program's own words, or a catalogue message of the run's, made a text only
// where it is shown or logged.
struct RunFailed {
    engine::RunError error;

    RunFailed(engine::RunError why) : error(std::move(why)) {}  // NOLINT(google-explicit-constructor)

    bool operator==(const RunFailed&) const = default;
};
struct RunStopped {
    bool operator==(const RunStopped&) const = default;
};
using RunOutcome = std::variant<RunRunning, RunDone, RunFailed, RunStopped>;

struct RunLogLine {
    std::chrono::system_clock::time_point time;
    std::string text;
    bool operator==(const RunLogLine&) const = default;
};

// The subtitles of one language that failed in the main run: still missing (`second_try` false), or saved
// beside the video on the second try while embedding was asked.
struct SubtitleResult {
    std::string lang;
    std::string name;
    std::optional<std::string> reason;  // none: the site refused (too many requests)
    bool second_try = false;
    bool operator==(const SubtitleResult&) const = default;
};

enum class RunPhase : std::uint8_t {
    Finishing = 0,       // post-processing begun
    FinishingKnown = 1,  // post-processing with phase_fraction known
    Downloading = 2,
};

struct VideoProgress {
    RunOutcome outcome = RunRunning{};
    std::uint64_t bytes_done = 0;
    double speed = 0;  // bytes per second
    std::optional<std::uint64_t> total;
    std::vector<RunLogLine> log;  // the run's own notices, oldest first
    RunPhase phase = RunPhase::Downloading;
    std::optional<double> phase_fraction;  // never above 0.99
    // Why yt-dlp fetches the streams itself.
    std::optional<FetchRefusal> fetch_refusal;
    std::vector<std::filesystem::path> subtitle_files;
    std::vector<SubtitleResult> subtitle_results;
    std::vector<std::filesystem::path> chapter_files;
    std::optional<std::vector<std::filesystem::path>> left_files;
    std::uint64_t partial_bytes = 0;  // a live recording's partial files
    bool partial_seen = false;
    // The own transfer while one runs (a gallery fills its connections only).
    std::optional<StreamProgress> transfer;

    bool running() const { return std::holds_alternative<RunRunning>(outcome); }
    void add_log(std::string text);
};

// What a reader sees: a stop that still has work under way (own transfers, finishing the file) shows as
// Running at speed 0 until that work ends.
VideoProgress progress_snapshot(const VideoProgress& state, bool transferring, bool finishing);

// The record behind its lock.
class RunState {
  public:
    template <class F>
    void update(F&& change) {
        std::lock_guard lock(mutex_);
        change(progress_);
    }
    void add_log(std::string text);
    VideoProgress copy() const;

  private:
    mutable std::mutex mutex_;
    VideoProgress progress_;
};

}  // namespace kzo::tools
