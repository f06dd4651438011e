#pragma once
// What the commands' windows show and answer: the limit holding a download back, what a progress window
// shows of its run, the queue choice of the "add to queue" window and the speed limiter's settings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/video/video_stop.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/request/running.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// The limit that holds a download back now: its own, or the one for all downloads.
struct ShownLimit {
    bool for_all = false;
    std::uint64_t bytes_per_sec = 0;
    bool operator==(const ShownLimit&) const = default;
};

// The queue choice of "Download later" while the user has not answered.
struct PendingQueuePick {
    std::vector<std::uint64_t> ids;
    std::vector<std::string> names;
    std::vector<std::string> icons;  // "folder_link" for a synchronised queue, else "folder"
    std::size_t chosen = 0;
    bool opened = false;
};

// What a progress window shows of its download's run, copied for one frame.
struct ProgressFacts {
    bool live_run = false;
    std::optional<engine::Snapshot> snapshot;  // the run's latest
    std::optional<VideoStopState> video;       // a video run's "Stop and save" state
    std::optional<ShownLimit> shown_limit;
    std::optional<std::uint64_t> run_limit;               // what the run applies now
    std::size_t running = 0;                              // downloads with a live run
    std::optional<engine::DownloadFailure> last_failure;  // of the run that ended last
    bool start_minimized = false;                         // minimized once shown, until the user restores it
};

struct QueueChoice {
    std::size_t queue = 0;
    bool start_now = false;
};

struct SpeedSettings {
    std::uint64_t file_limit_kb = 10;
    std::uint64_t shared_limit_kb = 500;
    bool on_startup = false;
    bool shared_on = false;
    bool only_active = false;
    bool operator==(const SpeedSettings&) const = default;
};

inline constexpr std::uint64_t kMinLimitKb = 1;
inline constexpr std::uint64_t kMaxLimitKb = 9999999;

SpeedSettings speed_settings_of(const model::Settings& settings);
// The five keys take the values, the rates clamped; `speed_limit_on` stays.
void write_speed_settings(model::Settings& settings, const SpeedSettings& values);

}  // namespace kzo::app
