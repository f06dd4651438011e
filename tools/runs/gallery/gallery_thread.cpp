// The start of a gallery run and its thread: listing, own engine, gallery-dl's download, the end.

#include <sys/stat.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>

#include "engine/net/http/header_fields.hpp"
#include "engine/request/send_request.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "platform/files/io_error_from_code.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/pieces/piece_download.hpp"
#include "tools/runs/gallery/gallery_run.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Both gallery-dl runs are started with this limit; read_lines drops the lines that come back cut
// because of it.
constexpr std::size_t kGalleryLineLimit = 65536;

// All that the run's thread owns, moved into it in one go. gallery_thread empties it again before
// it reports the end, so whatever is added here is let go of by then too.
struct RunInputs {
    std::optional<GalleryEngine> engine;
    HelperUse marks;
    std::string user_agent;
    Installed program;
    std::string address;
    engine::NetworkOptions network;
    std::shared_ptr<HelperRelay> relay;
    fs::path destination;
    std::vector<std::string> listing_args;
    std::vector<std::string> download_args;
    // Made by the same call as the request arguments in both argument lists, so it is kept until
    // the last gallery-dl run is over.
    std::optional<CookieFile> cookie_file;
    std::shared_ptr<GalleryShared> shared;
    DownloadedMarker marker;
};

// The outcome in the record is itself the stop flag. This takes the state's lock, which isn't
// recursive, so never call it from inside an update() callback; test `files.progress.outcome`
// there instead.
bool stopped(GalleryShared& shared) {
    return shared.state.update(
        [](GalleryFiles& files) { return std::holds_alternative<RunStopped>(files.progress.outcome); });
}

std::string strip_line_ends(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

// Every whole line of the helper's output (a line longer than the limit is read past), decoded.
template <class F>
void read_lines(HelperChild& child, F&& each) {
    // A piece with `cut` set is followed by more of the same line. A line that comes as cut, cut,
    // whole sets `skipping` to true, true and false, and all three pieces are dropped, so the tail
    // of an overlong line is never taken for a line of its own.
    bool skipping = false;
    while (auto piece = child.next_line()) {
        if (skipping || piece->cut) {
            skipping = piece->cut;
            continue;
        }
        each(strip_line_ends(platform::lossy_utf8(piece->text)));
    }
    if (child.gave_up()) log_helper_line("gallery-dl");
}

// Takes the process out of the slot; none when a stop took it first.
std::shared_ptr<HelperChild> take_helper(GalleryShared& shared) {
    std::lock_guard lock(shared.helper_mutex);
    return std::exchange(shared.helper, nullptr);
}

engine::RunError failure_of(HelperChild& child) {
    return proc_error_message(error_line_text(child));
}

// The listing run: the files gallery-dl would save. None when a stop came first.
std::optional<std::vector<GalleryEntry>> list_files(RunInputs& in) {
    GalleryShared& shared = *in.shared;
    std::shared_ptr<HelperChild> child;
    {
        // The stop test, the start and the filling of the slot are one step under this lock:
        // whoever takes it finds either no process or one that is in the slot. The order is
        // helper_mutex first, then the state's lock, here and in download_run; the other way round
        // could deadlock.
        std::lock_guard lock(shared.helper_mutex);
        if (stopped(shared)) return std::nullopt;
        auto command = gallery_base_args(in.program, in.listing_args, in.address, in.network, in.relay.get());
        std::expected<HelperChild, ProcError> started =
            command ? spawn_helper(*command, "gallery-dl", HelperOptions{kGalleryLineLimit})
                    : std::unexpected(command.error());
        // A listing that can't start doesn't end the run. The empty list makes run_phases pass
        // over the own engine and go on to gallery-dl's download.
        if (!started) {
            add_run_log_line(
                shared.state,
                i18n::format_named(i18n::translate("gallery-dl couldn't list the files: {error}"),
                                   {{"error", engine::run_error_text(proc_error_message(started.error()))}}));
            return std::vector<GalleryEntry>{};
        }
        child = std::make_shared<HelperChild>(std::move(*started));
        shared.helper = child;
    }
    std::vector<GalleryEntry> entries;
    read_lines(*child, [&](const std::string& line) {
        if (auto entry = gallery_listing_line(line, in.destination)) entries.push_back(std::move(*entry));
    });
    // An empty slot means a stop took the process while it was listing, so the list may be
    // incomplete and is thrown away.
    if (!take_helper(shared)) return std::nullopt;
    (void)child->wait();
    // Read before the child is released, since the reason comes from it.
    const engine::RunError failure = failure_of(*child);
    child.reset();
    // A path whose status can't be read counts as missing. With 10 files listed and 4 of them on
    // disk, 6 are returned and the log says 4 were already there.
    std::vector<GalleryEntry> missing;
    for (GalleryEntry& entry : entries) {
        std::error_code ec;
        const fs::file_status status = fs::status(entry.path, ec);
        if (ec || !fs::exists(status)) missing.push_back(entry);
    }
    add_run_log_line(
        shared.state,
        i18n::format_named(
            i18n::plural_text(entries.size(), "gallery-dl listed {n} file ({already} already there)",
                              "gallery-dl listed {n} files ({already} already there)"),
            {{"already", std::to_string(entries.size() - missing.size())}}));
    if (entries.empty())
        add_run_log_line(shared.state,
                         i18n::format_named(i18n::translate("gallery-dl listed no files: {reason}"),
                                            {{"reason", engine::run_error_text(failure)}}));
    return missing;
}

// Shared between fetch_own, which polls the flag, and the completion callback, which sets it. The
// callback holds its own reference, so the flag outlives fetch_own if that leaves early because
// the runtime stopped.
struct PiecesTask {
    std::atomic<bool> finished{false};
};

// `request` is taken by value so that it lives in the coroutine's frame for the whole transfer.
// The result is dropped: fetch_own looks at the disk to see what was saved.
asio::awaitable<void> run_pieces_task(platform::Runtime& runtime, PiecesRequest request) {
    (void)co_await download_pieces(runtime, std::move(request));
}

PiecesRequest pieces_request(const RunInputs& in, const std::vector<GalleryEntry>& entries,
                             const platform::CancelToken& token, std::shared_ptr<PiecesState> progress) {
    PiecesRequest request;
    // `in.engine` isn't tested here: run_phases calls fetch_own only when it is set.
    request.options = in.engine->options;
    // A text that can't stand as a header value is left out, and the request goes on without that
    // header.
    if (net::valid_header_value(in.user_agent)) request.headers.emplace_back("User-Agent", in.user_agent);
    if (net::valid_header_value(in.address)) request.headers.emplace_back("Referer", in.address);
    request.origin = in.address;
    target::Files files;
    for (const GalleryEntry& entry : entries) {
        // Pieces and target files are filled in step, so the address and the path of one entry
        // have the same index in both lists. Keep the two pushes together.
        request.pieces.push_back(Piece{std::nullopt, entry.address, std::nullopt, 0});
        files.files.push_back(entry.path);
        std::error_code ec;
        // The error isn't looked at: a folder that can't be made doesn't keep the other files out
        // of the request.
        fs::create_directories(entry.path.parent_path(), ec);
    }
    request.target = std::move(files);
    request.limiter = in.shared->control->limiter;
    request.cancel = token;
    // A gallery's files are listed once: nothing renews them.
    request.state = std::move(progress);
    return request;
}

// Moves the download's new log lines, speed, bytes and connections into the record.
void publish_pieces(GalleryFiles& files, const PiecesState& progress, std::size_t& taken) {
    // `taken` is how many of the download's lines the record already has, and the caller keeps it
    // between calls. With `taken` at 3 and 5 lines written so far, the last two are added and it
    // becomes 5, so no line is logged twice. Call this with the state's lock held.
    const auto now = std::chrono::system_clock::now();
    for (std::string& line : piece_log_from(progress, taken)) {
        files.progress.log.push_back(RunLogLine{now, std::move(line)});
        ++taken;
    }
    std::vector<engine::ConnectionRow> rows = connection_rows_copy(progress);
    std::uint64_t speed = 0;
    for (const engine::ConnectionRow& row : rows) speed += row.speed;
    files.progress.speed = static_cast<double>(speed);
    // The counter is a running total, so it replaces the old figure instead of being added to it.
    files.progress.bytes_done = progress.received_bytes.load();
    StreamProgress transfer;
    transfer.connections = std::move(rows);
    files.progress.transfer = std::move(transfer);
}

// The own engine fetches the files not on disk yet over the program's connections.
void fetch_own(RunInputs& in, const std::vector<GalleryEntry>& entries) {
    GalleryShared& shared = *in.shared;
    StreamControl& control = *shared.control;
    platform::CancelToken token;
    // Handed to the control before the transfer is spawned, so there is no moment at which it runs
    // without a token to cancel it by.
    set_pieces_cancel(control, token);
    control.transferring = true;
    auto progress = std::make_shared<PiecesState>();
    auto task = std::make_shared<PiecesTask>();
    platform::Runtime& runtime = *in.engine->runtime;
    runtime.spawn(run_pieces_task(runtime, pieces_request(in, entries, token, progress)),
                  [task](std::exception_ptr) { task->finished = true; });
    std::size_t taken = 0;
    bool cancelled = false;
    // A stopped runtime may never call the completion callback, so without the second test this
    // loop could wait forever.
    while (!task->finished && !runtime.stopped()) {
        shared.state.update([&](GalleryFiles& files) {
            publish_pieces(files, *progress, taken);
            // The loop goes on after the cancel until the transfer has wound down; `cancelled`
            // keeps later rounds from cancelling again.
            if (std::holds_alternative<RunStopped>(files.progress.outcome) && !cancelled) {
                cancelled = true;
                token.cancel();
            }
        });
        std::this_thread::sleep_for(200ms);
    }
    set_pieces_cancel(control, std::nullopt);
    control.transferring = false;
    std::vector<fs::path> paths;
    for (const GalleryEntry& entry : entries) paths.push_back(entry.path);
    // The disk decides what was saved, not the transfer's result. If 6 files were asked for and 5
    // exist now, engine_count grows by 5 and gallery-dl's run is left to fetch the sixth.
    const std::vector<fs::path> saved = keep_existing_files(paths);
    shared.state.update([&](GalleryFiles& files) {
        // Once more after the loop, for the log lines and bytes that came in since its last round.
        publish_pieces(files, *progress, taken);
        files.engine_count += saved.size();
        // The limit caps the list of paths, not engine_count, which has already grown by the full
        // number.
        for (const fs::path& path : saved)
            if (files.saved_files.size() < kGalleryFileLimit) files.saved_files.push_back(path);
        files.progress.speed = 0;
        files.progress.transfer.reset();
    });
}

// One line of the download run into the counters.
void count_download_line(RunInputs& in, GalleryFiles& files, const std::string& line,
                         std::chrono::steady_clock::time_point began) {
    // gallery-dl prints "# <path>" for a file it skipped and the bare path for one it saved. With
    // /g as the destination, "# /g/a.jpg" raises already_count and "/g/b.jpg" raises saved_count.
    // Other lines change nothing, not even the speed. The caller holds the state's lock.
    if (line.size() >= 2 && line.starts_with("# ")) {
        const fs::path path(line.substr(2));
        ++files.already_count;
        // Only a file inside the folder is listed: the list is what "remove with files" deletes.
        if (below_folder(in.destination, path)) add_gallery_file(files, path);
    } else if (line.starts_with('/')) {
        const fs::path path(line);
        if (!below_folder(in.destination, path)) return;
        ++files.saved_count;
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (!ec) files.named_bytes += size;
        // Both figures cover the same files, so the larger one counts and not their sum. With 1000
        // bytes before the run, 300 named and 500 written, the record shows 1500. watch_written
        // works it out the same way, and the two must stay alike.
        files.progress.bytes_done = files.bytes_before_run + std::max(files.named_bytes, files.written_bytes);
        if (files.saved_files.size() < kGalleryFileLimit) files.saved_files.push_back(path);
        add_gallery_file(files, path);
    } else {
        return;
    }
    // At least half a second is assumed, so a line that comes right after the start doesn't divide
    // by almost nothing and show a huge speed.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    files.progress.speed = static_cast<double>(files.progress.bytes_done) / std::max(0.5, seconds);
}

// The regular files below the folder with their sizes and times, up to the file limit.
using FolderFiles = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

// An error in the walk ends it quietly with what was found so far, and a file whose size or time
// can't be read is left out. gallery-dl may be creating and renaming files meanwhile, so neither
// is treated as a failure.
FolderFiles folder_files(const fs::path& folder) {
    FolderFiles out;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator() && out.size() < kGalleryFileLimit;
         it.increment(ec)) {
        std::error_code bad;
        // symlink_status doesn't follow links, so a link isn't counted as the file it points to.
        if (it->symlink_status(bad).type() != fs::file_type::regular) continue;
        const auto size = it->file_size(bad);
        // The time is asked for only if the size was read; a second call that succeeded would
        // clear the first one's error.
        const auto written = bad ? fs::file_time_type{} : it->last_write_time(bad);
        if (!bad) out[it->path().string()] = {size, written};
    }
    return out;
}

// The bytes of the files that are new or changed since `before` (file times may be too coarse to tell).
std::uint64_t bytes_written_since(const fs::path& folder, const FolderFiles& before) {
    std::uint64_t total = 0;
    for (const auto& [path, now] : folder_files(folder)) {
        const auto was = before.find(path);
        // A change in size or time is enough, and the file then counts with its whole present
        // size, not its growth: one that went from 100 to 250 bytes adds 250.
        if (was == before.end() || was->second != now) total += now.first;
    }
    return total;
}

// Counts what gallery-dl writes while it runs, until asked to stop.
void watch_written(const RunInputs& in, const FolderFiles& before, const std::stop_token& stop) {
    // This mutex guards no data; the condition variable merely needs a lock to wait with. Waiting
    // on the stop token ends the pause as soon as a stop is requested, so download_run's join
    // doesn't have to sit out the 250 ms. The predicate is false throughout, as nothing else
    // should end the wait early.
    std::mutex mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        // The folder is walked before the state's lock is taken, so a large one doesn't hold up
        // those who read the record.
        const std::uint64_t written = bytes_written_since(in.destination, before);
        in.shared->state.update([&](GalleryFiles& files) {
            // Keeps the figure from falling when a file disappears between two walks.
            files.written_bytes = std::max(files.written_bytes, written);
            files.progress.bytes_done =
                files.bytes_before_run + std::max(files.named_bytes, files.written_bytes);
        });
        std::unique_lock lock(mutex);
        wake.wait_for(lock, stop, 250ms, [] { return false; });
    }
}

struct DownloadEnd {
    bool exited_zero = false;
    engine::RunError failure = engine::RunError::Words{};
};

// Waits for gallery-dl's end; none when a stop took the process.
std::optional<DownloadEnd> await_download(GalleryShared& shared, const std::shared_ptr<HelperChild>& child) {
    // The output can end before the process does. The exit is polled, with the lock released
    // during each pause, so a stop can still take the process out of the slot; a blocking wait
    // under the lock would shut it out.
    while (true) {
        {
            std::lock_guard lock(shared.helper_mutex);
            if (!shared.helper) return std::nullopt;
            if (child->exited()) break;
        }
        std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(50ms);
    DownloadEnd end;
    auto result = child->wait();
    if (!result) {
        end.failure = engine::io_run_error(result.error());
    } else {
        end.exited_zero = result->exit_code == 0;
        end.failure = failure_of(*child);
    }
    // Asked again, since a stop may have emptied the slot after the loop; the caller then leaves
    // the outcome alone.
    if (!take_helper(shared)) return std::nullopt;
    return end;
}

void mark_saved_files(const RunInputs& in) {
    if (!in.marker) return;
    // Works on a copy so that the marker, which is the caller's function, runs without the state's
    // lock and may read the record itself.
    const std::vector<fs::path> saved =
        in.shared->state.update([](GalleryFiles& f) { return f.saved_files; });
    for (const fs::path& path : saved) {
        std::error_code ec;
        // Leaves out links and files that have gone since they were named.
        if (fs::is_regular_file(fs::symlink_status(path, ec))) in.marker(path);
    }
}

void finish_download(RunInputs& in, const DownloadEnd& end) {
    // Comes before the outcome is set, so by the time the record shows RunDone the marker has been
    // called for the saved files.
    mark_saved_files(in);
    in.shared->state.update([&](GalleryFiles& files) {
        VideoProgress& p = files.progress;
        p.speed = 0;
        if (files.engine_count > 0) {
            // Files the own engine saved are on disk when gallery-dl runs, so it reports them as
            // already there. With 10 reported and 6 of them from the engine, 4 are shown. The
            // counters are unsigned, so the comparison keeps a smaller report from wrapping round
            // to a huge number.
            const std::uint64_t already =
                files.already_count > files.engine_count ? files.already_count - files.engine_count : 0;
            p.add_log(i18n::format_named(
                i18n::plural_text(files.engine_count,
                                  "KZO saved {n} file, gallery-dl {saved} ({already} already there)",
                                  "KZO saved {n} files, gallery-dl {saved} ({already} already there)"),
                {{"saved", std::to_string(files.saved_count)}, {"already", std::to_string(already)}}));
        } else {
            p.add_log(i18n::format_named(
                i18n::plural_text(files.saved_count, "gallery-dl saved {n} file ({already} already there)",
                                  "gallery-dl saved {n} files ({already} already there)"),
                {{"already", std::to_string(files.already_count)}}));
        }
        // A nonzero exit fails the run only if no file at all was saved or found. With even one,
        // the run ends as done and the reason goes to the log.
        if (end.exited_zero) {
            p.outcome = RunDone{in.destination};
        } else if (files.saved_count + files.already_count + files.engine_count > 0) {
            p.add_log(i18n::format_named(i18n::translate("Some files failed: {reason}"),
                                         {{"reason", engine::run_error_text(end.failure)}}));
            p.outcome = RunDone{in.destination};
        } else {
            p.outcome = RunFailed{end.failure};
        }
    });
}

void download_run(RunInputs& in) {
    GalleryShared& shared = *in.shared;
    shared.download_started = true;
    auto command = gallery_base_args(in.program, in.download_args, in.address, in.network, in.relay.get());
    // Before the start: a file gallery-dl writes at once is new to it.
    const FolderFiles before = folder_files(in.destination);
    std::expected<HelperChild, ProcError> started =
        command ? spawn_helper(*command, "gallery-dl", HelperOptions{kGalleryLineLimit})
                : std::unexpected(command.error());
    std::shared_ptr<HelperChild> child;
    {
        // The process was started without the lock, and a stop may have come during the folder
        // walk or the start, so it is tested for again before the slot is filled. Testing the stop
        // ahead of the failed start means that a stopped run stays Stopped and isn't turned into a
        // failed one.
        std::lock_guard lock(shared.helper_mutex);
        const bool go_on = shared.state.update([&](GalleryFiles& files) {
            if (std::holds_alternative<RunStopped>(files.progress.outcome)) return false;
            // Also covers a command that couldn't be built, whose error was put into `started`
            // above.
            if (!started) {
                files.progress.outcome = RunFailed{proc_error_message(started.error())};
                return false;
            }
            return true;
        });
        if (!go_on) return;  // a started process ends as it is released
        child = std::make_shared<HelperChild>(std::move(*started));
        shared.helper = child;
    }
    const auto began = std::chrono::steady_clock::now();
    // Holds on to the bytes of the own engine's phase. It has to come before the watcher and the
    // reading of lines, as both work out bytes_done anew from this value.
    shared.state.update([](GalleryFiles& files) { files.bytes_before_run = files.progress.bytes_done; });
    // The watcher uses `in` and `before` by reference, so it must end before they do. A jthread
    // sees to that even when read_lines throws: its destructor requests the stop and joins.
    std::jthread watcher([&](std::stop_token stop) { watch_written(in, before, stop); });
    read_lines(*child, [&](const std::string& line) {
        shared.state.update([&](GalleryFiles& files) { count_download_line(in, files, line, began); });
    });
    // Joined before finish_download, so no late count changes the record after its outcome is set.
    watcher.request_stop();
    watcher.join();
    auto end = await_download(shared, child);
    child.reset();
    if (end) finish_download(in, *end);
}

void run_phases(RunInputs& in) {
    // start_gallery_download clears the engine for versions that can't list, so those go straight
    // to the download. gallery-dl's own run follows even when the engine fetched everything,
    // because its output is what fills all_files.
    if (in.engine) {
        auto missing = list_files(in);
        if (missing && !missing->empty() && !stopped(*in.shared)) fetch_own(in, *missing);
    }
    if (!stopped(*in.shared)) download_run(in);
}

void gallery_thread(RunInputs in) {
    // Taken here, on the run's thread: a mark waits while the helper is being switched.
    in.marks = take_tool_use(in.program.exe, {});
    try {
        run_phases(in);
    } catch (const std::exception& e) {
        // What escapes a run ends it as failed, never the program.
        in.shared->state.update([&](GalleryFiles& files) {
            // An outcome that is already set, such as a stop, is kept.
            if (files.progress.running())
                files.progress.outcome =
                    RunFailed{engine::RunError::Message{"internal error: {error}", {{"error", e.what()}}}};
        });
    }
    in.shared->control->transferring = false;
    // The marks and the cookie file go before `ended` is set, since gallery_run_ended promises
    // that both have been let go of by then.
    release_tool_use(std::move(in.marks));
    in.cookie_file.reset();
    // Moved out first: clearing `in` would drop the thread's own pointer, which is still needed to
    // set `ended`. That store comes last, after the engine options, the relay and the marker are
    // gone too.
    std::shared_ptr<GalleryShared> shared = std::move(in.shared);
    in = RunInputs{};
    shared->ended = true;
}

}  // namespace

// Whatever can be checked beforehand is checked on the caller's thread and returned as an error.
// Once the thread runs, failures show in the record's outcome or its log.
std::expected<GalleryRun, ProcError> start_gallery_download(GalleryStart start) {
    std::error_code ec;
    // count_download_line takes a line as a saved file only if it starts with '/', and compares it
    // with this folder, so a relative destination is made absolute first. If that fails, the
    // folder is used as given.
    fs::path destination = fs::absolute(start.destination, ec);
    if (ec || destination.empty()) destination = start.destination;
    auto request = write_cookie_file(start.request, start.address);
    if (!request) return std::unexpected(request.error());
    const GalleryFeatures features = gallery_dl_features(start.program.version);
    GalleryArgs args = gallery_run_args(features, destination, start.limit, start.rate, request->args);
    fs::create_directories(destination, ec);
    if (ec || !fs::is_directory(destination, ec)) {
        // is_directory can answer no without an error code; the second return covers that case.
        if (ec) return std::unexpected(ProcError::not_started("gallery-dl", platform::io_error_from(ec)));
        return std::unexpected(ProcError{ProcErrorKind::Start, "gallery-dl", {}, ProcReason::FolderNotMade});
    }
    // Has to come before the control and download_started below, which are both worked out from
    // whether an engine is left.
    if (!features.listing || (start.engine && !start.engine->runtime)) start.engine.reset();
    for (const std::string& a : args.listing)
        if (auto ok = check_argument(a); !ok) return std::unexpected(ok.error());

    auto shared = std::make_shared<GalleryShared>();
    shared->control =
        new_stream_control(start.engine ? start.engine->options.speed_limit.rate() : std::nullopt);
    // Without an engine nothing comes ahead of gallery-dl's download, so it counts as started from
    // the outset; otherwise download_run sets the flag.
    shared->download_started = !start.engine;

    RunInputs in;
    in.engine = std::move(start.engine);
    in.user_agent = args.user_agent;
    in.program = std::move(start.program);
    in.address = std::move(start.address);
    in.network = std::move(start.network);
    in.relay = std::move(start.relay);
    in.destination = std::move(destination);
    in.listing_args = std::move(args.listing);
    in.download_args = std::move(args.download);
    in.cookie_file = std::move(request->cookie_file);
    // Copied, not moved, because the handle returned below needs the same object.
    in.shared = shared;
    in.marker = std::move(start.marker);
    std::thread thread;
    try {
        // std::thread throws when the system can't give it a thread; the caller then gets a start
        // error and no handle.
        thread = std::thread(gallery_thread, std::move(in));
    } catch (const std::system_error& e) {
        return std::unexpected(ProcError{ProcErrorKind::Start, "gallery-dl", e.what()});
    }
    return GalleryRun(std::move(shared), std::move(thread));
}

}  // namespace kzo::tools
