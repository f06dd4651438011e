#include "app/core/commands/deletion.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "app/core/jobs/disk_jobs.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/paths/inside.hpp"
#include "engine/paths/saving.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_app::deleter";
constexpr std::string_view kCouldNotDelete = "{file} could not be deleted from the disk: {error}";
constexpr std::string_view kOutsideNow = "its folder leads outside the app's download folders now";

// The job's answer names the first file; the port's notice has already said them all.
JobFailure deletion_failure(const DeletionFailure& failure) {
    return engine::RunError(engine::RunError::Message{
        kCouldNotDelete, {{"file", i18n::isolate_text(i18n::kFsi, failure.path.string())}}}
                                .with_error("error", failure.error));
}

// Each download's file, or its name when it has no place yet.
std::vector<fs::path> request_places(const std::vector<DeleteEntry>& entries) {
    std::vector<fs::path> places;
    for (const DeleteEntry& entry : entries)
        places.push_back(entry.dest.empty() ? fs::path(entry.file_name) : entry.dest);
    return places;
}

// A deletion job that ended without its answer (its work threw) said nothing itself: each of its downloads'
// files is told as one that could not be deleted, the way the job tells its own failures.
void report_unanswered(const DiskJobReport& done, const std::vector<fs::path>& places, const Tell& tell) {
    if (places.empty()) return;
    const JobFailure failure = done.error.value_or(CatalogueText{kNoDiskAnswer});
    log::warn(kLogTarget, "delete: " + job_failure_log_text(failure) + "; the files of " +
                              std::to_string(places.size()) + " download(s) may be left, the first at " +
                              places.front().string());
    if (!tell.face) return;
    // Worded now: the notice is posted at once.
    const platform::IoError ended{platform::IoErrorKind::Other, job_failure_text(failure), 0};
    std::vector<DeletionFailure> failures;
    for (const fs::path& place : places) failures.push_back({place, ended});
    report_deletion_failures(*tell.face, failures);
}

fs::path normal(const fs::path& path) {
    return path.lexically_normal();
}

// Inside `folder` (or one of its subfolders), with no way out through "..".
bool lies_inside(const fs::path& path, const fs::path& folder) {
    if (!path.is_absolute() || folder.empty()) return false;
    fs::path rel = normal(path).lexically_relative(normal(folder));
    if (rel.empty() || rel == ".") return false;
    return *rel.begin() != "..";
}

// The entry's name held while its files go: its own claim, or one taken once no download saves to its place
// and the holder gave the name back within the patience. False: another download keeps it.
bool hold_name(DeleteEntry& entry) {
    if (entry.claim || !entry.tables || entry.dest.empty()) return true;
    engine::wait_while_path_saving(*entry.tables, entry.dest);
    const auto until = std::chrono::steady_clock::now() + kDeleteClaimPatience;
    for (;;) {
        entry.claim = engine::claim_file_name(*entry.tables, entry.dest);
        if (entry.claim) return true;
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(kDeleteClaimRetry);
    }
    log::warn(kLogTarget, "delete: another download is saving as " + entry.dest.string() +
                              " now; the deleted one's files stay");
    return false;
}

void add_own_files(const model::Item& item, std::vector<fs::path>& out) {
    if (!item.dest.empty()) {
        out.push_back(normal(item.dest));
        out.push_back(normal(engine::part_file_path(item.dest)));
        out.push_back(normal(engine::resume_file_path(item.dest)));
    }
    if (item.written_files)
        for (const fs::path& p : *item.written_files) out.push_back(normal(p));
    if (item.video) {
        for (const fs::path& p : item.video->parts) out.push_back(normal(p));
        for (const fs::path& p : item.video->chapter_files) out.push_back(normal(p));
    }
}

}  // namespace

DeleteEntry new_delete_entry(const engine::PathTables& paths, const model::Item& item,
                             const std::optional<DownloadFolders>& folders, const model::Settings* settings) {
    DeleteEntry entry;
    if (folders && settings) {
        // An assistant's folder is held to the download folders file by file when the deleter runs.
        if (auto refused = item_place_refusal(item, false, *folders, *settings))
            entry.refused = place_refusal_text(*refused);
        if (item.assistant) entry.roots = download_roots(*folders, *settings);
    }
    entry.file_name = item.file_name;
    entry.dest = item.dest;
    entry.complete = item.status == model::DownloadStatus::Complete;
    fs::path folder = item.dest.parent_path();
    auto record = [&](const fs::path& p) {
        // A list file is outside input: a recorded path outside the download's folder is not believed.
        if (lies_inside(p, folder)) entry.recorded.push_back(normal(p));
    };
    if (item.written_files)
        for (const fs::path& p : *item.written_files) record(p);
    if (item.video) {
        for (const fs::path& p : item.video->parts) record(p);
        for (const fs::path& p : item.video->chapter_files) record(p);
    }
    if (!item.dest.empty()) {
        entry.claim = engine::claim_file_name(paths, item.dest);
        entry.tables = paths;
    }
    return entry;
}

std::vector<fs::path> files_owned_by_others(std::span<const model::Item> items, std::uint64_t id) {
    std::vector<fs::path> out;
    for (const model::Item& item : items)
        if (item.id != id) add_own_files(item, out);
    return out;
}

std::vector<fs::path> entry_files(const DeleteEntry& entry) {
    std::set<fs::path> keep;
    for (const fs::path& p : entry.keep) keep.insert(normal(p));
    std::vector<fs::path> out;
    std::set<fs::path> seen;
    auto add = [&](const fs::path& p) {
        fs::path n = normal(p);
        if (n.empty() || keep.contains(n) || !seen.insert(n).second) return;
        out.push_back(std::move(n));
    };
    if (!entry.dest.empty()) {
        if (entry.complete) add(entry.dest);
        add(engine::part_file_path(entry.dest));
        add(engine::resume_file_path(entry.dest));
    }
    for (const fs::path& p : entry.recorded) add(p);
    return out;
}

std::vector<DeletionFailure> run_delete_request(std::vector<DeleteEntry>& entries, const RemoveFile& remove) {
    std::vector<DeletionFailure> failures;
    for (DeleteEntry& entry : entries) {
        if (!entry.refused && !hold_name(entry)) {
            entry.busy.reset();
            continue;
        }
        if (entry.refused) {
            log::warn(kLogTarget,
                      "delete: nothing of " + entry.dest.string() + " deleted: its place is refused");
            failures.push_back(
                {entry.dest, platform::IoError(platform::IoErrorKind::InvalidInput, *entry.refused)});
        }
        for (const fs::path& path : entry.refused ? std::vector<fs::path>{} : entry_files(entry)) {
            std::error_code ec;
            auto status = fs::symlink_status(path, ec);
            if (ec || !fs::exists(status) || fs::is_directory(status)) continue;
            // Checked now, not when the download was added: its folder may be a link by now.
            if (engine::outside_roots(entry.roots, path.parent_path())) {
                log::warn(kLogTarget, "delete: " + path.string() +
                                          " kept: its folder leads outside the "
                                          "download folders now");
                failures.push_back(
                    {path, platform::IoError::because(platform::IoErrorKind::PermissionDenied, kOutsideNow)});
                continue;
            }
            if (auto error = remove(path)) failures.push_back({path, *error});
        }
        entry.claim.reset();
        entry.busy.reset();
    }
    return failures;
}

void request_file_delete(const Store& store, const std::shared_ptr<SystemPort>& system, const Tell& tell,
                         std::vector<DeleteEntry> entries) {
    if (entries.empty()) return;
    if (!store.jobs.disk_jobs)
        store.jobs.disk_jobs = std::make_unique<DiskJobs>(WorkerStart{}, tell.repaint_fn());
    std::shared_ptr<DeleterState> state = store.jobs.deleter;
    {
        std::lock_guard lock(state->mutex);
        ++state->count;
    }
    state->changed.notify_all();
    const std::uint64_t id = store.commands.next_delete_request++;
    store.commands.deletions[id] = request_places(entries);
    // Shared, so the job stays copyable while the entries (and their name claims) are owned once.
    auto owned = std::make_shared<std::vector<DeleteEntry>>(std::move(entries));
    // The job holds the port and not the object, which may be gone before it runs.
    std::weak_ptr<AppFace> face = tell.face;
    DiskWork work = [owned, system, face, state]() -> std::optional<JobFailure> {
        // Counted done however the job ends, after its answer is made: a job that threw must not keep the
        // shutdown waiting for it until its deadline.
        struct CountedDone {
            DeleterState& state;
            ~CountedDone() {
                {
                    std::lock_guard lock(state.mutex);
                    --state.count;
                }
                state.changed.notify_all();
            }
        } counted{*state};
        const auto began = std::chrono::steady_clock::now();
        const std::size_t count = owned->size();
        std::vector<DeletionFailure> failures =
            run_delete_request(*owned, [&system](const fs::path& path) { return system->remove_file(path); });
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        log::info(kLogTarget, "delete: " + std::to_string(count) + " deleted download(s)' files took " +
                                  std::to_string(ms.count()) + " ms, beside the window");
        owned->clear();
        if (!failures.empty()) system->report_deletion_failures(face.lock().get(), failures);
        // All of the job's work comes before the count says it is done: a waiter may end the process then.
        if (failures.empty()) return std::nullopt;
        return deletion_failure(failures.front());
    };
    store.jobs.disk_jobs->submit(id, std::string(kDeleterName), std::move(work));
}

void poll_deletions(const Store& store, const Tell& tell) {
    if (!store.jobs.disk_jobs) return;
    DiskJobsTick tick = store.jobs.disk_jobs->tick();
    for (const DiskJobReport& done : tick.done) {
        if (done.name != kDeleterName) continue;
        auto places = store.commands.deletions.extract(done.id);
        // A job that answered, a failure or none, has told its own failures already.
        if (done.unanswered && places) report_unanswered(done, places.mapped(), tell);
    }
    for (const DiskJobReport& waiting : tick.waiting) {
        if (waiting.name != kDeleterName || !tell.face) continue;
        const NoticeText why =
            NoticeText::of(waiting.error, [](const std::optional<JobFailure>& e, Wording w) {
                if (!e) return i18n::isolate_text(i18n::kLri, "");
                return i18n::isolate_text(
                    i18n::kLri, w == Wording::Shown ? job_failure_text(*e) : job_failure_log_text(*e));
            });
        tell.face->post_notice(Notice{
            "Delete",
            notice_message("The files wait to be deleted; it is tried again: {error}", {{"error", why}})});
        tell.face->request_repaint();
    }
}

}  // namespace kzo::app
