#pragma once
// Bringing a download record up to date from its live run once a frame, and settling the record when the
// run ends: status, sizes, error text, finish time. The tick marks the list for saving and queues the
// follow-ups from the answer.

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/core/tick/tick_context.hpp"
#include "app/core/tick/tick_state.hpp"
#include "app/core/view/list/list_state.hpp"
#include "engine/request/running.hpp"
#include "model/item.hpp"

namespace kzo::app {

inline constexpr std::string_view kRecordLogTarget = "kzo_app::model";

// The current snapshot of the record's run: the engine's copy for an engine download, the seam's for the
// other kinds; none without a run or without a way to read it.
std::optional<engine::Snapshot> run_snapshot(const JobState& jobs, const CorePorts& ports, std::uint64_t id);

// Clocks read once for one refresh.
struct RefreshClock {
    std::chrono::steady_clock::time_point now;
    platform::Clock::SystemTime wall;
};

// Refreshes download `id` of the list from `snapshot` and, when the snapshot's state ends the run, settles
// it through the list's doors (its status by set_status). True when the run ended with this call.
// `category_for` recomputes the category of a name that came from the address (none: the category stays).
// The figures of a run going on bump nothing: the list's next change saves them.
bool refresh_from_snapshot(
    ListState& list, std::uint64_t id, RunMemory& memory, const engine::Snapshot& snapshot,
    const RefreshClock& clock,
    const std::function<std::optional<model::CategoryKind>(std::string_view)>& category_for = {});

// The same for one record of the core's list: the run is dropped when it ended. False for a record
// without a run.
bool completion_bookkeeping(const platform::Clock& clock, JobState& jobs, const CorePorts& ports,
                            TickState& tick, ListState& list, std::uint64_t id);

// Tells the side file rewrites which save paths the runs write now.
void note_written_save_paths(const ListState& list, JobState& jobs);

// The speed estimator's step for one refresh; `reset` restarts it (an after-step, or all bytes in).
void update_speed(SpeedEstimate& speed, std::uint64_t downloaded, bool reset,
                  std::chrono::steady_clock::time_point now);

// Every http(s) address in the text loses what follows its first "?" or "#", shown as "?…".
std::string cut_address_queries(std::string_view text);

// The registrable part of the address's host: "a.b.example.co.uk" gives "example.co.uk"; none without a host.
std::optional<std::string> registrable_domain(std::string_view url);

// Appends paths not yet listed, creating the list when the record has none.
void add_written_files(model::Item& item, std::span<const std::filesystem::path> paths);

// The entries of a ZIP a run took out join the item's done picks, each once, and where they landed its
// written files: a later run, also after a restart, fetches only what is left. Nothing changes (and no
// save is due) when every one is there already.
void keep_taken_entries(ListState& list, std::uint64_t id, std::span<const TakenEntry> taken);

// A video failure that asks for a sign-in gets the hint for private-window downloads appended.
std::string private_window_hint(std::string text);
// The same when `words`, the helper's own words of the failure shown as `text`, ask for it.
std::string private_window_hint(std::string text, std::string_view words);
// What the item's error keeps of a run that failed or could not start: the failure in the interface
// language, a private window's video with the hint.
std::string failed_run_text(const model::Item& item, const engine::RunError& error);

// Unix seconds of a log line's Windows FILETIME; 0 before 1970.
std::uint64_t filetime_unix_seconds(std::uint32_t low, std::uint32_t high);

}  // namespace kzo::app
