#pragma once
// Repair of a damaged single-file archive whose damaged byte ranges are known: the file is turned back into
// a part file with a resume state that covers only those ranges, the download resumes and fetches them
// again, and the archive is tested again. A repair that fails gives the user's archive back under its own
// name, marked damaged.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/jobs/worker_start.hpp"
#include "app/core/view/list/status_change.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/plan/segment.hpp"
#include "model/item.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

using DamagedRange = std::pair<std::uint64_t, std::uint64_t>;  // [start, end) of the file

inline constexpr std::uint64_t kRepairLeadBytes = 64;  // counted as written before each damaged range

struct RepairPlan {
    std::vector<engine::Segment> segments;  // cover the whole file, in order
    std::uint64_t to_fetch = 0;
};

// Ranges cut to the file, empty ones dropped, merged where they overlap or touch; none left: none.
std::optional<RepairPlan> plan_repair(std::vector<DamagedRange> ranges, std::uint64_t file_length);

// Why the archive is not turned back into a part file, though the system let us look.
struct RepairRefusal {
    enum class Kind {
        NotThere,        // "the file is not there"
        Changed,         // not the file tested: another length or time, a folder or a link
        PartFileThere,   // "a part file or resume state is already there"
        NoDamagedRange,  // no range left inside the file
    };
    Kind kind = Kind::Changed;
    bool operator==(const RepairRefusal&) const = default;
};

// A repair's failure, kept as a value on the worker: the system's, or a refusal.
using RepairFailure = std::variant<platform::IoError, RepairRefusal>;
using RepairResult = std::expected<std::uint64_t, RepairFailure>;

// The failure as the download's event log shows it, in the interface language ("disk error: ...").
std::string repair_failure_text(const RepairFailure& failure);
// The English text the program log takes.
std::string repair_failure_log_text(const RepairFailure& failure);

// On the worker: checks the file is the one tested, writes "<file>.kzo.json" from `finished` with the
// plan's segments, then renames the file to "<file>.kzo.part". Gives the bytes still to fetch. Before the
// side file is written nothing is touched; after, either both files are there or the archive is as it was.
RepairResult repair_file(const std::filesystem::path& file, std::vector<DamagedRange> ranges,
                         std::optional<std::uint64_t> known_size,
                         std::optional<std::filesystem::file_time_type> expected_mtime,
                         const engine::ResumeState& finished);

// Puts "<file>.kzo.part" back under the file's own name and removes the side file. Does nothing (and
// succeeds) when the file is there already or no part file is.
platform::IoResult<void> undo_repair(const std::filesystem::path& file);

struct RefetchJob {
    std::uint64_t id = 0;
    std::filesystem::path file;
    std::vector<DamagedRange> ranges;
    std::optional<std::uint64_t> known_size;
    std::optional<std::filesystem::file_time_type> expected_mtime;
    engine::ResumeState finished;  // the finished download's address and validators
};

struct RefetchAnswer {
    std::uint64_t id = 0;
    RepairResult to_fetch;
};

// Runs repair_file on a thread named "refetch" and sends its answer; a thread that cannot start is logged
// and the job dropped.
ThreadStarted start_refetch(RefetchJob job, platform::Sender<RefetchAnswer> answer, Wake wake,
                            const WorkerStart& start);

// What the owner does with a download after a re-fetch answer or after the resumed repair ended.
struct RepairStep {
    bool resume = false;                 // start the download again: it fetches only the damaged ranges
    bool completion_due = false;         // report the download's completion now
    bool ask_damaged_window = false;     // open the damaged-archive window for it, unless one is pending
    std::vector<std::string> log;        // event-log texts, in order
    std::optional<StatusChange> status;  // the download's next status; none: it keeps its own
};

// A re-fetch answer: bytes to fetch set the download up to resume (the retest mark goes on); an error
// marks it damaged. `retest` is the download's in-memory retest mark, changed here. The step names the
// status the download takes.
RepairStep apply_refetch_answer(model::Item& item, bool& retest, const RepairResult& answer);

// A repaired download whose resumed run stopped with an error: the part file goes back under the
// archive's own name, the download is complete again and marked damaged. `error` is the run's user text.
RepairStep settle_failed_repair(model::Item& item, bool& retest, const std::string& error);

// The event-log text of a damaged archive: the entries' names (the first three), or the "not the archive
// its name says" text when none are known.
std::string damaged_archive_text(const std::vector<std::string>& names);
// The program-log line for it.
std::string damaged_log_line(const std::string& archive_name, std::size_t entries, bool placed,
                             const std::string& describing);

// Whether a damage outcome is repaired by fetching its ranges again: not a retest, ranges known, the
// download's HTTP state known, and the archive is this one download alone.
bool repairable(bool retest, bool ranges_known, bool http_state_known, std::size_t downloads_in_set);

}  // namespace kzo::app
