/*
 * Carries out the rename a download asked for on completion, in steps the owner drives by polling.
 * start_check runs run_rename_check on a worker with its own copy of the input, and poll_checks
 * hands back the report. start_rename takes that report to a second worker, poll_renames returns
 * the outcome, and apply_move_result writes it into the record. The new name stays claimed from
 * check to rename through the report's shared claim. Workers answer only through channels, and the
 * two maps have no lock, so a RenameJobs belongs to one thread.
 */
#include "app/core/jobs/rename_check.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "app/core/jobs/rename_blocker.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/suffixes.hpp"
#include "extract/volume_set.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "safesave/rename.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kTarget = "kzo_app::jobs";

fs::path canonical_of(const fs::path& p) {
    return platform::lenient_canonical_path(p);
}

// Whether `inner` is `outer` or lies below it.
bool within(const fs::path& inner, const fs::path& outer) {
    auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return o == outer.end();
}

// Looks without waiting. Each channel carries one message, so a received value counts as closed
// just like a sender that went away without sending; only a timeout means the worker is still
// busy.
template <class T>
std::optional<T> take_one(platform::Receiver<T>& rx, bool& closed) {
    auto [status, value] = rx.recv_for(0ms);
    closed = status != platform::RecvStatus::Timeout;
    return std::move(value);
}

}  // namespace

std::optional<std::string> rename_check_note(const RenameCheckInput& input) {
    const model::Item& r = input.record;
    if (auto blocked = rename_blocker(r, input.rules)) return blocked;
    if (!names_a_folder(r)) return std::nullopt;
    // A folder inside another download's folder holds that download's files: they would move from under it.
    const fs::path dest = canonical_of(r.dest);
    // Tests the direction folder_rules leaves out: "/d/show/s1" is refused when another download's
    // destination is "/d/show". An empty destination is skipped because within would find every
    // path inside it.
    for (const model::Item& other : input.rules.downloads)
        if (other.id != r.id && !other.dest.empty() && within(dest, canonical_of(other.dest)))
            return "This folder is shared with another download or save folder";
    // With no record of what the download wrote, anything in the folder may be the user's.
    if (!r.torrent && !r.written_files && holds_outside_files(r.dest, {}))
        return "This folder holds files from outside this download";
    return std::nullopt;
}

std::expected<RenamePlan, MoveFailure> plan_rename_target(const RenameCheckInput& input,
                                                          const std::string& rename_text, bool whole_name) {
    // Only decides whether the text can be a name at all; the checked string is dropped and
    // plan_rename gets the text as it was entered.
    NameCheck check = check_new_name(rename_text);
    if (!std::holds_alternative<std::string>(check))
        return std::unexpected(MoveRefusal{MoveRefusal::Kind::NameUnusable});
    // The other downloads' names and their side files count as taken, as files on the disk do.
    std::set<fs::path> others;
    for (const model::Item& other : input.rules.downloads) {
        // The download's own name must not count as taken, or it would stand in the way of its own
        // rename.
        if (other.id == input.record.id || other.dest.empty()) continue;
        const fs::path& p = other.dest;
        others.insert(canonical_of(p));
        others.insert(canonical_of(engine::part_file_path(p)));
        others.insert(canonical_of(engine::resume_file_path(p)));
    }
    auto taken = [&](const fs::path& path) { return others.contains(canonical_of(path)); };
    auto plan = plan_rename(*input.paths, input.record.dest, rename_text, whole_name, taken);
    // The target is then the current path and there is no claim, which rename_beside recognises by
    // `from == to`.
    if (!plan) return RenamePlan{input.record.dest, std::nullopt};  // nothing changes
    return std::move(*plan);
}

// Gives the path only: the plan and its claim end with this call, so a caller that goes on to
// rename needs plan_rename_target to keep the name held.
std::expected<fs::path, MoveFailure> rename_target(const RenameCheckInput& input,
                                                   const std::string& rename_text, bool whole_name) {
    auto plan = plan_rename_target(input, rename_text, whole_name);
    if (!plan) return std::unexpected(plan.error());
    return plan->target;
}

RenameCheckReport run_rename_check(const RenameCheckInput& input) {
    const model::Item& r = input.record;
    RenameCheckReport report(input.paths);
    report.id = r.id;
    report.rename_text = r.rename_on_complete.value_or("");
    report.folder = names_a_folder(r);
    report.note = rename_check_note(input);
    // A torrent's folder is renamed whole; the torrent services take it out of the session around it.
    if (!report.note) {
        // A folder is renamed with its whole name, since what follows a dot in "Season 1.5" is no
        // extension to keep. With a note set this is skipped, and the target keeps its initial
        // error, so start_rename refuses the report.
        auto plan = plan_rename_target(input, report.rename_text, report.folder);
        if (!plan) {
            report.target = std::unexpected(plan.error());
        } else {
            report.target = plan->target;
            // Shared, so the rename's worker can reach the same claim through a report it only
            // receives as const.
            if (plan->claim) report.claim = std::make_shared<engine::NameClaim>(std::move(*plan->claim));
        }
    }
    return report;
}

// The claim is handed on to the move, which may end at a numbered name; the returned path, not
// `to`, is therefore where the file is.
std::expected<fs::path, MoveFailure> rename_beside(const engine::PathTables& paths, const fs::path& from,
                                                   const fs::path& to, std::optional<engine::NameClaim> claim,
                                                   bool whole_name) {
    if (from == to) return to;
    auto moved = move_to_numbered_destination(paths, from, to, std::move(claim), whole_name);
    if (!moved) return std::unexpected(FileError{moved.error()});
    return *moved;
}

std::expected<fs::path, MoveFailure> rename_file(const fs::path& from, const fs::path& to) {
    if (from == to) return to;
    auto renamed = safesave::rename_no_replace(from, to);
    if (!renamed) {
        // A taken name is refused here and not numbered as in rename_beside, and it is told apart
        // from other disk errors.
        if (renamed.error().kind == platform::IoErrorKind::AlreadyExists)
            return std::unexpected(MoveRefusal{MoveRefusal::Kind::NameTaken});
        return std::unexpected(FileError{renamed.error()});
    }
    return to;
}

MoveResultEffects apply_move_result(model::Item& item, const MoveResult& result, bool notify,
                                    std::uint64_t log_time) {
    MoveResultEffects effects;
    // Cleared whatever the outcome: start_check returns false without this text, so a failed
    // rename is not tried again.
    item.rename_on_complete.reset();
    if (result.path) {
        // A torrent's folder follows: the folder itself was renamed, or the file's folder is where it is now.
        if (item.torrent && *result.path != item.dest) {
            // Reads item.dest while it still holds the old path, so this must run before the
            // assignment below. A torrent folder "/d/show" renamed to "/d/new" becomes "/d/new";
            // for a single file now at "/d/b.mkv" the folder is "/d".
            if (item.torrent->folder.lexically_normal() == item.dest.lexically_normal())
                item.torrent->folder = *result.path;
            else if (result.path->has_parent_path())
                item.torrent->folder = result.path->parent_path();
        }
        item.dest = *result.path;
        item.file_name = result.path->filename().string();
    } else {
        // The failure goes to the record's log in any case; the notice is made only when `notify`
        // asks for it.
        NoticeText text = could_not_move(result.path.error());
        model::add_log_entry(item, log_time, text.shown());
        if (notify) effects.notice = std::move(text);
    }
    if (result.sharing_error)
        model::add_log_entry(item, log_time,
                             i18n::format_named(i18n::translate("Sharing stopped: {error}"),
                                                {{"error", engine::run_error_text(*result.sharing_error)}}));
    // Depends on `notify` alone, so a download whose rename failed is still offered for extraction
    // under its old name.
    effects.auto_extract = notify;
    return effects;
}

// Members are built in declaration order, so owned_ does not exist yet when thread_starter
// receives it: the starter may keep the reference but must not use it before the constructor is
// done.
RenameJobs::RenameJobs(const platform::Clock& clock, WorkerStart start)
    : clock_(clock), start_(start ? std::move(start) : thread_starter(owned_)) {}

bool RenameJobs::start_check(RenameCheckInput input, Wake wake) {
    // Read before the input is moved into the worker.
    const std::uint64_t id = input.record.id;
    if (!input.record.rename_on_complete) return false;
    if (checks_.contains(id)) return true;
    auto [tx, rx] = platform::make_channel<RenameCheckReport>();
    // The worker captures the clock by reference and not this object, so the clock has to outlive
    // the check.
    auto started = start_("rename check", [input = std::move(input), tx = std::move(tx),
                                           wake = std::move(wake), &clock = clock_] {
        auto began = clock.steady_now();
        RenameCheckReport report = run_rename_check(input);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady_now() - began);
        if (took >= 1s)
            log::info(kTarget, "rename on completion: its check took " + std::to_string(took.count()) +
                                   " ms, beside the window");
        // Sent before the wake, so the owner finds the report when it polls in answer.
        tx.send(std::move(report));
        if (wake) wake();
    });
    if (!started) log_no_thread("rename check", started.error());
    checks_.emplace(id, std::move(rx));
    return true;
}

bool RenameJobs::start_rename(const RenameCheckReport& report, const fs::path& from, Wake wake) {
    // A report with a note or a refused name has no target and stops here, as does a second rename
    // for the same id.
    if (!report.target || renames_.contains(report.id)) return false;
    auto [tx, rx] = platform::make_channel<MoveResult>();
    auto started = start_("rename", [id = report.id, from, to = *report.target, claim = report.claim,
                                     whole_name = report.folder, paths = report.paths, tx = std::move(tx),
                                     wake = std::move(wake)] {
        std::optional<engine::NameClaim> held;
        // Moves the claim out of the shared object, so it ends with the rename even if the owner
        // still holds the report. A report therefore serves for one rename only.
        if (claim) held = std::move(*claim);
        tx.send(MoveResult{id, rename_beside(*paths, from, to, std::move(held), whole_name), std::nullopt});
        if (wake) wake();
    });
    if (!started) {
        log_no_thread("rename", started.error());
        // Unlike in start_check no entry is stored, so renaming() stays false and the caller
        // learns of the failure from the return value.
        return false;
    }
    renames_.emplace(report.id, std::move(rx));
    return true;
}

std::vector<RenameCheckReport> RenameJobs::poll_checks() {
    std::vector<RenameCheckReport> out;
    for (auto it = checks_.begin(); it != checks_.end();) {
        bool closed = false;
        auto report = take_one(it->second, closed);
        if (report) out.push_back(std::move(*report));
        // The report is taken before the entry goes, and erase returns the next position, so the
        // loop stays valid. Once erased, the id can be checked again.
        it = closed ? checks_.erase(it) : std::next(it);
    }
    return out;
}

std::vector<MoveResult> RenameJobs::poll_renames() {
    std::vector<MoveResult> out;
    // Results adopted from the torrent services sit in the same map and come out here in order of
    // id with the others.
    for (auto it = renames_.begin(); it != renames_.end();) {
        bool closed = false;
        auto result = take_one(it->second, closed);
        if (result) out.push_back(std::move(*result));
        it = closed ? renames_.erase(it) : std::next(it);
    }
    return out;
}

}  // namespace kzo::app
