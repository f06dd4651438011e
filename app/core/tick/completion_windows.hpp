#pragma once
// What follows a completed download on screen: the short delay before its progress window closes, the
// completion actions chosen in that window, the "Download complete" window or, for downloads started
// together, one summary once the whole group has ended, and the snooze that holds all of these back. The
// core keeps the state and asks the face for the windows; the face draws them from this state.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/view/jobs/completion_records.hpp"
#include "model/item.hpp"
#include "model/queue.hpp"
#include "model/settings.hpp"

namespace kzo::platform {
class Clock;
}  // namespace kzo::platform

namespace kzo::app {

class AppFace;
struct CompletionParts;  // completion_parts.hpp
struct JobState;
struct ListState;
struct SettingsDoor;
struct StartState;
struct Store;
struct TickState;
struct WaitingLink;

bool snooze_active(const CompleteSnooze& snooze, std::int64_t now_unix);
// The snooze a start finds: the saved timed one while it lies ahead, else none.
CompleteSnooze snooze_at_start(const model::Settings& settings, std::int64_t now_unix);
// The snooze menu's choice: the settings keep a timed one, the count starts again.
void apply_snooze(const SettingsDoor& settings, const platform::Clock& clock, CompletionState& completion,
                  SnoozeChoice choice);
// "Resume now": the snooze ends before its time.
void end_snooze_by_hand(const SettingsDoor& settings, CompletionState& completion);
// A completion window closed: "Don't show this dialog again" turns the windows off, a snooze choice (a
// `SnoozeChoice`, or kNoChoice) is carried out.
void apply_window_answer(const SettingsDoor& settings, const platform::Clock& clock,
                         CompletionState& completion, bool dont_show_again, std::uint8_t snooze_choice);

CompleteWindowState complete_window_state(const JobState& jobs, const TickState& tick,
                                          const model::Item& item);
CompleteSummaryState build_complete_summary(std::uint64_t group, const std::vector<std::uint64_t>& completed,
                                            const std::vector<std::uint64_t>& failed,
                                            const std::vector<model::Item>& items);

// While snoozed the completion is only counted; otherwise the record's window is queued and asked for.
void open_complete_window(const Store& store, const std::shared_ptr<AppFace>& face,
                          CompletionState& completion, const TickState& tick, std::uint64_t id);
// The open "Download complete" windows of the downloads whose move settled show where the file is now.
void follow_settled_moves(const ListState& list, CompletionState& completion,
                          const std::vector<std::uint64_t>& settled);
// Every progress window of the download closes.
void close_progress_window(StartState& starting, std::uint64_t id);

// Groups of the downloads that ended in this tick start being watched.
void mark_groups(const ListState& list, CompletionState& completion,
                 const std::vector<std::uint64_t>& completed, const std::vector<std::uint64_t>& failed);
// The downloads completed in this tick and those whose progress window has shown completion long enough:
// their windows close, their completion actions run, their "Download complete" windows open.
void complete_windows_step(const CompletionParts& parts, const std::vector<std::uint64_t>& completed);
GroupMember group_member_state(const CompletionState& completion, const JobState& jobs,
                               const StartState& starting, const std::set<std::uint64_t>& running_queue_ids,
                               const model::Item& item);
// Groups none of whose downloads is pending any more: one summary, one window, or a count while snoozed.
void finished_groups_step(const Store& store, const model::Settings& settings,
                          const std::shared_ptr<AppFace>& face, CompletionState& completion,
                          const TickState& tick);
// A timed snooze that is over ends; frames are asked for the snooze's end and the oldest pending close.
void snooze_and_close_frames(const SettingsDoor& settings, const platform::Clock& clock,
                             CompletionState& completion, TickState& tick);

}  // namespace kzo::app
