#pragma once
// What the helper programs window shows and runs, without drawing: its state (the last scan, the message
// line's failure, the job slots), the facts and texts of each helper's row, and the per-frame collection
// of finished jobs and scans. Everything the rows show comes from the last scan (programs.json and the
// chosen files included), which runs again after each job and whenever the helpers' change count moves; a
// frame reads no file. The jobs themselves (installs, updates, going back, choices, the automatic-update
// switch) run on workers started through HelpersJob and report through their slot.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/helpers/helper_probes.hpp"
#include "app/core/helpers/jobs.hpp"

namespace kzo::app {

using HelperJobSlot = std::shared_ptr<ResultSlot<JobDone>>;

// A job of one helper kind (none: no job).
struct KindJob {
    std::optional<tools::ToolKind> kind;
    HelperJobSlot slot;
};

struct HelpersWindowState {
    HelpersView view;
    // The last job's failure, or why one couldn't start, worded as the window draws its message line.
    std::optional<HelperFailure> failure;
    KindJob pick_job;                   // a chosen program checked, or a choice taken back
    KindJob install_job;                // the own copy of yt-dlp, ffmpeg or gallery-dl installed
    HelperJobSlot runtime_install_job;  // the own Node.js installed
    HelperJobSlot runtime_pick_job;     // a chosen runtime checked, or its choice taken back
    HelperJobSlot update_job;           // updates checked and installed, or a helper put back
    HelperJobSlot auto_job;             // the automatic-update switch written
};

// A fresh window's state: a scan started on its thread, whose answer is awaited for up to `wait`.
HelpersWindowState new_helpers_window(std::optional<std::filesystem::path> tools, std::uint64_t generation,
                                      std::chrono::milliseconds wait = std::chrono::milliseconds(100));

// Any job of the window runs.
bool helpers_busy(const HelpersWindowState& state);

// What a row of yt-dlp, ffmpeg or gallery-dl runs.
enum class RowProgram : std::uint8_t { UsersOwn, Missing, Systems, OwnCopy };

struct HelperRowFacts {
    RowProgram program = RowProgram::Missing;
    std::string status;                 // the line under the name
    std::optional<std::string> update;  // the line beside the name
    bool busy = false;                  // every button of the row disabled
};
// `now` is the Unix time the "Updated to" line counts its three days from.
HelperRowFacts helper_row_facts(const HelpersWindowState& state, tools::ToolKind kind, std::int64_t now);

// The update text of the own copy of `kind`: a running install's progress, a staged copy, a recent
// update, a failed check, an available version, "Up to date"; none without an own copy or a check.
std::optional<std::string> helper_update_status(const HelpersWindowState& state, tools::ToolKind kind,
                                                std::int64_t now);

// The JavaScript runtime row.
enum class RuntimeRow : std::uint8_t { None, Chosen, Systems, OwnNode, OwnEarlier };
struct RuntimeRowFacts {
    RuntimeRow program = RuntimeRow::None;
    std::string status;
    bool busy = false;
};
RuntimeRowFacts runtime_row_facts(const HelpersWindowState& state, std::int64_t now);
// "Node.js 22.11.0", or the name alone without a version.
std::string runtime_label(const tools::FoundProgram& runtime);

// The helpers "Check for updates" goes through: every own copy, and Node.js in place of an own Deno.
std::vector<tools::ToolKind> kinds_to_update(const HelpersWindowState& state);
// The automatic-update switch as last scanned (on when nothing was scanned).
bool auto_updates_shown(const HelpersWindowState& state);

// One frame's collection: scans, finished jobs' failures for the message line, a new scan after each job
// and when `generation` (the helpers' change count) moved. Gives the wait after which the frame should be
// drawn again while something is outstanding.
std::optional<std::chrono::milliseconds> collect_helpers_work(HelpersWindowState& state,
                                                              std::uint64_t generation);

}  // namespace kzo::app
