/*
 * Starts a download of files picked from a remote ZIP and writes each fetched entry to disk.
 * start_zip_download builds the request from the item, its remembered start data and the settings,
 * hands the picks to the extract task with a sink, and stores a ZipRun in the job table. The sink
 * calls write_zip_entry, which checks the name and the way to it, writes into a staging folder and
 * leaves the final step to move_zip_entry_out. The task and the ZipRun share the running state,
 * the cancel token and the list of finished files, which is read under its mutex.
 */
#include "app/core/commands/zip_start.hpp"

#include "extract/single_entry.hpp"

#include <limits>
#include <optional>

#include "app/core/commands/command_context.hpp"
#include "app/core/commands/download_request.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/part/limiter.hpp"
#include "engine/task/network_options.hpp"
#include "extract/entry_names.hpp"
#include "extract/extract_context.hpp"
#include "extract/remote_zip_picks.hpp"
#include "extract/single_entry.hpp"
#include "extract/staging.hpp"

namespace kzo::app {

namespace {

constexpr std::size_t kMaxEntryDepth = 64;
constexpr std::uint64_t kEntrySlack = 1048576;

platform::IoError refused(const extract::ZipEntry& entry, std::string_view reason) {
    return extract::skipped_entry_error(entry.name, reason).io;
}

// The writer's answer is an I/O error: an I/O failure stays itself, any other is worded by its display.
platform::IoError as_io_error(const extract::ExtractError& error) {
    if (error.kind == extract::ExtractErrorKind::Io) return error.io;
    return platform::IoError::make(platform::IoErrorKind::Other, error.display());
}

}  // namespace

ZipRun::ZipRun(std::shared_ptr<engine::RunningDownload> running, platform::CancelToken cancel,
               std::shared_ptr<extract::ExtractedFiles> finished)
    : running_(std::move(running)), cancel_(std::move(cancel)), finished_(std::move(finished)) {}

// Only asks for the end; ended() turns true once the task's own state says so.
void ZipRun::stop() {
    cancel_.cancel();
}

bool ZipRun::ended() const {
    return engine::has_ended(snapshot().state);
}

engine::Snapshot ZipRun::snapshot() const {
    return engine::download_snapshot(*running_);
}

std::vector<extract::ExtractedFile> ZipRun::written() const {
    std::lock_guard lock(finished_->mutex);
    return finished_->files;
}

std::vector<TakenEntry> ZipRun::taken_entries() const {
    std::vector<TakenEntry> out;
    // The names and paths are moved out of the copy written() returned, so the shared list keeps
    // its own.
    for (extract::ExtractedFile& file : written())
        out.push_back(TakenEntry{std::move(file.name), std::move(file.path)});
    return out;
}

platform::IoResult<std::filesystem::path> write_zip_entry(const std::filesystem::path& folder,
                                                          const extract::ZipEntry& entry,
                                                          extract::ZipEntryReader& reader) {
    auto rel = extract::check_entry_name(entry.name, kMaxEntryDepth);
    if (!rel) return std::unexpected(refused(entry, rel.error()));
    // A path that ends in a slash has an empty filename in std::filesystem, which leaves no file
    // to write.
    if (rel->filename().empty()) return std::unexpected(refused(entry, extract::kEmptyName));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(platform::IoError::from_errno(ec.value()));
    // For docs/a.txt the target is folder/docs; for a.txt it is the folder itself, and the checks
    // below are skipped.
    const std::filesystem::path target = rel->has_parent_path() ? folder / rel->parent_path() : folder;
    if (target != folder) {
        // Both checks come before create_directories, which follows links and could otherwise make
        // folders outside the destination.
        if (extract::passes_through_link(folder, target))
            return std::unexpected(refused(entry, extract::kThroughLink));
        if (extract::file_in_the_way(folder, target))
            return std::unexpected(refused(entry, extract::kFileInTheWay));
        std::filesystem::create_directories(target, ec);
        if (ec) return std::unexpected(platform::IoError::from_errno(ec.value()));
    }
    // Staging sits inside the target, so the move out of it ends in the entry's own directory.
    auto staging = extract::make_staging_folder(target);
    if (!staging)
        return std::unexpected(
            platform::IoError::make(platform::IoErrorKind::Other, staging.error().display()));

    extract::ExtractContext context;
    context.root = staging->path();
    context.max_depth = kMaxEntryDepth;
    context.max_entries = 1;
    // The limit is the size the entry states plus 1048576 bytes, so 5000000 gives 6048576.
    // Comparing against the maximum minus the slack finds a sum that would wrap around, and the
    // limit then stays at the maximum.
    context.max_bytes = entry.size > std::numeric_limits<std::uint64_t>::max() - kEntrySlack
                            ? std::numeric_limits<std::uint64_t>::max()
                            : entry.size + kEntrySlack;
    const extract::EntryReader read = [&reader](char* buffer, std::size_t n) {
        return reader.read(buffer, n);
    };
    const std::string file_name = rel->filename().string();
    auto written = extract::safe_target_path(context, file_name, false, entry.size, read);
    // On a failure the staging folder goes with `staging`.
    if (!written) return std::unexpected(as_io_error(written.error()));
    // A skipped entry comes back as a success with its reason in the context, so this has to be
    // asked before the move, which could only say that no file was written.
    if (!context.skipped.empty()) return std::unexpected(refused(entry, context.skipped.front().reason));
    return move_zip_entry_out(std::move(*staging), file_name, entry.name);
}

platform::IoResult<std::filesystem::path> move_zip_entry_out(extract::StagingFolder staging,
                                                             const std::string& file_name,
                                                             std::string_view entry_name) {
    // Filled by the callback during the move; if it is still empty after a successful move,
    // staging held no file, which moved_file_or_missing turns into an error naming the entry.
    std::optional<std::filesystem::path> landed;
    auto moved = extract::move_out_of_staging(
        std::move(staging), file_name, 2,
        [&landed](const std::filesystem::path& p) { extract::remember_moved_file(landed, p); });
    if (!moved) return std::unexpected(as_io_error(moved.error()));
    auto saved = extract::moved_file_or_missing(landed, entry_name);
    if (!saved) return std::unexpected(as_io_error(saved.error()));
    return *saved;
}

void start_zip_download(const Starter& parts, std::uint64_t id, bool show) {
    const Store& store = parts.store;
    const model::Settings& settings = parts.settings.now();
    const model::Item* item = store.list.find_item(id);
    if (!item || !item->zip || !parts.reach.runtime) return;
    const ItemMemory memory =
        store.commands.starting.memory.contains(id) ? store.commands.starting.memory.at(id) : ItemMemory{};
    auto address = net::Url::parse(item->url);
    if (!address) {
        store.list.set_status(item->id, model::DownloadStatus::Error, not_an_address_text(item->url));
        return;
    }
    RequestContext context{settings, parts.reach.network.snapshot(), parts.reach.limiter, {}, store.clock};
    context.proxy_scripts = parts.reach.network.scripts();
    const ipc::IpcRequest request = memory.request.value_or(ipc::IpcRequest{});
    DownloadRequest built = build_download_request(context, *address, memory.login, item->direct, request);
    built.options.connection.outside_only = item->outside_only;
    // An item's own limit turns limiting on even when the general one is off, and is in bytes per
    // second already. The general one is in units of 1024 bytes with a floor of 1: 0 gives 1024
    // and 500 gives 512000.
    built.options.speed_limit.on = settings.speed_limit_on || item->own_limit.has_value();
    built.options.speed_limit.bytes_per_sec =
        item->own_limit ? *item->own_limit : std::max<std::uint64_t>(settings.speed_limit_kb, 1) * 1024;

    auto running = std::make_shared<engine::RunningDownload>();
    platform::CancelToken cancel;
    auto finished = std::make_shared<extract::ExtractedFiles>();
    const std::filesystem::path folder = item->dest;

    extract::ZipPickInputs inputs;
    inputs.runtime = parts.reach.runtime.get();
    // The rate has to be read here, before the next statement moves the options away.
    inputs.limiter = std::make_shared<engine::SpeedLimiter>(built.options.speed_limit.rate(), store.clock);
    inputs.options = std::make_shared<const engine::DownloadOptions>(std::move(built.options));
    inputs.known_size = item->zip->archive_size;
    inputs.picks = item->zip->files;
    inputs.done = item->zip->done;
    inputs.headers = std::move(built.headers);
    inputs.address = *address;
    inputs.running = running;
    inputs.cancel = cancel;
    inputs.finished = finished;
    inputs.path = folder;
    // The folder is captured by value because the task calls the sink, which must not rely on the
    // item or on this function's locals.
    inputs.sink = [folder](const extract::ZipEntry& entry, extract::ZipEntryReader& reader) {
        return write_zip_entry(folder, entry, reader);
    };
    extract::spawn_zip_picks(*parts.reach.runtime, std::move(inputs));

    store.list.edit(item->id, [&](model::Item& logged) {
        add_log_line(logged, started_line(item->downloaded > 0), *store.clock);
    });
    // An earlier run under the same id is replaced here.
    store.jobs.tasks[id] =
        RunningTask{std::nullopt, std::make_shared<ZipRun>(running, cancel, finished), nullptr};
    store.list.set_status(item->id, model::DownloadStatus::Downloading, "started (files of a ZIP)");
    if (show) open_progress_window(store.commands, settings, id);
}

}  // namespace kzo::app
