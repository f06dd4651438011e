#pragma once
// What the background tick keeps between frames: the memory beside each live run, the follow-up
// bookkeeping of finished and failed downloads, the list-saving marks and the next frame wanted. Owned by
// the application object and touched only on its owning thread.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/core/jobs/extraction_queue.hpp"
#include "app/core/jobs/rename_check.hpp"
#include "app/core/ports/app_face.hpp"
#include "app/core/view/jobs/download_limit.hpp"
#include "app/core/view/links/file_info_records.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/net/failure.hpp"
#include "engine/request/running.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

// The shown speed: a three-second moving rate corrected for its warm-up, changing at most twice a second.
struct SpeedEstimate {
    std::optional<std::chrono::steady_clock::time_point> sample_time;
    std::uint64_t sample_bytes = 0;
    std::chrono::steady_clock::time_point last_progress{};
    double rate = 0;
    double weight = 0;
    double shown_rate = 0;
    std::uint64_t shown_bytes = 0;
    std::optional<std::int64_t> half_mark;
};

// What the core keeps beside a record's live run; never saved.
struct RunMemory {
    SpeedEstimate speed;
    std::uint64_t last_log_number = 0;
    std::optional<engine::Snapshot> snapshot;  // the latest copy, read by the list and the progress windows
    std::optional<std::int64_t> quarter_mark;
    std::uint64_t quarter_downloaded = 0;
    bool bot_check = false;                               // the last failure was the site's bot check
    std::optional<engine::DownloadFailure> last_failure;  // the typed failure of the last run
    std::optional<std::filesystem::path> kept_old_path;   // a file that could not be replaced
    std::vector<std::string> notes;  // made at the end of the run, for the completion window
};

struct FailureCount {
    std::chrono::steady_clock::time_point last;
    std::uint32_t count = 0;
};
struct SiteWait {
    std::chrono::steady_clock::time_point next_try;
    std::uint32_t waits = 0;
};

struct TickState {
    std::map<std::uint64_t, RunMemory> runs;  // by download id

    std::optional<std::chrono::steady_clock::time_point> last_list_save;
    std::chrono::steady_clock::duration last_list_making{};               // how long the last hand-over took
    std::optional<std::chrono::steady_clock::time_point> last_journaled;  // the last adds the journal took
    std::optional<platform::IoError> last_save_error;                     // the last one told
    std::optional<Notice> pending_notice;

    std::deque<CertQuestion> cert_questions;
    std::map<std::uint64_t, FailureCount> failure_counts;
    std::map<std::string, SiteWait> site_waits;

    // The shortest delay any step of the last tick asked for before the next frame; none: no timed frame.
    std::optional<std::chrono::steady_clock::duration> frame_after;

    std::uint64_t keychain_generation_seen = 0;  // the credential state's counter the list was saved with
};

}  // namespace kzo::app
