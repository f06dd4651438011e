#include "app/core/jobs/archive_repair.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "app/core/list/status_change.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/net/error_texts.hpp"
#include "engine/net/failure.hpp"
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

std::unexpected<IoError> fail(IoErrorKind kind, std::string text) {
    return std::unexpected(IoError::make(kind, std::move(text)));
}

std::unexpected<IoError> from(const std::error_code& ec) {
    return std::unexpected(IoError::from_errno(ec.value()));
}

}  // namespace

std::optional<RepairPlan> plan_repair(std::vector<DamagedRange> ranges, std::uint64_t file_length) {
    std::vector<DamagedRange> cut;
    for (auto [start, end] : ranges) {
        end = std::min(end, file_length);
        if (start < end) cut.emplace_back(start, end);
    }
    if (cut.empty()) return std::nullopt;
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
        std::uint64_t from = start > kRepairLeadBytes ? start - kRepairLeadBytes : 0;
        from = std::max(from, at);
        if (from > at) plan.segments.push_back({at, from, from});
        plan.segments.push_back({from, start, end});
        at = end;
    }
    if (at < file_length) plan.segments.push_back({at, file_length, file_length});
    for (const auto& s : plan.segments) plan.to_fetch += s.end - s.written;
    return plan;
}

platform::IoResult<std::uint64_t> repair_file(const fs::path& file, std::vector<DamagedRange> ranges,
                                              std::optional<std::uint64_t> known_size,
                                              std::optional<fs::file_time_type> expected_mtime,
                                              const engine::ResumeState& finished) {
    std::error_code ec;
    auto status = fs::symlink_status(file, ec);
    if (ec) return from(ec);
    if (!fs::exists(status))
        return fail(IoErrorKind::NotFound, std::string(i18n::translate("the file is not there")));
    const std::string changed(i18n::translate("the file changed since"));
    if (fs::is_directory(status) || fs::is_symlink(status)) return fail(IoErrorKind::InvalidData, changed);
    std::uint64_t length = fs::file_size(file, ec);
    if (ec) return from(ec);
    if (known_size && *known_size != length) return fail(IoErrorKind::InvalidData, changed);
    if (expected_mtime) {
        auto mtime = fs::last_write_time(file, ec);
        if (ec) return from(ec);
        if (mtime != *expected_mtime) return fail(IoErrorKind::InvalidData, changed);
    }
    const fs::path part = engine::part_file_path(file);
    const fs::path side = engine::resume_file_path(file);
    if (fs::exists(fs::symlink_status(part, ec)) || fs::exists(fs::symlink_status(side, ec)))
        return fail(IoErrorKind::AlreadyExists,
                    std::string(i18n::translate("a part file or resume state is already there")));
    auto plan = plan_repair(std::move(ranges), length);
    if (!plan)
        return fail(IoErrorKind::InvalidInput, std::string(i18n::translate("no damaged range in the file")));

    engine::ResumeState state = finished;
    state.dest = file;
    state.size = length;
    state.part_length = length;
    state.ranges = true;
    state.segments = plan->segments;
    state.finished = false;
    auto saved = engine::save_resume_state(state, side);
    if (!saved) return fail(IoErrorKind::Other, saved.error());
    fs::rename(file, part, ec);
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
    if (fs::exists(fs::symlink_status(file, ec))) return {};
    if (!fs::is_regular_file(fs::symlink_status(part, ec))) return {};
    fs::rename(part, file, ec);
    if (ec) return from(ec);
    fs::remove(side, ec);
    return {};
}

std::expected<void, std::string> start_refetch(RefetchJob job, platform::Sender<RefetchAnswer> answer,
                                               Wake wake, const WorkerStart& start) {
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

std::string refetch_failed_text(const IoError& error) {
    std::string why = net::download_error_text(net::DownloadError::io(error));
    return i18n::format_named(i18n::translate("The damaged parts couldn't be downloaded again: {error}"),
                              {{"error", why}});
}

}  // namespace

RepairStep apply_refetch_answer(model::Item& item, bool& retest,
                                const platform::IoResult<std::uint64_t>& answer) {
    RepairStep step;
    if (answer) {
        retest = true;
        apply_status(item, model::DownloadStatus::Stopped, "the damaged parts are fetched again",
                     std::chrono::system_clock::now());
        std::uint64_t whole = item.size.value_or(item.downloaded);
        item.downloaded = whole > *answer ? whole - *answer : 0;
        item.error.reset();
        step.resume = true;
        return step;
    }
    log::warn(kTarget,
              "archive test: download " + std::to_string(item.id) + ": no re-fetch: " + answer.error().text);
    step.log.push_back(refetch_failed_text(answer.error()));
    item.testing = false;
    item.damaged = true;
    retest = false;
    step.ask_damaged_window = true;
    step.completion_due = true;
    return step;
}

RepairStep settle_failed_repair(model::Item& item, bool& retest, const std::string& error) {
    RepairStep step;
    auto back = undo_repair(item.dest);
    if (!back) {
        // The part file stays where the resume can find it; the download is left as the run ended it.
        log::warn(kTarget, "archive test: download " + std::to_string(item.id) +
                               ": the archive stays a part file: " + back.error().text);
        step.log.push_back(refetch_failed_text(back.error()));
        retest = false;
        item.testing = false;
        item.damaged = true;
        return step;
    }
    step.log.push_back(i18n::format_named(
        i18n::translate("The damaged parts couldn't be downloaded again: {error}"), {{"error", error}}));
    apply_status(item, model::DownloadStatus::Complete, "the damaged parts could not be fetched again",
                 std::chrono::system_clock::now());
    if (item.size) item.downloaded = *item.size;
    item.error.reset();
    item.testing = false;
    item.damaged = true;
    retest = false;
    step.ask_damaged_window = true;
    step.completion_due = true;
    return step;
}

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
        i18n::plural_text(names.size(), i18n::translate("The archive test found {n} damaged file: {files}"),
                          i18n::translate("The archive test found {n} damaged files: {files}")),
        {{"files", files}});
}

std::string damaged_log_line(const std::string& archive_name, std::size_t entries, bool placed,
                             const std::string& describing) {
    return "archive test: " + archive_name + ": damaged (" + std::to_string(entries) + " entries; " +
           (placed ? "placed" : "not placed") + "): " + describing;
}

bool repairable(bool retest, bool ranges_known, bool http_state_known, std::size_t downloads_in_set) {
    return !retest && ranges_known && http_state_known && downloads_in_set == 1;
}

}  // namespace kzo::app
