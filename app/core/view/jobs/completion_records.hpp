#pragma once
// What the completion windows show: the snooze that holds them back, one "Download complete" window, the
// summary of a finished group, the actions run when a download is done and the state the core keeps of them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/queue.hpp"

namespace kzo::app {

// The snooze of the completion windows. A timed one ends at `until` (Unix seconds) and is also kept in the
// settings; one until the program restarts is never saved.
struct CompleteSnooze {
    enum class Kind : std::uint8_t { Off, Timed, UntilRestart };
    Kind kind = Kind::Off;
    std::int64_t until = 0;
    bool operator==(const CompleteSnooze&) const = default;
};

// The snooze menu's choices, in menu order.
enum class SnoozeChoice : std::uint8_t { HalfHour = 0, Hour = 1, EightHours = 2, Restart = 3 };

inline constexpr std::uint8_t kNoChoice = 255;

// One open "Download complete" window.
struct CompleteWindowState {
    std::uint64_t id = 0;
    std::string address;
    std::filesystem::path path;
    bool path_valid_text = true;
    std::uint64_t size = 0;
    std::vector<std::string> notes;
    std::optional<std::string> checksum_text;
    bool moved_away = false;
    bool dont_show_again = false;
    bool had_focus = false;
    std::uint8_t choice = kNoChoice;
    bool operator==(const CompleteWindowState&) const = default;
};

struct FailedRow {
    std::string file_name;
    std::string error;  // empty when the download has none
    bool operator==(const FailedRow&) const = default;
};

// One open summary window of a finished group.
struct CompleteSummaryState {
    std::uint64_t group = 0;
    std::vector<std::uint64_t> ids;  // completed first, then failed
    std::vector<FailedRow> failed;
    std::optional<std::filesystem::path> first_path;
    std::optional<std::filesystem::path> folder;
    std::size_t completed = 0;
    std::uint64_t total_bytes = 0;
    bool dont_show_again = false;
    bool had_focus = false;
    std::uint8_t choice = kNoChoice;
    bool operator==(const CompleteSummaryState&) const = default;
};

// The actions a progress window (or a queue) runs when its download is done.
struct WhenDoneActions {
    bool hang_up = false;
    bool exit = false;
    bool force_close = false;
    std::optional<model::TurnOff> turn_off;
    bool operator==(const WhenDoneActions&) const = default;
};

struct PendingClose {
    std::uint64_t id = 0;
    std::chrono::steady_clock::time_point since;
};

struct CompletionState {
    std::vector<CompleteWindowState> windows;
    std::vector<CompleteSummaryState> summaries;
    std::vector<PendingClose> pending_closes;
    std::set<std::uint64_t> group_runs;           // groups watched until none of their downloads is pending
    std::set<std::uint64_t> grouped_completions;  // completed downloads whose group decides their window
    CompleteSnooze snooze;
    std::uint64_t snoozed_completions = 0;
    // Carries out completion actions as when a queue is done; empty: they are dropped.
    std::function<void(const WhenDoneActions&)> when_queue_done;
};

// How long a visible progress window shows the completed state before it closes.
inline constexpr std::chrono::milliseconds kCloseDelay{300};

// A record's group, as the group watch sees it.
enum class GroupMember : std::uint8_t { None, Pending, Complete, Failed, GivenUp };

}  // namespace kzo::app
