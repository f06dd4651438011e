// The transfer task's steps: upload, the wait at the service, the files one by one, the removal.

#include <system_error>

#include "debrid/lib/unlock.hpp"
#include "debrid/torrents/transfer.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/paths/path_tables.hpp"
#include "engine/task/download.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/files/io_error_from_code.hpp"
#include "platform/runtime/overloaded.hpp"
#include "platform/text/text.hpp"

namespace kzo::debrid {

namespace fs = std::filesystem;

namespace {

using Kind = engine::ServiceFaultKind;
// For the steps that can only fail with the service's error. Their callers wrap that error into
// the wider `Run` failure, whose variant has a place for it.
template <class T>
using Result = std::expected<T, DebridError>;
// For the steps that also touch the disk or the engine, so a failed folder or download can end
// them as well.
template <class T>
using Run = std::expected<T, TransferFailure>;

// What `prepare` settles once the service has listed the files. `fetch_file` and its helpers only
// read it, and it lives in the frame of `run_debrid_torrent`, which awaits each fetch, so passing
// it by reference holds.
struct Plan {
    std::string torrent_name;
    // True when files were chosen or more than one is listed. A rename then names the folder and
    // files keep their listed subfolders; otherwise the rename names the single file.
    bool folder_mode = false;
    fs::path folder;
    std::vector<FileLink> files;
    // Null for Premiumize and TorBox; for the other services it resolves links through the
    // account.
    std::shared_ptr<engine::LinkUnlocker> unlocker;
};

// The line for the log while the service works; the state shows the service's progress.
std::optional<std::string> waiting_line(const std::string& service, TransferState& state,
                                        const TransferStatus& status, std::size_t& empty_ready) {
    // Only a waiting answer touches the shown progress. A missing fraction is stored as 0, and the
    // phase tells that apart from a real 0.
    if (const auto* waiting = std::get_if<TransferWaiting>(&status)) {
        std::lock_guard lock(state.mutex);
        state.service_status.phase =
            waiting->progress ? ServicePhase::WithProgress : ServicePhase::WithoutProgress;
        state.service_status.fraction = waiting->progress.value_or(0.0f);
        return torrent_wait_line(service, *waiting);
    }
    // Counts ready answers without files over the whole wait; a waiting answer in between does not
    // reset it. Answers one to five each give a line with their number, and the sixth finds the
    // counter at 5 and gives none, which `wait_ready` turns into NoFilesListed.
    if (empty_ready >= kEmptyReadyLimit) return std::nullopt;
    ++empty_ready;
    return i18n::format_named(
        i18n::translate("{service} says the torrent is ready but lists no files yet ({count} of 5)"),
        {{"service", service}, {"count", std::to_string(empty_ready)}});
}

// Polls until the service lists files, reports a failure, stays empty too often or the token is
// cancelled. There is no limit on the total time, so a torrent the service keeps waiting on is
// asked about until the stop.
asio::awaitable<Result<TransferReady>> wait_ready(std::shared_ptr<ServiceAccount> account,
                                                  const TransferJob& job, std::string transfer,
                                                  TransferState& state, platform::CancelToken cancel) {
    const std::string service = std::string(display_name(account->service));
    std::size_t empty_ready = 0;
    // The line logged last. Polls that give the same text add nothing to the log, while the lines
    // for an empty list differ by their count and are each logged.
    std::string last;
    for (;;) {
        auto asking = transfer_status(account, transfer, job.files, cancel);
        auto status = co_await std::move(asking);
        if (!status) co_return std::unexpected(std::move(status.error()));
        if (auto* failed = std::get_if<TransferFailed>(&*status))
            co_return std::unexpected(DebridError::service(std::move(failed->fault)));
        // A ready answer with no files falls through on purpose: it is handled below as one more
        // reason to wait.
        if (auto* ready = std::get_if<TransferReady>(&*status); ready && !ready->files.empty())
            co_return std::move(*ready);
        auto line = waiting_line(service, state, *status, empty_ready);
        if (!line) co_return std::unexpected(reason_error(ServiceReason::NoFilesListed));
        if (*line != last) {
            log_transfer_line(state, *line);
            last = std::move(*line);
        }
        // The wait takes the token too, so a stop need not sit out the whole poll interval; a
        // false result is reported as cancelled.
        auto sleeping = account->client->sleeper()(job.poll_every, cancel);
        if (!co_await std::move(sleeping)) co_return std::unexpected(cancelled_error());
    }
}

// Picks what to download from the listing and logs the choice. With no choice in the job,
// everything listed is taken.
Result<std::vector<FileLink>> choose_files(const TransferJob& job, const ServiceAccount& account,
                                           const TransferReady& ready, TransferState& state) {
    const std::string service = std::string(display_name(account.service));
    const std::string listed = std::to_string(ready.files.size());
    if (!job.files) {
        log_transfer_line(state,
                          i18n::format_named(
                              i18n::translate("{service} has the torrent: {count} file(s), downloading them"),
                              {{"service", service}, {"count", listed}}));
        return ready.files;
    }
    // The choice already went to the service with each `transfer_status` call, so for this service
    // the listing is taken as the chosen files and is not matched against the paths again.
    if (account.service == ServiceKind::RealDebrid) {
        log_transfer_line(
            state,
            i18n::format_named(
                i18n::translate("{service} has the {count} file(s) chosen in Add torrent, downloading them"),
                {{"service", service}, {"count", listed}}));
        return ready.files;
    }
    // A chosen path that matches nothing fails the transfer here, before a folder is made or a
    // file is fetched.
    auto kept = keep_chosen_files(ready.files, ready.name, *job.files);
    if (!kept) return std::unexpected(std::move(kept.error()));
    log_transfer_line(
        state,
        i18n::format_named(
            i18n::translate(
                "{service} has the torrent: {count} file(s), downloading the {kept} chosen in Add torrent"),
            {{"service", service}, {"count", listed}, {"kept", std::to_string(kept->size())}}));
    return kept;
}

// A folder that is missing or can't be read counts as having no entries, because the error code
// overloads report that without throwing.
bool has_entries(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    return !ec && it != fs::directory_iterator();
}

// Turns the service's listing into a plan and makes the destination folder. It runs once, between
// the wait and the first file, and a failure here means nothing was downloaded in this run.
Run<Plan> prepare(const TransferJob& job, std::shared_ptr<ServiceAccount> account, TransferReady ready,
                  TransferState& state) {
    const std::string service = std::string(display_name(account->service));
    if (ready.incomplete)
        log_transfer_line(
            state,
            i18n::format_named(i18n::translate("{service} has more than {limit} folders in the torrent: "
                                               "downloading the {count} file(s) in the first {limit}; the "
                                               "rest stay in your {service} cloud"),
                               {{"service", service},
                                {"limit", std::to_string(kMaxFolderListings)},
                                {"count", std::to_string(ready.files.size())}}));
    {
        // The service's part is over, so its progress must no longer be shown while the files
        // download. The lock is scoped because `choose_files` logs to the same state next.
        std::lock_guard lock(state.mutex);
        state.service_status.phase = ServicePhase::None;
    }
    Plan plan;
    plan.torrent_name = ready.name;
    plan.folder_mode = job.files.has_value() || ready.files.size() > 1;
    auto files = choose_files(job, *account, ready, state);
    if (!files) return std::unexpected(std::move(files.error()));
    plan.files = std::move(*files);
    // Sums the kept files, not the whole listing. A file of unknown size adds 0: sizes 700, 0 and
    // 300 give 1000, and if all are 0 the state's size stays empty instead of showing a total of
    // zero.
    std::uint64_t total = 0;
    for (const FileLink& file : plan.files) total += file.size;
    if (account->service != ServiceKind::Premiumize && account->service != ServiceKind::TorBox)
        plan.unlocker = std::make_shared<AccountUnlocker>(account);
    plan.folder = job.folder;
    if (plan.folder_mode) {
        // The folder's name comes from the rename, then the torrent's name, then the fixed
        // "torrent". Each of the first two is passed over when no safe path can be made of it.
        std::optional<fs::path> name = job.renamed ? safe_relative_path(*job.renamed) : std::nullopt;
        if (!name) name = safe_relative_path(ready.name);
        plan.folder /= name.value_or(fs::path("torrent"));
    }
    // Looked up before any file is written, so entries found here are not from this run. A job
    // that brings a transfer id skips the check, since its folder may hold files of its own
    // earlier run.
    const bool preexisting = plan.folder_mode && !job.transfer && has_entries(plan.folder);
    {
        std::lock_guard lock(state.mutex);
        state.size = total > 0 ? std::optional<std::uint64_t>(total) : std::nullopt;
        if (preexisting) state.preexisting_folder = true;
    }
    std::error_code ec;
    // A folder that already exists is no error here, so a repeated run passes.
    fs::create_directories(plan.folder, ec);
    if (ec) return std::unexpected(platform::io_error_from(ec));
    return plan;
}

// The file's place in the destination folder; empty for a blank name (the engine names it).
Run<fs::path> destination_of(const TransferJob& job, const Plan& plan, const FileLink& file) {
    // Stays empty while no usable name is found. In folder mode the rename is not tried, as it was
    // already used for the folder.
    std::optional<fs::path> relative;
    if (plan.folder_mode) {
        relative = safe_relative_path(file_path_in_transfer(file.name, true, plan.torrent_name));
    } else {
        if (job.renamed) relative = safe_relative_path(*job.renamed);
        if (!relative)
            relative = safe_relative_path(file_path_in_transfer(file.name, false, plan.torrent_name));
    }
    // No safe path has two meanings. A blank name gives an empty path, which `start_file` turns
    // into a download into the folder; a name with text, such as "..", fails as UnsafeName with
    // the name in the fault.
    if (!relative) {
        if (platform::trim_unicode_space(file.name).empty()) return fs::path();
        return std::unexpected(fault_error(Kind::UnsafeName, file.name));
    }
    // A listed name may hold subfolders, as in "disc1/track.flac", so the parent is created for
    // each file and not just the plan's folder.
    fs::path dest = plan.folder / *relative;
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) return std::unexpected(platform::io_error_from(ec));
    return dest;
}

// Used both for fetched files and for those found complete, so the byte count covers both. A
// single file becomes the result itself; in folder mode `run_debrid_torrent` sets the folder at
// the end.
void record_done(TransferState& state, const Plan& plan, const fs::path& path, std::uint64_t bytes) {
    std::lock_guard lock(state.mutex);
    state.done_bytes += bytes;
    state.finished.push_back(path);
    if (!plan.folder_mode) state.result_path = path;
}

// Goes on from the resume file beside the destination when there is one, otherwise starts afresh.
// With an empty destination there is no name to look for, so that case always starts a new
// download into the folder.
engine::DownloadHandle start_file(platform::Runtime& runtime, const TransferJob& job, const Plan& plan,
                                  const net::Url& link, const fs::path& dest) {
    engine::DownloadOptions options = job.download_options;
    options.unlocker = plan.unlocker;
    if (!dest.empty()) {
        const fs::path side = engine::resume_file_path(dest);
        std::error_code ec;
        if (fs::exists(side, ec)) {
            // The options are not moved here: when the resume can't be started, the new download
            // below still needs them.
            auto resumed = engine::spawn_resume(runtime, side, {}, options);
            if (resumed) return std::move(*resumed);
        }
    }
    engine::Target target;
    target.url = link;
    target.kind = dest.empty() ? engine::DestKind::Folder : engine::DestKind::File;
    target.dest = dest.empty() ? plan.folder : dest;
    return engine::spawn_download(runtime, std::move(target), std::move(options));
}

// A refusal of the service's is its fault; any other failure stays the engine's.
TransferFailure download_failure(engine::DownloadFailure error) {
    // Turning it into the service's error lets `record_failure` fill the state's `fault` as well
    // as its `error`, the same as for a refusal during the upload or the wait.
    if (const auto* refused = error.get<engine::fail::Refused>();
        refused && refused->error.kind == engine::SiteErrorKind::Service)
        return DebridError::service(refused->error.fault);
    return error;
}

// A file left complete by an earlier run counts only with a known size that it has; with an unknown size
// the download goes to a free name beside it, so a file of the user's is never taken or overwritten.
bool already_complete(const engine::PathTables& paths, fs::path& dest, const FileLink& file) {
    // A resume file beside the destination means the file is unfinished, whatever its length.
    // `dest` may be changed through the reference, so the caller must go on with the path as it
    // stands after the call.
    std::error_code ec;
    if (dest.empty() || !fs::is_regular_file(dest, ec) || fs::exists(engine::resume_file_path(dest), ec))
        return false;
    // The error code is tested before the length, because a failed `file_size` returns the largest
    // value of its type. A listed size of 1000 with 1000 bytes on disk counts as complete.
    const std::uint64_t length = fs::file_size(dest, ec);
    if (!ec && file.size > 0 && length == file.size) return true;
    if (file.size == 0) dest = engine::unique_path_in(paths, dest.parent_path(), dest.filename().string());
    return false;
}

// Takes one file from its link to its record in the state. The link is checked before any folder
// is made, and the references must outlive the wait, which holds because the caller awaits this in
// the same loop step.
asio::awaitable<Run<void>> fetch_file(platform::Runtime& runtime, const TransferJob& job, const Plan& plan,
                                      const FileLink& file, std::shared_ptr<TransferState> state,
                                      platform::CancelToken cancel) {
    auto link = service_address(file.link);
    if (!link) co_return std::unexpected(reason_error(ServiceReason::BadLink));
    auto placed = destination_of(job, plan, file);
    if (!placed) co_return std::unexpected(std::move(placed.error()));
    fs::path dest = std::move(*placed);
    // Stands in when the job brings no path tables. It is declared before the reference that may
    // bind to it and lives as long as the coroutine.
    const engine::PathTables own_paths;
    const engine::PathTables& paths = job.download_options.paths ? *job.download_options.paths : own_paths;
    if (already_complete(paths, dest, file)) {
        record_done(*state, plan, dest, file.size);
        co_return Run<void>{};
    }
    engine::DownloadHandle handle = start_file(runtime, job, plan, *link, dest);
    {
        // Publishing the handle and reading the limit under one lock leaves no gap:
        // `set_transfer_speed_limit` either finds this download in `current` or has already stored
        // the limit that is read here.
        std::lock_guard lock(state->mutex);
        state->current = handle;
        // A limit changed since the start holds for this file too.
        if (state->file_limit) engine::set_download_speed_limit(handle, state->file_limit->rate());
    }
    // The stop cancels the token first, then the download in `current`: one of the two sees the other.
    if (cancel.is_cancelled()) handle.cancel.cancel();
    auto waiting = engine::wait_download(handle);
    engine::DownloadResult result = co_await std::move(waiting);
    {
        // The snapshot is taken before the lock, so the engine isn't asked while the state is
        // locked. The copied log lines get the time of this copy, after the download has ended,
        // and are added for failed downloads too.
        const engine::Snapshot last = engine::download_snapshot(handle);
        std::lock_guard lock(state->mutex);
        state->current.reset();
        for (const net::LogLine& line : last.log)
            state->log.push_back(TransferLogLine{std::chrono::system_clock::now(), line.text});
    }
    // Tested before the result, so a stop wins even over a file that has just finished: it is not
    // recorded as done in this run.
    if (cancel.is_cancelled()) co_return std::unexpected(cancelled_error());
    if (!result) co_return std::unexpected(download_failure(std::move(result.error())));
    record_done(*state, plan, result->path, result->size);
    co_return Run<void>{};
}

// Returns the id already in the state, or uploads and stores the new one there. The stored id is
// what keeps a continued transfer from being uploaded a second time.
asio::awaitable<Result<std::string>> transfer_id(const TransferJob& job,
                                                 std::shared_ptr<ServiceAccount> account,
                                                 TransferState& state, platform::CancelToken cancel) {
    {
        // The lock ends with this block, as it must not be held across the upload's `co_await`.
        std::lock_guard lock(state.mutex);
        if (state.transfer) co_return *state.transfer;
    }
    auto uploading = job.torrent ? upload_torrent_file(account, *job.torrent, cancel)
                                 : upload_magnet(account, job.url.serialize(), cancel);
    auto id = co_await std::move(uploading);
    if (!id) co_return std::unexpected(std::move(id.error()));
    log_transfer_line(state, i18n::format_named(i18n::translate("Sent to {service}"),
                                                {{"service", std::string(display_name(account->service))}}));
    std::lock_guard lock(state.mutex);
    // The state gets a copy first, since the next line moves the string out.
    state.transfer = *id;
    co_return std::move(*id);
}

// The failure as the state keeps it, under its lock: each kind a value, worded where it is shown or logged.
void record_failure(TransferState& state, TransferFailure failure) {
    // The caller must hold the state's lock. A service fault fills both `fault` and `error`, an
    // engine failure only `error`, and a folder failure only `folder_failure`, which
    // `transfer_error` puts into words.
    state.state = engine::RunState::Failed;
    std::visit(platform::Overloaded{
                   [&](DebridError& service) {
                       state.fault = to_service_fault(service);
                       state.error = engine::service_fault_error(*state.fault);
                   },
                   [&](engine::DownloadFailure& download) { state.error = std::move(download); },
                   [&](platform::IoError& folder) { state.folder_failure = std::move(folder); },
               },
               failure);
}

}  // namespace

void stop_transfer(TransferState& state, platform::CancelToken& cancel) {
    // The order matters. If `current` were looked at first, it could still be empty, then
    // `fetch_file` could publish its download and find the token not yet cancelled, and that file
    // would run to its end after the stop.
    cancel.cancel();
    std::lock_guard lock(state.mutex);
    if (state.current) state.current->cancel.cancel();
}

void set_transfer_speed_limit(TransferState& state, engine::SpeedLimit limit) {
    std::lock_guard lock(state.mutex);
    state.file_limit = limit;
    if (state.current) engine::set_download_speed_limit(*state.current, limit.rate());
}

// Runs the steps in order, and the first failure ends the transfer. The removal is reached only
// after every planned file succeeded, so a failed or stopped run leaves the transfer on the
// service's list and its id in the state.
asio::awaitable<std::expected<void, TransferFailure>> run_debrid_torrent(
    platform::Runtime& runtime, const TransferJob& job, std::shared_ptr<TransferState> state,
    platform::CancelToken cancel, std::shared_ptr<ServiceAccount> account) {
    // An empty choice would fetch nothing and report the torrent finished.
    if (job.files && job.files->empty())
        co_return std::unexpected(reason_error(ServiceReason::NothingChosen));
    auto identifying = transfer_id(job, account, *state, cancel);
    auto id = co_await std::move(identifying);
    if (!id) co_return std::unexpected(std::move(id.error()));
    auto waiting = wait_ready(account, job, *id, *state, cancel);
    auto ready = co_await std::move(waiting);
    if (!ready) co_return std::unexpected(std::move(ready.error()));
    auto plan = prepare(job, account, std::move(*ready), *state);
    if (!plan) co_return std::unexpected(std::move(plan.error()));
    // Each fetch is awaited before the next begins, so one handle in `current` is enough for the
    // stop and the speed limit. Files recorded before a failure stay in `finished`.
    for (const FileLink& file : plan->files) {
        auto fetching = fetch_file(runtime, job, *plan, file, state, cancel);
        auto fetched = co_await std::move(fetching);
        if (!fetched) co_return std::unexpected(std::move(fetched.error()));
    }
    const std::string service = std::string(display_name(account->service));
    auto removing = remove_transfer(account, *id, cancel);
    auto refused = co_await std::move(removing);
    // The files are already on disk, so a refused removal is only logged and the transfer still
    // succeeds.
    if (refused)
        log_transfer_line(
            *state,
            i18n::format_named(
                i18n::translate("Not removed from {service}'s list: {text}"),
                {{"service", service},
                 {"text", engine::run_error_text(engine::service_fault_error(to_service_fault(*refused)))}}));
    else
        log_transfer_line(*state, i18n::format_named(i18n::translate("Removed from {service}'s list"),
                                                     {{"service", service}}));
    std::lock_guard lock(state->mutex);
    // A single file keeps the path `record_done` stored; the folder is the fallback when none was
    // stored.
    if (plan->folder_mode || !state->result_path) state->result_path = plan->folder;
    co_return std::expected<void, TransferFailure>{};
}

// The folder failure is looked at first because `record_failure` leaves `error` unset for it.
std::optional<engine::RunError> transfer_error(const TransferState& state) {
    if (state.folder_failure) return engine::RunError::Words{state.folder_failure->text};
    return state.error;
}

// Takes the job by value, so it lives in this coroutine's frame while `run_debrid_torrent` uses it
// by reference. The runtime is a reference and must outlive the task.
asio::awaitable<void> debrid_torrent_task(platform::Runtime& runtime, TransferJob job,
                                          std::shared_ptr<TransferState> state, platform::CancelToken cancel,
                                          std::shared_ptr<ServiceAccount> account) {
    // Holds the answer for a missing account from the start; it is replaced only when the transfer
    // really runs.
    std::expected<void, TransferFailure> outcome = std::unexpected(fault_error(Kind::SignIn));
    if (account) {
        auto running = run_debrid_torrent(runtime, job, state, cancel, std::move(account));
        outcome = co_await std::move(running);
    }
    std::lock_guard lock(state->mutex);
    state->current.reset();
    // Success is tested before the token, so a stop that arrives too late to fail anything still
    // ends as Complete. With a failure, a cancelled token means Stopped and no error is recorded.
    if (outcome) {
        state->state = engine::RunState::Complete;
    } else if (cancel.is_cancelled()) {
        state->state = engine::RunState::Stopped;
    } else {
        record_failure(*state, std::move(outcome.error()));
    }
}

}  // namespace kzo::debrid
