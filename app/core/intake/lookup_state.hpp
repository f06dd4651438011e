#pragma once
// The browser panel's video look-ups as the intake keeps them: each look-up's key and the outcome its worker
// fills under the lock, and the lists of recent look-ups and tickets (video_lookups answers from them).

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/view/jobs/job_failure.hpp"
#include "app/core/view/video/lookup_failure.hpp"
#include "ipc/request.hpp"
#include "ipc/video_answers.hpp"
#include "platform/runtime/thread_start_failure.hpp"
#include "tools/helpers/run_captured.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/runs/video/video_attempt.hpp"
#include "tools/video/choice_rules.hpp"
#include "tools/video/video_info.hpp"

namespace kzo::app {

// Two look-ups are the same when every member is equal (cookies in the same order, expiry included).
struct LookupKey {
    std::string address;
    std::vector<ipc::BrowserCookie> cookie_jar;
    std::optional<std::string> referer;
    std::optional<std::string> origin;
    std::optional<std::string> cookies;
    std::optional<std::string> user_agent;
    std::optional<std::string> store_id;
    bool is_private = false;
    bool has_ffmpeg = false;
    bool operator==(const LookupKey&) const = default;
};

enum class LookupPhase { Running, Found, Playlist, Failed };

// One look-up's outcome, shared with its worker under the lock; the worker moves it once out of Running.
struct LookupState {
    std::mutex mutex;
    LookupPhase phase = LookupPhase::Running;
    std::optional<std::string> title;              // the video's
    std::vector<ipc::VideoChoice> choices;         // offered, in order
    std::vector<tools::Choice> offered;            // the same choices with their selectors, for a pick
    std::optional<ipc::VideoNotice> notice;        // shown with a found video
    std::vector<tools::SubtitleChoice> subtitles;  // the video's, for a pick's default subtitles
    std::optional<double> duration;                // seconds
    LookupFailure failure;                         // worded and explained as it is answered
};

struct LookupEntry {
    LookupKey key;
    std::chrono::steady_clock::time_point started;  // for a ticket: when it was made
    std::shared_ptr<LookupState> state;
    // What the look-up read (yt-dlp's information), for the download of a pick to start from.
    std::shared_ptr<tools::FirstLookupSlot> memo;
    std::string token;                 // tickets only
    std::optional<std::string> title;  // the title the panel saw (tickets only)
    // The cookie browser the look-up went with, which its failure's explanation names.
    std::optional<tools::CookiesBrowser> cookies_browser;
};

// The helper program of a kind, when one is found; tests put their own in.
using ProgramFinder = std::function<std::optional<std::filesystem::path>(tools::ToolKind)>;
std::optional<std::filesystem::path> find_helper_program(tools::ToolKind kind);

struct VideoLookups {
    std::vector<LookupEntry> recent;   // oldest first, at most kMaxLookups
    std::vector<LookupEntry> tickets;  // in the order made, at most kMaxLookups
    // Workers that have not ended; shared with them.
    std::shared_ptr<std::atomic<int>> running = std::make_shared<std::atomic<int>>(0);
    ProgramFinder find_program = find_helper_program;
    // Set while the panel is always to use the window instead.
    bool use_window = false;
};

}  // namespace kzo::app
