#pragma once
// What the helper programs window shows, without drawing: the job it asks for as one typed request, its
// state (the last scan, the message line's failure, the job slots), and the facts and texts of each helper's
// row. Everything the rows show comes from the last scan; a frame reads no file. The scans and the jobs
// themselves run in the core.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/view/jobs/helper_jobs.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

struct HelpersJob {
    enum class Kind : std::uint8_t { Install, Updates, GoBack, Choose, DropChoice, AutoSwitch };
    Kind kind = Kind::Install;
    std::vector<tools::ToolKind> kinds;  // Install, GoBack, Choose, DropChoice: one; Updates: in order
    std::filesystem::path file;          // Choose: the chosen program (kind JsRuntime: the runtime)
    bool on = false;                     // AutoSwitch
    bool operator==(const HelpersJob&) const = default;

    static HelpersJob of(Kind kind, std::vector<tools::ToolKind> kinds = {}, std::filesystem::path file = {},
                         bool on = false) {
        HelpersJob job;
        job.kind = kind;
        job.kinds = std::move(kinds);
        job.file = std::move(file);
        job.on = on;
        return job;
    }
};

// A window's view of the helper programs, as far as the scan goes.
struct HelpersView {
    std::optional<std::filesystem::path> tools_folder;  // none: nothing can be scanned
    std::uint64_t scanned_at_generation = 0;            // the helpers' change count the scan began at
    bool in_background = true;
    std::optional<platform::Receiver<HelpersState>> probe;
    std::optional<HelpersState> scan;  // the last scan stored
    // Last: the probes are joined as the view goes.
    std::shared_ptr<OwnedThreads> probes = std::make_shared<OwnedThreads>();
};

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

}  // namespace kzo::app
