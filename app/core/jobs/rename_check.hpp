#pragma once
// The rename a download carries for when it completes: a check on a thread named "rename check" (may the
// file be renamed, is its destination a folder, where would it go), a rename on a thread named "rename"
// that never replaces a file, and the result applied to the download record.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/jobs/rename_rules_input.hpp"
#include "app/core/jobs/worker_start.hpp"
#include "app/core/ports/move_failure.hpp"
#include "app/core/view/list/numbered_rename.hpp"
#include "engine/paths/path_tables.hpp"
#include "engine/request/running.hpp"
#include "model/item.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {

// Copies the check works on; it never touches the owner's list.
struct RenameCheckInput {
    explicit RenameCheckInput(engine::SharedPathTables tables) : paths(std::move(tables)) {}
    model::Item record;
    // What the window's rules read: the save folders, the settings, the whole list (whose other downloads'
    // names also count as taken), a torrent's own files.
    RenameRulesInput rules;
    // The core's path tables the new name is claimed in.
    engine::SharedPathTables paths;
};

struct RenameCheckReport {
    explicit RenameCheckReport(engine::SharedPathTables tables) : paths(std::move(tables)) {}
    // The input's path tables, where the rename claims a numbered name when the target is taken.
    engine::SharedPathTables paths;
    std::uint64_t id = 0;
    std::string rename_text;
    std::optional<std::string> note;  // a catalogue source: the rename is dropped and the note logged
    bool folder = false;              // the download is a folder rather than one file
    // Where the file goes, or why it cannot (a name that is no usable name, a file already there, a name
    // another download writes).
    std::expected<std::filesystem::path, MoveFailure> target = std::unexpected(MoveWords{});
    // Holds the target's name from the check until the rename ends; none when only letter case changes.
    std::shared_ptr<engine::NameClaim> claim = nullptr;
};

// Why the download keeps its name and place, as a catalogue source, or none: the window's rules
// (rename_blocker), then two that guard files those rules let go. Reads the disk.
std::optional<std::string> rename_check_note(const RenameCheckInput& input);

// The new path in the download's folder for the rename text (its extension kept unless `whole_name`, a
// taken name numbered, the old path when nothing changes), or why not.
std::expected<std::filesystem::path, MoveFailure> rename_target(const RenameCheckInput& input,
                                                                const std::string& rename_text,
                                                                bool whole_name = false);
// The same with the claim on the new name.
std::expected<RenamePlan, MoveFailure> plan_rename_target(const RenameCheckInput& input,
                                                          const std::string& rename_text, bool whole_name);

// The whole check, on the calling thread.
RenameCheckReport run_rename_check(const RenameCheckInput& input);

// A rename's result: the new path, or why not.
struct MoveResult {
    std::uint64_t id = 0;
    std::expected<std::filesystem::path, MoveFailure> path;
    std::optional<engine::RunError> sharing_error;  // a torrent whose sharing had to stop for the rename
};

// Renames the file in its folder, never over another: a taken name gives the first free numbered one.
std::expected<std::filesystem::path, MoveFailure> rename_beside(const engine::PathTables& paths,
                                                                const std::filesystem::path& from,
                                                                const std::filesystem::path& to,
                                                                std::optional<engine::NameClaim> claim,
                                                                bool whole_name);

// Renames the file (never over another), on the calling thread.
std::expected<std::filesystem::path, MoveFailure> rename_file(const std::filesystem::path& from,
                                                              const std::filesystem::path& to);

// What the owner does after apply_move_result: show a notice, extract automatically.
struct MoveResultEffects {
    std::optional<NoticeText> notice;  // under the title "Move/Rename"
    bool auto_extract = false;
};

// Clears the record's rename, points it at the new path or logs the failure. `log_time` stamps log entries.
MoveResultEffects apply_move_result(model::Item& item, const MoveResult& result, bool notify,
                                    std::uint64_t log_time);

// The running checks and renames, one of each per download at most.
class RenameJobs {
  public:
    explicit RenameJobs(const platform::Clock& clock = platform::default_clock(), WorkerStart start = {});

    // Starts a check for the record's rename: false when there is nothing to check (no rename text), true
    // when one was started or already runs for this id. A check that cannot start is logged; its entry goes
    // at the next poll with no report.
    bool start_check(RenameCheckInput input, Wake wake = {});
    // Starts the rename of a report whose target is known; false when no thread could be had (logged).
    bool start_rename(const RenameCheckReport& report, const std::filesystem::path& from, Wake wake = {});

    // Takes the result of a rename run elsewhere (a torrent's, by the torrent services) with the others.
    void adopt_rename(std::uint64_t id, platform::Receiver<MoveResult> result) {
        renames_.emplace(id, std::move(result));
    }

    // The reports and results that came, without waiting; closed channels leave.
    std::vector<RenameCheckReport> poll_checks();
    std::vector<MoveResult> poll_renames();

    bool checking(std::uint64_t id) const { return checks_.contains(id); }
    bool renaming(std::uint64_t id) const { return renames_.contains(id); }
    bool busy() const { return !checks_.empty() || !renames_.empty(); }

  private:
    const platform::Clock& clock_;
    WorkerStart start_;
    std::map<std::uint64_t, platform::Receiver<RenameCheckReport>> checks_;
    std::map<std::uint64_t, platform::Receiver<MoveResult>> renames_;
    OwnedThreads owned_;  // last: joined before the rest goes
};

}  // namespace kzo::app
