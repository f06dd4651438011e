/*
 * Extracts finished downloads, one archive at a time, on a worker thread. queue_extraction turns a
 * complete volume set into a job; tick(), called by the owner, takes the worker's result out of
 * the shared slot, turns it into log lines or another try with the next password, and starts the
 * next job. known_ remembers the archives queued, running or extracted, so that none is queued
 * twice by itself; a job that fails for good takes its archive out again. The worker shares only
 * the slot and the cancel flag with the queue, so the other members have no lock and belong to one
 * thread.
 */
#include "app/core/jobs/extraction_queue.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/core/jobs/archive_tests.hpp"
#include "engine/part/free_space.hpp"
#include "engine/part/origin_mark.hpp"
#include "extract/extract_run.hpp"
#include "extract/text_case.hpp"
#include "extract/volume_set.hpp"
#include "i18n/io_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;
using extract::ExtractError;
using extract::ExtractErrorKind;
using i18n::format_named;
using i18n::isolate_text;
using i18n::translate;

constexpr std::string_view kTarget = "kzo_app::jobs";

// These Unicode isolates keep a path or name from reordering the sentence around it in
// right-to-left languages: a path is forced left to right, while fsi lets a name take its
// direction from its first strong letter.
std::string lri(std::string_view text) {
    return isolate_text(i18n::kLri, text);
}
std::string fsi(std::string_view text) {
    return isolate_text(i18n::kFsi, text);
}
std::string path_text(const fs::path& path) {
    return lri(extract::lossy_utf8(path.native()));
}
std::string name_of(const fs::path& path) {
    return extract::file_name_text(path);
}

}  // namespace

std::string extract_failure_why(const ExtractError& error, bool english) {
    // The English sentence is also the key for the translation, so new wording here needs the same
    // change in the catalogue. With `english` set nothing is translated, and numbers and sizes are
    // formatted through the plain context.
    auto source = [english](std::string_view text) { return english ? text : translate(text); };
    const i18n::TextContext plain;
    auto size = [&](std::uint64_t bytes) {
        return english ? i18n::format_size(plain, bytes) : i18n::format_size(bytes);
    };
    switch (error.kind) {
        case ExtractErrorKind::NeedsPassword:
            return std::string(source("it needs a password"));
        case ExtractErrorKind::WrongPassword:
            return std::string(source("the password is wrong"));
        case ExtractErrorKind::MissingVolume:
            if (error.volume == 0) return std::string(source("a volume of it is missing"));
            return format_named(source("volume {n} of it is missing"),
                                {{"n", english ? i18n::format_count(plain, error.volume)
                                               : i18n::format_count(error.volume)}});
        case ExtractErrorKind::Damaged:
            return std::string(source("it is damaged, or not the archive its name says"));
        case ExtractErrorKind::TooLarge:
            return format_named(
                source("it would write {size}, more than the {limit} there is room or reason for"),
                {{"size", size(error.would_write)}, {"limit", size(error.limit)}});
        case ExtractErrorKind::TooManyEntries:
            return std::string(source("it holds too many files or folders"));
        case ExtractErrorKind::NeedsSevenZip:
            return std::string(source("7z and RAR archives need 7-Zip, which isn't installed"));
        case ExtractErrorKind::NoSpace:
            return std::string(
                source("there isn't enough free space for its files, HatchZip says; nothing was changed"));
        case ExtractErrorKind::Partial:
            return format_named(
                source("it stopped partway. The files extracted so far are in {folder}, the rest "
                       "is still in the archive: Extract continues"),
                {{"folder", path_text(error.folder)}});
        case ExtractErrorKind::MoveStopped:
            return format_named(
                source("its files came out, but moving them stopped ({error}). Those moved are in "
                       "{to}, the others still in {left}; nothing was deleted"),
                {{"error", error.text}, {"to", path_text(error.folder)}, {"left", path_text(error.rest_in)}});
        case ExtractErrorKind::NotArchive:
            return std::string(source("it is not an archive KZO extracts"));
        case ExtractErrorKind::Cancelled:
            return std::string(source("it was stopped"));
        case ExtractErrorKind::Io:
            return english ? error.io.text : i18n::io_error_text(error.io);
    }
    // Reached only by a value outside the cases above. As the switch has no default, a compiler
    // can point out a new kind that has no sentence yet.
    return error.display();
}

std::string extract_failure_reason(std::string_view archive_name, const ExtractError& error) {
    // The sentence shown for a damaged archive leaves out the error's own text, so that goes to
    // the log.
    if (error.kind == ExtractErrorKind::Damaged)
        log::info(kTarget, "extract: " + std::string(archive_name) + ": " + error.text);
    return extract_failure_why(error, false);
}

std::string extract_failure_text(std::string_view archive_name, const ExtractError& error) {
    return format_named(translate("Couldn't extract {name}: {why}"),
                        {{"name", fsi(archive_name)}, {"why", extract_failure_reason(archive_name, error)}});
}

bool wants_auto_extract(const model::Item& item, const model::Settings& settings) {
    if (item.damaged) return false;
    // A package's own choice replaces the setting in both directions: with its `extract` off, its
    // downloads stay packed even when extract_auto is on.
    return item.package ? item.package->extract : settings.extract_auto;
}

ExtractRunner archive_runner(ExtractTools tools) {
    return [tools = std::move(tools)](const ExtractJob& job,
                                      const std::atomic<bool>& cancel) -> ExtractJobResult {
        std::uint64_t archive_bytes = 0;
        for (const auto& v : job.volumes) {
            std::error_code ec;
            auto n = fs::file_size(v, ec);
            // On failure file_size gives the largest possible value, so a volume that can't be
            // measured must add nothing, or the sum would wrap.
            if (!ec) archive_bytes += n;
        }
        fs::path destination = job.archive.parent_path();
        auto space = engine::check_free_space(destination);
        auto limit = extract::queue_byte_limit(archive_bytes, space ? space->free : UINT64_MAX);
        extract::ExtractOptions options;
        options.destination = destination;
        options.password = job.password;
        options.seven_zip = tools.seven_zip;
        options.hatchzip = tools.hatchzip;
        options.run_folder = tools.run_folder;
        options.max_bytes = limit.max_bytes;
        options.free_space_bound = limit.free_space_bound;
        // A pointer, not a copy: cancel_running() sets the flag from the owner's thread while this
        // call goes on.
        options.cancel = &cancel;
        options.in_place = job.in_place;
        options.folder_mode = job.subfolder;
        // Extracted files carry the archive's origin, as the downloaded archive does.
        if (job.mark_origin && !job.source.empty()) {
            // The job is captured by reference, so this callback must not be used after the runner
            // has returned.
            options.on_file = [&job](const fs::path& file) {
                engine::mark_of_the_web(
                    file, job.source,
                    job.referer ? std::optional<std::string_view>(*job.referer) : std::nullopt);
            };
        }
        auto moved = extract::extract_archive(job.archive, options);
        if (!moved) return std::unexpected(moved.error());
        ExtractOutcome outcome;
        outcome.files = moved->files;
        outcome.folder = moved->folder;
        outcome.skipped = moved->skipped;
        outcome.numbered = moved->clashes;
        outcome.in_place = moved->in_place;
        outcome.left_behind = moved->left_behind;
        if (job.delete_after && !moved->in_place) {
            // The first refusal ends the moves: with three volumes and the second refused, the
            // third is not tried and the fate is NotTrashed. Without a trash function none is
            // tried.
            bool all = static_cast<bool>(tools.trash);
            for (const auto& v : job.volumes)
                if (all && !tools.trash(v)) all = false;
            outcome.fate = all ? ArchiveFate::Trashed : ArchiveFate::NotTrashed;
        }
        return outcome;
    };
}

ExtractionQueue::ExtractionQueue(ExtractRunner runner, WorkerStart start)
    : runner_(std::move(runner)), start_(start ? std::move(start) : thread_starter(owned_)) {}

ExtractionQueue::~ExtractionQueue() {
    cancel_running();
}

void ExtractionQueue::cancel_running() {
    if (current_) current_->cancel->store(true);
}

void ExtractionQueue::drop(std::span<const std::uint64_t> ids) {
    auto names_any = [&](const ExtractJob& job) {
        return std::ranges::any_of(job.ids,
                                   [&](std::uint64_t id) { return std::ranges::find(ids, id) != ids.end(); });
    };
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (!names_any(*it)) {
            ++it;
            continue;
        }
        known_.erase(it->archive);
        it = queue_.erase(it);
    }
    if (current_ && names_any(current_->job)) {
        // The worker can't be called back, only asked to stop. The mark makes tick() throw its
        // result away, success or failure, without a log line for the dropped download.
        current_->dropped = true;
        cancel_running();
    }
}

void ExtractionQueue::stop_all() {
    // The cleared archives stay in known_, so an automatic request does not queue them again. The
    // running job is not marked as dropped: the next tick() still reports its result.
    queue_.clear();
    cancel_running();
}

bool ExtractionQueue::wait_running(std::chrono::steady_clock::time_point limit) {
    if (!current_) return true;
    std::shared_ptr<Slot> slot = current_->slot;
    std::unique_lock lock(slot->mutex);
    // Only looks at the result and leaves it in the slot for tick() to take. A job whose thread
    // could not start has its result already, so the wait ends at once.
    return slot->filled.wait_until(lock, limit, [&] { return slot->result.has_value(); });
}

std::vector<JobLogEntry> ExtractionQueue::interrupted_extractions(const std::vector<model::Item>& items) {
    std::vector<JobLogEntry> out;
    // Only the first call looks, and a call with an empty list uses it up too, so the items must
    // be loaded before it.
    if (std::exchange(interrupted_told_, true)) return out;
    // The log keeps the words of the language it was written in: this one's or English.
    constexpr std::string_view kStarted = "Extracting the archive...";
    const std::string_view started_here = translate(kStarted);
    for (const auto& item : items) {
        // An extraction under way has the same last line in its log and would otherwise be told as
        // interrupted.
        if (item.log.empty() || running_covers(item.id)) continue;
        const std::string& last = item.log.back().second;
        if (last != kStarted && last != started_here) continue;
        // Its staging folder goes at the next extraction into that folder.
        out.push_back({item.id, extract_failure_text(item.file_name, ExtractError::cancelled())});
    }
    return out;
}

bool ExtractionQueue::running_covers(std::uint64_t id) const {
    return current_ && std::ranges::find(current_->job.ids, id) != current_->job.ids.end();
}

void ExtractionQueue::queue_extraction(const model::Item& download, const std::vector<model::Item>& items,
                                       const model::Settings& settings, bool manual,
                                       const std::optional<std::string>& package_password) {
    if (download.status != model::DownloadStatus::Complete || download.video || download.torrent) return;
    // The numbered parts of a spanned ZIP are no archive names of their own, yet any of them may come last.
    if (!has_archive_extension(download.file_name) && !extract::zip_span_name(download.file_name)) return;

    // The set as its folder holds it, from its first volume, all there and closed by the last one; a
    // download of it still under way holds it back.
    const VolumeCheck check = judge_volumes(download, items, extract::find_volume_set(download.dest));
    const auto* whole = std::get_if<check::Yes>(&check);
    if (!whole) return;
    std::vector<const model::Item*> taken;
    // The download passed in stands for its own id, so its state counts even if the list holds a
    // different copy. One volume that is not in the list or not complete ends the request; nothing
    // has been recorded in known_ by then.
    for (std::uint64_t id : whole->ids) {
        const model::Item* item = id == download.id ? &download : nullptr;
        for (const auto& candidate : items)
            if (!item && candidate.id == id) item = &candidate;
        if (!item || item->status != model::DownloadStatus::Complete) return;
        taken.push_back(item);
    }
    const fs::path archive = whole->archive;
    // The first volume's item gives the address and referer for the origin mark, whichever volume
    // finished last; when no item has that path, the download passed in gives them.
    auto first_at = std::ranges::find(taken, archive, &model::Item::dest);
    const model::Item& first = first_at == taken.end() ? download : **first_at;
    bool waiting = std::ranges::any_of(queue_, [&](const ExtractJob& j) { return j.archive == archive; });
    // A manual request may extract an archive once more: its entry goes, so the insert below
    // succeeds. While the archive is waiting or running the entry stays, the insert fails, and a
    // second request adds nothing.
    if (!waiting && manual && !(current_ && current_->job.archive == archive)) known_.erase(archive);
    if (!known_.insert(archive).second) return;

    ExtractJob job;
    job.ids = whole->ids;
    job.volumes = whole->files;
    job.archive = archive;
    auto saved = password_lines(settings.archive_passwords);
    bool has_package_password = download.package && package_password && !package_password->empty();
    // The package's password is tried first and the saved ones follow without a repeat of it:
    // package password b with a, b, c saved gives b, a, c. job.password stays unset, so the first
    // run goes without a password.
    if (has_package_password) {
        job.package_password = package_password;
        job.passwords.push_back(*package_password);
        job.password_known = std::ranges::find(saved, *package_password) != saved.end();
        job.reference_password = package_password;
    }
    for (auto& line : saved)
        if (!has_package_password || line != *package_password) job.passwords.push_back(std::move(line));
    job.source = first.url;
    job.referer = first.referer;
    job.mark_origin = settings.mark_downloads;
    job.delete_after = download.package ? download.package->delete_after : settings.extract_delete;
    job.in_place = settings.extract_in_place;
    job.manual = manual;
    job.subfolder =
        (settings.extract_subfolder == 1 || settings.extract_subfolder == 2) ? settings.extract_subfolder : 0;
    queue_.push_back(std::move(job));
}

// Leaves known_ alone: the archive must be in it already, or the same one could be queued a second
// time.
void ExtractionQueue::requeue_front(ExtractJob job) {
    queue_.push_front(std::move(job));
}

bool ExtractionQueue::requeue_answered(ExtractJob job) {
    // The archive left known_ when its job began to wait for a password, so it is entered again
    // here. False means it was queued in the meantime, and the answered job is not added.
    if (!known_.insert(job.archive).second) return false;
    requeue_front(std::move(job));
    return true;
}

ExtractTickResult ExtractionQueue::tick(const Wake& wake) {
    ExtractTickResult out;
    if (current_) {
        std::optional<ExtractJobResult> result;
        {
            std::lock_guard lock(current_->slot->mutex);
            // The swap empties the slot under the lock, so a result is handled once; while the
            // worker is still busy, `result` stays empty and current_ is left as it is.
            result.swap(current_->slot->result);
        }
        if (result && current_->dropped) {
            known_.erase(current_->job.archive);
            current_.reset();
        } else if (result) {
            ExtractJob job = std::move(current_->job);
            // Freed before the result is handled, so that a job put back at the front with its
            // next password starts in this same tick.
            current_.reset();
            out.list_changed = true;
            handle_result(std::move(job), std::move(*result), out);
        }
    }
    if (!current_) start_next(wake, out);
    return out;
}

void ExtractionQueue::handle_result(ExtractJob job, ExtractJobResult result, ExtractTickResult& out) {
    // A job must name at least one download: the log lines for the whole set go to the first.
    const std::uint64_t id = job.ids.front();
    auto say = [&](std::string text) { out.log.push_back({id, std::move(text)}); };
    if (result) {
        const ExtractOutcome& o = *result;
        // A password is kept only after it has opened its archive, and only when the job asks for
        // that; keep_passwords() puts it into the settings text later.
        if (job.keep_password && job.password) confirmed_.push_back(*job.password);
        // The plural forms are the catalogue's own row, looked up by the English pair.
        say(format_named(
            i18n::plural_text(o.files, "Extracted {n} file to {folder}", "Extracted {n} files to {folder}"),
            {{"folder", path_text(o.folder)}}));
        if (!o.skipped.empty()) {
            say(i18n::plural_text(
                o.skipped.size(),
                "{n} entry was left out (a link, a name leading outside the folder, or a file in its way)",
                "{n} entries were left out (links, names leading outside the folder, or files in their "
                "way)"));
            for (const auto& s : o.skipped)
                log::info(kTarget, "extract: left out " + s.name + ": " + s.reason);
        }
        if (o.numbered > 0)
            say(i18n::plural_text(o.numbered,
                                  "{n} file had the name of a file there already and was numbered",
                                  "{n} files had the name of a file there already and were numbered"));
        if (o.in_place)
            say(std::string(
                translate("HatchZip extracted it in place: the archive was removed as its files came out")));
        if (o.left_behind)
            say(format_named(translate("The entries left out are still in {folder}"),
                             {{"folder", path_text(*o.left_behind)}}));
        if (o.fate == ArchiveFate::Trashed) say(std::string(translate("The archive was moved to the Trash")));
        if (o.fate == ArchiveFate::NotTrashed)
            say(std::string(translate("The archive could not be moved to the Trash: it was kept")));
        return;
    }

    const ExtractError& error = result.error();
    const std::string name = name_of(job.archive);
    if (error.kind == ExtractErrorKind::NeedsPassword || error.kind == ExtractErrorKind::WrongPassword) {
        // Each failure takes one password off the front, so the tries end when the list is empty.
        // With b, a, c in it and no success, the runs use no password, then b, a and c, ahead of
        // the other queued jobs.
        if (!job.passwords.empty()) {
            const std::string next = job.passwords.front();
            bool is_reference = job.reference_password && *job.reference_password == next;
            if (!job.quiet && !is_reference)
                say(std::string(translate("Trying the saved archive passwords...")));
            job.passwords.erase(job.passwords.begin());
            job.password = next;
            // Notes that the password came from the list, so that the wait below does not present
            // it as a wrong answer. A package's password is not added to the saved ones when it
            // works.
            job.no_wrong_mark = true;
            job.keep_password = !is_reference;
            requeue_front(std::move(job));
            return;
        }
        known_.erase(job.archive);
        say(extract_failure_text(name, error));
        // One archive waits for a password at a time: while it does, a further one gets only its
        // log line, and can be queued again since it has left known_.
        if (!password_wait_) {
            PasswordWait wait;
            // The wrong password is copied out before the job is moved into the wait.
            if (error.kind == ExtractErrorKind::WrongPassword && !job.no_wrong_mark) {
                wait.wrong_mark = true;
                wait.wrong_password = job.password;
            }
            wait.job = std::move(job);
            password_wait_ = std::move(wait);
        }
        return;
    }
    known_.erase(job.archive);
    say(extract_failure_text(name, error));
    // A name noted earlier stays, unless this job has seven_zip_asked set.
    if (error.kind == ExtractErrorKind::NeedsSevenZip && (job.seven_zip_asked || !needs_seven_zip_))
        needs_seven_zip_ = name;
}

void ExtractionQueue::start_next(const Wake& wake, ExtractTickResult& out) {
    if (queue_.empty()) return;
    // The slot and the flag are held by shared pointers, so a worker that ends after the queue has
    // let go of the job can still store its result.
    Running running{std::move(queue_.front()), std::make_shared<Slot>(),
                    std::make_shared<std::atomic<bool>>(false)};
    queue_.pop_front();
    out.log.push_back({running.job.ids.front(), std::string(translate("Extracting the archive..."))});
    out.list_changed = true;
    auto started = start_(
        "extract", [runner = runner_, job = running.job, slot = running.slot, cancel = running.cancel, wake] {
            ExtractJobResult result = runner(job, *cancel);
            {
                std::lock_guard lock(slot->mutex);
                slot->result = std::move(result);
            }
            slot->filled.notify_all();
            if (wake) wake();
        });
    if (!started) {
        log_no_thread("extract", started.error());
        std::lock_guard lock(running.slot->mutex);
        // A failed start is stored as the job's result, so the next tick() reports it by the same
        // path as a failed extraction.
        running.slot->result = std::unexpected(ExtractError::from_io(no_thread_io_error(started.error())));
    }
    current_ = std::move(running);
}

bool ExtractionQueue::keep_passwords(std::string& archive_passwords) {
    bool changed = false;
    for (const auto& password : confirmed_) {
        // The setting holds one password to a line, so an empty one or one with a line break has
        // no place in it.
        if (password.empty() || password.find_first_of("\r\n") != std::string::npos) continue;
        auto lines = password_lines(archive_passwords);
        // The password moves to the front and its older entry goes: a, b, c with c confirmed
        // becomes c, a, b. Of two confirmed in one call, the later one ends up first.
        std::erase(lines, password);
        lines.insert(lines.begin(), password);
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) joined += '\n';
            joined += lines[i];
        }
        archive_passwords = std::move(joined);
        changed = true;
    }
    confirmed_.clear();
    return changed;
}

}  // namespace kzo::app
