/*
 * Turns known damaged ranges into a resume state, swaps the archive for a part file, and swaps it
 * back when the repair fails. The disk work is done by repair_file, which start_refetch runs on a
 * worker, and by undo_repair. apply_refetch_answer and settle_failed_repair change the download's
 * fields and return a RepairStep that the caller carries out. The archive moves by rename, so one
 * of its two names holds the data at each stage.
 */
#include "app/core/jobs/archive_repair.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/naming/suffixes.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;
using platform::IoError;
using platform::IoErrorKind;

constexpr std::string_view kTarget = "kzo_app::jobs";

using Refusal = RepairRefusal::Kind;

std::unexpected<RepairFailure> refuse(Refusal kind) {
    return std::unexpected<RepairFailure>(RepairRefusal{kind});
}

std::unexpected<IoError> from(const std::error_code& ec) {
    return std::unexpected(IoError::from_errno(ec.value()));
}

// These words serve both the program log, where they stand as they are, and the user's text, where
// repair_failure_text wraps them in an IoError. The return after the switch covers a value outside
// the enumerators.
std::string_view refusal_source(Refusal kind) {
    switch (kind) {
        case Refusal::NotThere:
            return "the file is not there";
        case Refusal::Changed:
            return "the file changed since";
        case Refusal::PartFileThere:
            return "a part file or resume state is already there";
        case Refusal::NoDamagedRange:
            return "no damaged range in the file";
    }
    return "the file changed since";
}

IoErrorKind refusal_io_kind(Refusal kind) {
    switch (kind) {
        case Refusal::NotThere:
            return IoErrorKind::NotFound;
        case Refusal::Changed:
            return IoErrorKind::InvalidData;
        case Refusal::PartFileThere:
            return IoErrorKind::AlreadyExists;
        case Refusal::NoDamagedRange:
            return IoErrorKind::InvalidInput;
    }
    return IoErrorKind::Other;
}

}  // namespace

std::string repair_failure_text(const RepairFailure& failure) {
    // A refusal is shown as the disk error it always was, its words in the interface language.
    IoError error = std::visit(
        [](const auto& f) {
            // The branch is chosen at compile time because the two alternatives have different
            // members: IoError has no `kind` of the refusal type, and RepairRefusal cannot be
            // returned as an IoError.
            if constexpr (std::is_same_v<std::decay_t<decltype(f)>, IoError>)
                return f;
            else
                return IoError::because(refusal_io_kind(f.kind), refusal_source(f.kind));
        },
        failure);
    return engine::failure_text(engine::DownloadFailure::io(std::move(error)));
}

std::string repair_failure_log_text(const RepairFailure& failure) {
    if (const auto* refusal = std::get_if<RepairRefusal>(&failure))
        return std::string(refusal_source(refusal->kind));
    return std::get<IoError>(failure).text;
}

// Builds segments as start, written, end. For a 1000-byte file with ranges [200,300) and
// [250,400), the merged range is [200,400), the lead starts at 136, and the segments are
// {0,136,136}, {136,200,400} and {400,1000,1000}, which leaves 200 bytes to fetch.
std::optional<RepairPlan> plan_repair(std::vector<DamagedRange> ranges, std::uint64_t file_length) {
    std::vector<DamagedRange> cut;
    for (auto [start, end] : ranges) {
        end = std::min(end, file_length);
        if (start < end) cut.emplace_back(start, end);
    }
    if (cut.empty()) return std::nullopt;
    // Merging compares each range with the last merged one alone, which works because the ranges
    // are sorted by start. Touching ranges merge too, since the test is `<=`.
    std::ranges::sort(cut);
    std::vector<DamagedRange> merged{cut.front()};
    for (std::size_t i = 1; i < cut.size(); ++i) {
        if (cut[i].first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, cut[i].second);
        else
            merged.push_back(cut[i]);
    }
    RepairPlan plan;
    std::uint64_t at = 0;
    for (auto [start, end] : merged) {
        // The test avoids an unsigned wrap: a range starting at 40 gets its lead from 0, not from
        // 40 - 64.
        std::uint64_t from = start > kRepairLeadBytes ? start - kRepairLeadBytes : 0;
        // The lead may not reach back into the previous damaged range. After a range ending at
        // 400, one starting at 420 would begin its lead at 356; it is held at 400, so the segments
        // neither overlap nor leave a gap.
        from = std::max(from, at);
        if (from > at) plan.segments.push_back({at, from, from});
        plan.segments.push_back({from, start, end});
        at = end;
    }
    if (at < file_length) plan.segments.push_back({at, file_length, file_length});
    for (const auto& s : plan.segments) plan.to_fetch += s.end - s.written;
    return plan;
}

RepairResult repair_file(const fs::path& file, std::vector<DamagedRange> ranges,
                         std::optional<std::uint64_t> known_size,
                         std::optional<fs::file_time_type> expected_mtime,
                         const engine::ResumeState& finished) {
    std::error_code ec;
    // symlink_status looks at the name itself and does not follow a link, so a link is refused
    // below instead of its target being renamed as if it were the download.
    auto status = fs::symlink_status(file, ec);
    if (ec) return from(ec);
    if (!fs::exists(status)) return refuse(Refusal::NotThere);
    if (fs::is_directory(status) || fs::is_symlink(status)) return refuse(Refusal::Changed);
    std::uint64_t length = fs::file_size(file, ec);
    if (ec) return from(ec);
    if (known_size && *known_size != length) return refuse(Refusal::Changed);
    if (expected_mtime) {
        auto mtime = fs::last_write_time(file, ec);
        if (ec) return from(ec);
        if (mtime != *expected_mtime) return refuse(Refusal::Changed);
    }
    const fs::path part = engine::part_file_path(file);
    const fs::path side = engine::resume_file_path(file);
    // A part or side file that is already there may belong to another download under the same
    // name. Both are checked before anything is written, because saving the state or renaming
    // could replace them.
    if (fs::exists(fs::symlink_status(part, ec)) || fs::exists(fs::symlink_status(side, ec)))
        return refuse(Refusal::PartFileThere);
    auto plan = plan_repair(std::move(ranges), length);
    if (!plan) return refuse(Refusal::NoDamagedRange);

    // Starts from the finished state so that whatever is not set below is carried over. The length
    // found on disk becomes both the size and the part length, as the whole file is already there
    // and just its damaged ranges count as unwritten.
    engine::ResumeState state = finished;
    state.dest = file;
    state.size = length;
    state.part_length = length;
    state.ranges = true;
    state.segments = plan->segments;
    state.finished = false;
    // The side file goes first. With the rename first, a failed save would leave a full-length
    // part file with nothing to say which bytes are damaged.
    auto saved = engine::save_resume_state(state, side);
    if (!saved) return std::unexpected(saved.error());
    fs::rename(file, part, ec);
    // The side file describes a part file that did not come about, so it is taken away again. Its
    // own error code is kept apart so that the caller gets the reason the rename failed.
    if (ec) {
        std::error_code ignored;
        fs::remove(side, ignored);
        return from(ec);
    }
    return plan->to_fetch;
}

platform::IoResult<void> undo_repair(const fs::path& file) {
    std::error_code ec;
    const fs::path part = engine::part_file_path(file);
    const fs::path side = engine::resume_file_path(file);
    // A file under the archive's own name must stay: on POSIX systems a rename replaces an
    // existing target without asking.
    if (fs::exists(fs::symlink_status(file, ec))) return {};
    if (!fs::is_regular_file(fs::symlink_status(part, ec))) return {};
    fs::rename(part, file, ec);
    if (ec) return from(ec);
    // Removed after the rename has worked. If the rename fails, the part file keeps its resume
    // state and can still be resumed.
    fs::remove(side, ec);
    return {};
}

ThreadStarted start_refetch(RefetchJob job, platform::Sender<RefetchAnswer> answer, Wake wake,
                            const WorkerStart& start) {
    auto started =
        start("refetch", [job = std::move(job), answer = std::move(answer), wake = std::move(wake)] {
            auto result = repair_file(job.file, job.ranges, job.known_size, job.expected_mtime, job.finished);
            answer.send(RefetchAnswer{job.id, std::move(result)});
            if (wake) wake();
        });
    if (!started) log_no_thread("refetch", started.error());
    return started;
}

namespace {

std::string refetch_failed_text(const RepairFailure& failure) {
    return i18n::format_named(i18n::translate("The damaged parts couldn't be downloaded again: {error}"),
                              {{"error", repair_failure_text(failure)}});
}

}  // namespace

// On success the progress is set back by the bytes to fetch: a size of 1000 with 200 to fetch
// shows 800 downloaded. When the size is unknown the downloaded count stands in for it, and the
// result stops at 0 instead of wrapping. `testing` is left as it is, since the archive still has
// its second test ahead.
RepairStep apply_refetch_answer(model::Item& item, bool& retest, const RepairResult& answer) {
    RepairStep step;
    if (answer) {
        retest = true;
        step.status = StatusChange{model::DownloadStatus::Stopped, "the damaged parts are fetched again"};
        std::uint64_t whole = item.size.value_or(item.downloaded);
        item.downloaded = whole > *answer ? whole - *answer : 0;
        item.error.reset();
        step.resume = true;
        return step;
    }
    log::warn(kTarget, "archive test: download " + std::to_string(item.id) +
                           ": no re-fetch: " + repair_failure_log_text(answer.error()));
    step.log.push_back(refetch_failed_text(answer.error()));
    item.testing = false;
    item.damaged = true;
    retest = false;
    step.ask_damaged_window = true;
    step.completion_due = true;
    return step;
}

// The file is put back before any field changes, because the status depends on it: Complete is
// given only when undo_repair succeeds. If it fails, the step carries no status, no window and no
// completion report.
RepairStep settle_failed_repair(model::Item& item, bool& retest, const std::string& error) {
    RepairStep step;
    auto back = undo_repair(item.dest);
    if (!back) {
        // The part file stays where the resume can find it; the download is left as the run ended it.
        log::warn(kTarget, "archive test: download " + std::to_string(item.id) +
                               ": the archive stays a part file: " + repair_failure_log_text(back.error()));
        step.log.push_back(refetch_failed_text(back.error()));
        retest = false;
        item.testing = false;
        item.damaged = true;
        return step;
    }
    step.log.push_back(i18n::format_named(
        i18n::translate("The damaged parts couldn't be downloaded again: {error}"), {{"error", error}}));
    step.status =
        StatusChange{model::DownloadStatus::Complete, "the damaged parts could not be fetched again"};
    // The repair had lowered the count by the damaged bytes; a complete download has to show its
    // full size again.
    if (item.size) item.downloaded = *item.size;
    item.error.reset();
    item.testing = false;
    item.damaged = true;
    retest = false;
    step.ask_damaged_window = true;
    step.completion_due = true;
    return step;
}

// With five names the text lists the first three followed by ", ...", while the plural form is
// chosen by the full count of five. Each name is isolated so that right-to-left letters in it
// cannot reorder the sentence around it.
std::string damaged_archive_text(const std::vector<std::string>& names) {
    if (names.empty())
        return std::string(
            i18n::translate("The archive test failed: it is damaged, or not the archive its name says"));
    std::string files;
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) {
        if (i) files += ", ";
        files += i18n::isolate_text(i18n::kFsi, names[i]);
    }
    if (names.size() > 3) files += ", ...";
    return i18n::format_named(
        i18n::plural_text(names.size(), "The archive test found {n} damaged file: {files}",
                          "The archive test found {n} damaged files: {files}"),
        {{"files", files}});
}

std::string damaged_log_line(const std::string& archive_name, std::size_t entries, bool placed,
                             const std::string& describing) {
    return "archive test: " + archive_name + ": damaged (" + std::to_string(entries) + " entries; " +
           (placed ? "placed" : "not placed") + "): " + describing;
}

// Leaving out a retest limits the repair to one round: an archive still damaged after its ranges
// were fetched again is marked damaged instead of being fetched over and over.
bool repairable(bool retest, bool ranges_known, bool http_state_known, std::size_t downloads_in_set) {
    return !retest && ranges_known && http_state_known && downloads_in_set == 1;
}

}  // namespace kzo::app
