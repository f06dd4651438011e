// The download task: paths and claims, the first answer, the part file, the connections and their
// checkpoints, and the end (verified, renamed into place) or the stop (everything saved for a resume).

#include "engine/task/job.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "engine/naming/content_disposition.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/name_for.hpp"
#include "engine/naming/mime.hpp"
#include "engine/part/free_space.hpp"
#include "engine/part/limiter.hpp"
#include "engine/part/origin_mark.hpp"
#include "engine/paths/busy.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/resolve_link.hpp"
#include "engine/task/download.hpp"
#include "platform/log.hpp"
#include "platform/text.hpp"
#include "safesave/rename.hpp"

// GCC 12 wrongly sees Asio's coroutine frame allocator and deallocator as a mismatched pair in some of
// these coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace kzo::engine {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using net::DownloadError;

namespace {

constexpr std::uint64_t kCheckpointBytes = 64ULL * 1024 * 1024;
constexpr std::uint64_t kSpareBytes = 1024 * 1024;
constexpr std::uint64_t kPathSpare = 67;
constexpr std::uint32_t kMaxRows = 128;
constexpr std::uint64_t kBigFile = 1024 * 1024;

std::uint64_t unix_now() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

std::optional<std::string> header_text(const net::HeaderPairs& headers, std::string_view name) {
    const auto value = net::header_value(headers, name);
    if (!value) return std::nullopt;
    return std::string(*value);
}

std::optional<std::time_t> http_time(const std::string& text) {
    std::tm tm{};
    const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    if (!end || *end != '\0') return std::nullopt;
    const std::time_t t = timegm(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return t;
}

// Range support as the first answer tells it.
RangeSupport support_of(std::uint16_t status, const net::HeaderPairs& headers, std::optional<std::uint64_t> length) {
    if (status == 206) return RangeSupport::Yes;
    const auto encoding = net::header_value(headers, "Content-Encoding");
    if (encoding && !platform::equal_ignoring_ascii_case(platform::trim_ascii_whitespace(*encoding), "identity")) {
        return RangeSupport::No;
    }
    if (!length) return RangeSupport::No;
    const auto accept = net::header_value(headers, "Accept-Ranges");
    if (accept && platform::equal_ignoring_ascii_case(platform::trim_ascii_whitespace(*accept), "none")) return RangeSupport::No;
    if (accept && platform::equal_ignoring_ascii_case(platform::trim_ascii_whitespace(*accept), "bytes")) {
        return RangeSupport::Probable;
    }
    return RangeSupport::Unknown;
}

bool has_header(const net::HeaderPairs& headers, std::string_view name) {
    return net::header_value(headers, name).has_value();
}

template <class F>
auto on_pool(Job& job, F work) {
    return job.runtime.blocking(std::move(work));
}

asio::awaitable<void> pause(std::chrono::milliseconds duration, asio::steady_timer& timer) {
    timer.expires_after(duration);
    std::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

}  // namespace

Job::Job(platform::Runtime& rt, Target t, DownloadOptions o)
    : runtime(rt),
      strand(asio::make_strand(rt.executor())),
      target(std::move(t)),
      options(std::move(o)),
      running(std::make_shared<RunningDownload>()),
      outcome(std::make_shared<DownloadOutcome>()),
      own_limiter(make_speed_limiter(options.speed_limit.rate())),
      wake(strand) {
    running->dest = target.dest;
    running->url = target.url.serialize();
    running->current_url = running->url;
    running->limiter = own_limiter;
    running->server = std::make_shared<net::ServerInfo>();
    connection_limit = std::clamp<std::uint32_t>(options.connections, 1, kMaxRows);
}

void Job::log(std::string text) {
    kzo::log::info("kzo_engine::task", text);
    net::push_log_line(*running, std::move(text));
}

void Job::set_state(RunState state) {
    std::lock_guard lock(running->mutex);
    running->state = state;
}

WorkerSlot& Job::slot(WorkerId id) {
    for (auto& w : workers) {
        if (w.id == id) return w;
    }
    WorkerSlot fresh;
    fresh.id = id;
    workers.push_back(std::move(fresh));
    return workers.back();
}

std::uint32_t Job::working_count() const {
    return static_cast<std::uint32_t>(std::count_if(workers.begin(), workers.end(), [](const WorkerSlot& w) { return w.active; }));
}

std::uint32_t Job::connecting_count() const {
    return static_cast<std::uint32_t>(
        std::count_if(workers.begin(), workers.end(), [](const WorkerSlot& w) { return w.active && !w.receiving; }));
}

std::uint64_t Job::speed_of(WorkerId id) const {
    for (const auto& w : workers) {
        if (w.id == id) return static_cast<std::uint64_t>(w.speed);
    }
    return 0;
}

std::chrono::milliseconds Job::setup_time() const {
    const auto fastest = running->server ? running->server->fastest_connect() : std::nullopt;
    if (!fastest) return options.tuning.default_setup;
    // A new connection costs its connect plus one round trip for the request.
    return std::chrono::duration_cast<std::chrono::milliseconds>(*fastest * 2);
}

void Job::update_row(WorkerId id, const std::function<void(net::ConnectionRow&)>& change) {
    std::lock_guard lock(running->mutex);
    for (auto& row : running->rows) {
        if (row.index == id) {
            change(row);
            return;
        }
    }
    net::ConnectionRow row;
    row.index = id;
    change(row);
    running->rows.push_back(std::move(row));
    std::sort(running->rows.begin(), running->rows.end(),
              [](const net::ConnectionRow& a, const net::ConnectionRow& b) { return a.index < b.index; });
}

void Job::publish_progress() {
    std::lock_guard lock(running->mutex);
    std::uint64_t total_speed = 0;
    for (const auto& w : workers) {
        total_speed += static_cast<std::uint64_t>(w.speed);
        for (auto& row : running->rows) {
            if (row.index == w.id) row.speed = w.active ? static_cast<std::uint64_t>(w.speed) : 0;
        }
    }
    running->speed = total_speed;
    if (planner) {
        running->segments = planner->segments();
        running->bytes_done = running->base_bytes + planner->bytes_done();
    }
    running->size = size;
}

ResumeState Job::resume_state_now() const {
    ResumeState state;
    state.url = running->url;
    if (!fetch_address.empty() && fetch_address != state.url) state.final_url = fetch_address;
    state.dest = file;
    state.name_from_server = name_from_server;
    state.size = size;
    state.etag = validators.etag;
    state.last_modified = validators.last_modified;
    state.ranges = support != RangeSupport::No;
    if (planner) state.segments = planner->segments();
    merge_finished_segments(state.segments);
    state.part_length = size;
    state.checksum = options.checksum;
    state.saved_at = unix_now();
    return state;
}

asio::awaitable<void> checkpoint(std::shared_ptr<Job> job) {
    if (job->checkpoint_running || !job->part || job->file.empty()) co_return;
    job->checkpoint_running = true;
    // Only finished writes are in the planner's segments; the sync makes them durable before the state
    // that counts them is saved.
    ResumeState state = job->resume_state_now();
    auto part = job->part;
    const fs::path side = resume_file_path(job->file);
    auto work = [part, state = std::move(state), side]() -> std::expected<void, std::string> {
        if (auto synced = part->sync(); !synced) return std::unexpected(net::fmt_download_error(synced.error()));
        return save_resume_state(state, side);
    };
    auto saved = co_await job->runtime.blocking(std::move(work));
    job->checkpoint_running = false;
    job->last_checkpoint = Clock::now();
    job->written_since_checkpoint = 0;
    if (!saved) kzo::log::warn("kzo_engine::task", "cannot save the resume state: " + saved.error());
    job->notify();
}

namespace {

// Waits until no checkpoint runs, then saves one.
asio::awaitable<void> final_checkpoint(std::shared_ptr<Job> job) {
    while (job->checkpoint_running) co_await pause(std::chrono::milliseconds(5), job->wake);
    co_await checkpoint(job);
}

void spawn_worker(const std::shared_ptr<Job>& job, WorkerId id, std::optional<Assignment> assignment,
                  std::shared_ptr<net::Exchange> open, std::uint64_t position) {
    auto& s = job->slot(id);
    s.active = true;
    s.receiving = false;
    s.speed = 0;
    s.bytes_at_tick = s.bytes;
    job->update_row(id, [&](net::ConnectionRow& row) {
        row.state = net::ConnectionState::Connecting;
        row.error.reset();
        row.limit.reset();
        if (assignment) row.start = row.position = assignment->start;
    });
    auto work = run_worker(job, id, std::move(assignment), std::move(open), position);
    asio::co_spawn(job->strand, std::move(work), [job, id](std::exception_ptr error) {
        if (!error) return;
        job->slot(id).active = false;
        job->fatal = DownloadError::io(platform::IoError::make(platform::IoErrorKind::Other,
                                                                platform::describe_exception(error)));
        job->notify();
    });
}

// The lowest index whose connection is not in use and not refused by the host.
std::optional<WorkerId> free_index(Job& job) {
    for (auto& w : job.workers) {
        if (w.active) continue;
        bool limited = false;
        {
            std::lock_guard lock(job.running->mutex);
            for (const auto& row : job.running->rows) {
                if (row.index == w.id && row.state == net::ConnectionState::Limited) limited = true;
            }
        }
        if (!limited) return w.id;
    }
    if (job.workers.size() >= kMaxRows) return std::nullopt;
    return static_cast<WorkerId>(job.workers.size());
}

void open_connections(const std::shared_ptr<Job>& job) {
    if (!job->planner || !job->size || job->support == RangeSupport::No) return;
    if (Clock::now() < job->next_split_at) return;
    const std::uint32_t limit = std::min(job->connection_limit, std::max<std::uint32_t>(job->options.connections, 1));
    std::uint32_t n = connections_to_open(job->working_count(), job->connecting_count(), limit, job->options.tuning);
    auto speed_of = [job](WorkerId w) { return job->speed_of(w); };
    while (n-- > 0) {
        if (!job->planner->has_work_for_new_connection(speed_of, job->setup_time())) return;
        const auto id = free_index(*job);
        if (!id) return;
        auto assignment = job->planner->take(*id, speed_of, job->setup_time());
        if (!assignment) return;
        spawn_worker(job, *id, assignment, nullptr, 0);
    }
}

void measure_speeds(Job& job, std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (seconds <= 0) return;
    for (auto& w : job.workers) {
        const double now = static_cast<double>(w.bytes - w.bytes_at_tick) / seconds;
        w.bytes_at_tick = w.bytes;
        // About a three-second average.
        const double weight = std::min(1.0, seconds / 3.0);
        w.speed = w.active ? w.speed + (now - w.speed) * weight : 0;
        if (w.active && w.receiving && w.speed == 0 && now > 0) w.speed = now;
    }
}

void drop_slow_connections(Job& job) {
    if (!job.planner) return;
    const auto now = Clock::now();
    std::vector<WorkerSample> samples;
    for (auto& w : job.workers) {
        if (!w.active || !w.receiving) continue;
        std::erase_if(w.reconnects, [&](auto t) { return now - t > job.options.tuning.slow_window; });
        const auto owned = job.planner->owned_by(w.id);
        samples.push_back(WorkerSample{w.id, std::chrono::duration_cast<std::chrono::milliseconds>(now - w.receiving_since),
                                       static_cast<std::uint64_t>(w.speed), owned ? owned->remaining() : 0,
                                       static_cast<std::uint32_t>(w.reconnects.size())});
    }
    const bool limited = job.options.speed_limit.rate().has_value() ||
                         (job.options.limiter && limiter_rate(job.options.limiter).has_value());
    for (WorkerId id : find_slow_workers(samples, job.options.min_split, limited, job.options.tuning)) {
        auto& w = job.slot(id);
        w.reconnects.push_back(now);
        w.reconnect = true;
        w.receiving = false;
        w.receiving_since = now;
        job.log("Connection " + std::to_string(id + 1) + ": much slower than the other connections; reconnecting");
        w.attempt.cancel();
    }
}

}  // namespace

namespace {

// Fails with the error, saving what can be resumed; the shared state shows it.
asio::awaitable<DownloadResult> end_failed(std::shared_ptr<Job> job, DownloadError error) {
    if (error.kind() == net::DownloadErrorKind::Cancelled) {
        co_await final_checkpoint(job);
        job->claim.reset();
        job->reservation.reset();
        job->publish_progress();
        job->log("Stopped");
        job->set_state(RunState::Stopping);
        job->set_state(RunState::Stopped);
        co_return std::unexpected(std::move(error));
    }
    co_await final_checkpoint(job);
    job->claim.reset();
    job->reservation.reset();
    job->publish_progress();
    const std::string text = net::fmt_download_error(error);
    {
        std::lock_guard lock(job->running->mutex);
        job->running->error = error;
        job->running->error_text = text;
    }
    job->log("Failed: " + text);
    job->set_state(RunState::Failed);
    co_return std::unexpected(std::move(error));
}

// Stops every connection and waits for their coroutines and any checkpoint to end.
asio::awaitable<void> stop_workers(std::shared_ptr<Job> job) {
    for (auto& w : job->workers) w.attempt.cancel();
    while (job->working_count() > 0 || job->writes_in_flight > 0) {
        co_await pause(std::chrono::milliseconds(5), job->wake);
    }
}

// Moves the finished part file into place and gives its final path.
std::expected<fs::path, DownloadError> place_file(Job& job, const fs::path& part_path, const fs::path& target) {
    auto moved = safesave::rename_no_replace(part_path, target);
    if (moved) return target;
    if (moved.error().kind != platform::IoErrorKind::AlreadyExists) return std::unexpected(DownloadError::io(moved.error()));
    if (job.options.replace_mark) {
        auto replaced = safesave::rename_with_retry(part_path, target);
        if (!replaced) return std::unexpected(DownloadError::io(replaced.error()));
        return target;
    }
    for (int tries = 0; tries < 100; ++tries) {
        const fs::path beside = unique_path_in(target.parent_path(), target.filename().string());
        auto claim = claim_file_name(beside);
        if (!claim) continue;
        auto placed = safesave::rename_no_replace(part_path, beside);
        if (placed) {
            job.log("Saved beside the existing file: " + beside.filename().string());
            return beside;
        }
        if (placed.error().kind != platform::IoErrorKind::AlreadyExists) {
            return std::unexpected(DownloadError::io(placed.error()));
        }
    }
    return std::unexpected(DownloadError(net::fail::InUse{target.string()}));
}

// Verifies, renames into place, sets the time and the marks, removes the side file.
asio::awaitable<DownloadResult> finish(std::shared_ptr<Job> job) {
    const fs::path part_path = part_file_path(job->file);
    std::optional<HashAlgo> warning;
    if (job->options.checksum) {
        job->set_state(RunState::Verifying);
        job->log("Verifying the " + std::string(hash_display_name(job->options.checksum->algo)) + " checksum");
        auto expected = *job->options.checksum;
        auto verify = [part_path, expected] { return verify_file(part_path, expected, nullptr); };
        auto checked = co_await on_pool(*job, std::move(verify));
        if (!checked) co_return co_await end_failed(job, std::move(checked.error()));
        warning = *checked;
        if (warning) {
            job->log("Downloaded, but the server's " + std::string(hash_display_name(*warning)) +
                     " checksum didn't match; the file may still be fine");
        }
    }
    job->set_state(RunState::Finishing);
    ResumeState state = job->resume_state_now();
    state.finished = true;
    auto part = job->part;
    const fs::path side = resume_file_path(job->file);
    auto seal = [part, state, side]() -> std::expected<void, DownloadError> {
        if (part) {
            if (auto synced = part->sync(); !synced) return synced;
            part->close();
        }
        (void)save_resume_state(state, side);
        return {};
    };
    auto sealed = co_await on_pool(*job, std::move(seal));
    if (!sealed) co_return co_await end_failed(job, std::move(sealed.error()));
    job->part.reset();

    const std::optional<std::time_t> mtime = job->options.set_creation_date && job->validators.last_modified
                                                 ? http_time(*job->validators.last_modified)
                                                 : std::nullopt;
    const std::string address = job->options.finish_context ? job->options.finish_context->address : job->running->url;
    const std::optional<std::string> referer =
        job->options.finish_context ? job->options.finish_context->referer : job->options.extras.referer;
    auto place = [job, part_path, mtime, address, referer]() -> std::expected<fs::path, DownloadError> {
        auto placed = place_file(*job, part_path, job->file);
        if (!placed) return placed;
        if (mtime) {
            struct timespec times[2];
            times[0].tv_sec = *mtime;
            times[0].tv_nsec = 0;
            times[1] = times[0];
            (void)utimensat(AT_FDCWD, placed->c_str(), times, 0);
        }
        mark_of_the_web(*placed, address, referer ? std::optional<std::string_view>(*referer) : std::nullopt);
        std::error_code ignored;
        fs::remove(resume_file_path(job->file), ignored);
        return placed;
    };
    auto placed = co_await on_pool(*job, std::move(place));
    if (!placed) co_return co_await end_failed(job, std::move(placed.error()));
    if (job->options.extras.file_hook) job->options.extras.file_hook(*placed);
    job->claim.reset();
    job->reservation.reset();
    const std::uint64_t final_size = job->size.value_or(job->planner ? job->planner->bytes_done() : 0);
    {
        std::lock_guard lock(job->running->mutex);
        job->running->path = *placed;
        job->running->checksum_warning = warning;
        job->running->bytes_done = final_size;
        job->running->size = final_size;
        job->running->speed = 0;
        for (auto& row : job->running->rows) row.speed = 0;
    }
    job->publish_progress();
    job->log("Complete: " + placed->string());
    job->set_state(RunState::Complete);
    co_return Finished{*placed, final_size, warning};
}

// The connections at work until the data is complete, the task is stopped or fails.
asio::awaitable<std::optional<DownloadError>> transfer(std::shared_ptr<Job> job) {
    auto last_tick = Clock::now();
    auto last_slow_check = last_tick;
    job->last_checkpoint = last_tick;
    for (;;) {
        if (job->cancel.is_cancelled()) co_return DownloadError(net::fail::Cancelled{});
        if (job->fatal) co_return *job->fatal;
        if (job->restart_without_ranges) {
            co_await stop_workers(job);
            if (job->cancel.is_cancelled()) co_return DownloadError(net::fail::Cancelled{});
            if (job->fatal) co_return *job->fatal;
            job->restart_without_ranges = false;
            job->support = RangeSupport::No;
            job->log("Starting over: the server does not accept ranges");
            job->planner = Planner::fresh(job->size, job->options.min_split, job->options.tuning);
            spawn_worker(job, 0, std::nullopt, nullptr, 0);
        }
        if (job->planner->complete() && job->working_count() == 0) co_return std::nullopt;
        if (job->working_count() == 0 && !job->planner->complete()) {
            // Nobody is left to fetch what is missing.
            std::optional<DownloadError> last;
            for (const auto& w : job->workers) {
                if (w.last_error) last = w.last_error;
            }
            if (!job->size) co_return std::nullopt;  // a body of unknown size ended
            if (job->support == RangeSupport::No && job->restarts < job->options.retry_limit) {
                // Without ranges the only way on is from the start.
                ++job->restarts;
                job->restart_without_ranges = true;
                continue;
            }
            co_return last.value_or(DownloadError(net::fail::ShortBody{}));
        }
        open_connections(job);
        const auto now = Clock::now();
        if (now - last_tick >= job->options.tuning.tick) {
            measure_speeds(*job, now - last_tick);
            last_tick = now;
            job->publish_progress();
            bool receiving = false;
            for (const auto& w : job->workers) receiving = receiving || (w.active && w.receiving);
            if (receiving) job->set_state(RunState::Downloading);
        }
        if (now - last_slow_check >= job->options.tuning.slow_check) {
            last_slow_check = now;
            drop_slow_connections(*job);
        }
        if (!job->checkpoint_running &&
            (job->written_since_checkpoint >= kCheckpointBytes ||
             (job->written_since_checkpoint > 0 && now - job->last_checkpoint >= job->checkpoint_interval))) {
            asio::co_spawn(job->strand, checkpoint(job), asio::detached);
        }
        co_await pause(std::chrono::duration_cast<std::chrono::milliseconds>(job->options.tuning.tick), job->wake);
    }
}

}  // namespace

asio::awaitable<DownloadResult> run_job(std::shared_ptr<Job> job) {
    job->set_state(RunState::Starting);
    // Which state to continue from.
    if (job->mode == StartMode::ResumeOrFresh || job->mode == StartMode::ContinueOrFresh) {
        const fs::path side = job->side_file_hint;
        auto read = [side] { return deserialize_resume_state(side); };
        auto state = co_await on_pool(*job, std::move(read));
        const std::string address = job->target.url.serialize();
        if (state && state->url == address && !(job->mode == StartMode::ContinueOrFresh && state->finished)) {
            if (job->mode == StartMode::ContinueOrFresh) job->log("Continuing the download this name was left by");
            state->dest = job->target.dest;
            job->resume = std::move(*state);
        } else if (job->mode == StartMode::ResumeOrFresh) {
            job->log("Starting over: " + (state ? std::string("the side file is for another address") : state.error()));
        }
    }

    // Paths.
    const bool to_folder = job->target.kind == DestKind::Folder && !job->resume;
    const fs::path folder = to_folder ? job->target.dest : job->target.dest.parent_path();
    {
        const fs::path dest = job->target.dest;
        auto check = [folder, dest]() -> bool {
            wait_while_path_busy(dest);
            if (!folder.empty()) wait_while_path_busy(folder);
            std::error_code ec;
            return folder.empty() || fs::is_directory(folder, ec);
        };
        if (!co_await on_pool(*job, std::move(check))) {
            DownloadError error = DownloadError(net::fail::DestinationUnavailable{folder.string()});
            co_return co_await end_failed(job, std::move(error));
        }
    }
    job->reservation = reserve_saving_path(job->target.dest);
    auto claim_target = [&job](const fs::path& file) -> std::optional<DownloadError> {
        if (!path_fits(file.parent_path(), file.filename().string(), kPathSpare)) {
            return DownloadError(net::fail::PathTooLong{file.string()});
        }
        auto claim = claim_file_name(file);
        if (!claim) return DownloadError(net::fail::InUse{file.string()});
        job->claim = std::move(*claim);
        job->file = file;
        std::lock_guard lock(job->running->mutex);
        job->running->path = file;
        return std::nullopt;
    };
    if (!to_folder) {
        if (auto refused = claim_target(job->target.dest)) co_return co_await end_failed(job, std::move(*refused));
    }

    ClientSettings settings;
    settings.proxy = job->options.proxy;
    settings.allowed_certs = job->options.allowed_certs;
    settings.ca_file = job->options.ca_file;
    settings.connect_timeout = job->options.connect_timeout;
    settings.read_timeout = job->options.read_timeout;
    settings.fixed_addresses = job->options.fixed_addresses;
    job->client = std::make_shared<DownloadClient>(job->strand, std::move(settings), job->running->server);

    // A state sealed just before its rename needs only the end.
    if (job->resume && job->resume->finished) {
        const fs::path part_path = part_file_path(job->file);
        auto exists = [part_path, file = job->file] {
            std::error_code ec;
            return std::pair(fs::exists(part_path, ec), fs::exists(file, ec));
        };
        const auto [part_there, file_there] = co_await on_pool(*job, std::move(exists));
        job->size = job->resume->size;
        job->validators = {job->resume->etag, job->resume->last_modified};
        job->planner = Planner::resumed(job->size.value_or(0), job->resume->segments, job->options.min_split, job->options.tuning);
        if (part_there) co_return co_await finish(job);
        if (file_there) {
            auto remove = [side = resume_file_path(job->file)] {
                std::error_code ignored;
                fs::remove(side, ignored);
            };
            co_await on_pool(*job, std::move(remove));
            job->claim.reset();
            job->reservation.reset();
            job->log("Complete: " + job->file.string());
            job->set_state(RunState::Complete);
            co_return Finished{job->file, job->size.value_or(0), std::nullopt};
        }
        job->resume.reset();
    }

    // A resume needs its part file as long as the state says.
    std::optional<std::uint64_t> resume_from;
    if (job->resume) {
        const fs::path part_path = part_file_path(job->file);
        auto length = [part_path]() -> std::optional<std::uint64_t> {
            std::error_code ec;
            const auto n = fs::file_size(part_path, ec);
            if (ec) return std::nullopt;
            return n;
        };
        const auto have = co_await on_pool(*job, std::move(length));
        std::optional<std::string> unusable;
        if (!have) {
            unusable = "the part file is gone";
        } else if (job->resume->part_length && *have < *job->resume->part_length) {
            unusable = "the part file is shorter than the resume state says";
        }
        if (unusable) {
            if (job->mode == StartMode::Resume) {
                DownloadError error = DownloadError(net::fail::BadState{*unusable});
                co_return co_await end_failed(job, std::move(error));
            }
            job->log("Starting over: " + *unusable);
            job->resume.reset();
        } else if (!job->resume->ranges || !job->resume->size) {
            job->log("The server does not support ranges; starting over");
            job->resume.reset();
        } else {
            job->size = job->resume->size;
            job->validators = {job->resume->etag, job->resume->last_modified};
            job->name_from_server = job->resume->name_from_server;
            auto segments = job->resume->segments;
            merge_finished_segments(segments);
            job->planner = Planner::resumed(*job->size, std::move(segments), job->options.min_split, job->options.tuning);
            if (job->planner->complete()) {
                resume_from = *job->size;
            } else {
                for (const auto& seg : job->planner->segments()) {
                    if (!seg.complete()) {
                        resume_from = seg.written;
                        break;
                    }
                }
            }
        }
    }

    // The first request.
    const auto& url = job->target.url;
    job->log("Connecting to " + url.host());
    net::HeaderPairs headers = job->target.headers;
    if (!has_header(headers, "User-Agent")) headers.emplace_back("User-Agent", job->options.effective_user_agent());
    if (job->options.extras.referer && !has_header(headers, "Referer")) {
        headers.emplace_back("Referer", *job->options.extras.referer);
    }
    if (resume_from && job->size && *resume_from < *job->size) {
        set_header(headers, "Range", "bytes=" + std::to_string(*resume_from) + "-");
        if (job->validators.etag && !job->validators.etag->starts_with("W/")) {
            set_header(headers, "If-Range", *job->validators.etag);
        } else if (job->validators.last_modified) {
            set_header(headers, "If-Range", *job->validators.last_modified);
        }
    }
    net::RequestOptions request;
    request.user_agent = job->options.effective_user_agent();
    request.default_user_agent = job->options.default_agent;
    request.browser_size = job->options.extras.browser_size;
    request.retry_limit = job->options.retry_limit;
    request.retry_base = job->options.retry_delay;
    request.body = job->options.extras.body;
    request.cookie_jar = job->options.cookie_jar;
    const bool browser_typed = job->options.extras.mime.has_value();
    auto sending = net::send_request(link_resolver(job->client), url.serialize(), headers, request, *job->running,
                                     job->cancel, !browser_typed);
    auto sent = co_await std::move(sending);
    if (!sent) co_return co_await end_failed(job, std::move(sent.error()));
    net::Resolved answer = std::move(sent->resolved);
    job->fetch_address = answer.final_address;
    job->fetch_headers = answer.request_headers;
    remove_header(job->fetch_headers, "Range");
    remove_header(job->fetch_headers, "If-Range");
    {
        std::lock_guard lock(job->running->mutex);
        job->running->current_url = answer.final_address;
        job->running->request_headers = job->fetch_headers;
    }
    const auto final_url = net::Url::parse(answer.final_address).value_or(url);

    // Is it the file?
    bool strict_html = false;
    if (job->options.extras.mime && !is_html_type(*job->options.extras.mime)) strict_html = true;
    {
        const auto ext = split_extension(job->target.dest.filename().string()).ext;
        if (!to_folder && ext.size() > 1 && is_known_extension(ext.substr(1)) && !is_page_extension(ext)) strict_html = true;
    }
    if (job->options.extras.browser_size && *job->options.extras.browser_size >= kBigFile) strict_html = true;
    if (auto refused = classify_answer(answer.status, answer.headers, final_url, strict_html)) {
        co_return co_await end_failed(job, std::move(*refused));
    }
    job->running->server->note_peer(asio::ip::address(), final_url.scheme() == "https");

    const auto total = net::answer_total_size(answer.status, answer.headers, answer.exact_body_length);
    const Validators answered{header_text(answer.headers, "ETag"), header_text(answer.headers, "Last-Modified")};
    std::shared_ptr<net::Exchange> first_body = std::move(answer.body);
    std::uint64_t first_position = 0;
    bool fresh = !job->resume;

    if (job->resume) {
        const bool etag_differs = job->validators.etag && answered.etag && *answered.etag != *job->validators.etag;
        const bool mtime_differs = !job->options.ignore_mtime && job->validators.last_modified &&
                                   answered.last_modified && *answered.last_modified != *job->validators.last_modified;
        if (answer.status == 206) {
            auto range = net::parse_content_range(answer.headers);
            if (!range) co_return co_await end_failed(job, std::move(range.error()));
            if ((range->total && *range->total != *job->size) || etag_differs || mtime_differs) {
                DownloadError error = DownloadError(net::fail::FileChanged{});
                co_return co_await end_failed(job, std::move(error));
            }
            job->support = RangeSupport::Yes;
            job->log("Resuming at " + net::human_size(job->planner->bytes_done()));
            // Connections take the missing ranges anew; this answer only proved the file unchanged.
            first_body.reset();
        } else if (etag_differs || mtime_differs || (total && *total != *job->size)) {
            DownloadError error = DownloadError(net::fail::FileChanged{});
            co_return co_await end_failed(job, std::move(error));
        } else if (resume_from && *resume_from >= *job->size) {
            first_body.reset();
            job->support = RangeSupport::Yes;
        } else {
            job->log("The server sent the whole file; starting over");
            job->resume.reset();
            fresh = true;
        }
    }

    if (fresh) {
        job->size = total;
        job->validators = answered;
        job->support = support_of(answer.status, answer.headers, total);
        if (to_folder) {
            NamingHints hints;
            if (const auto disposition = net::header_value(answer.headers, "Content-Disposition")) {
                hints.disposition_name = disposition_file_name(*disposition);
            }
            hints.mime = header_text(answer.headers, "Content-Type");
            const std::string name = file_name_for(answer.final_address, &hints);
            std::optional<DownloadError> refused;
            for (int tries = 0; tries < 100; ++tries) {
                const fs::path candidate = unique_path_in(job->target.dest, name);
                refused = claim_target(candidate);
                if (!refused || refused->kind() != net::DownloadErrorKind::InUse) break;
            }
            if (refused) co_return co_await end_failed(job, std::move(*refused));
            job->name_from_server = hints.disposition_name.has_value();
        } else if (job->options.name_mark) {
            if (const auto disposition = net::header_value(answer.headers, "Content-Disposition")) {
                if (const auto name = disposition_file_name(*disposition)) {
                    const fs::path candidate = unique_path_in(folder, safe_file_name(*name));
                    job->claim.reset();
                    if (auto refused = claim_target(candidate)) co_return co_await end_failed(job, std::move(*refused));
                    job->name_from_server = true;
                }
            }
        }
        if (!job->size) {
            job->log("Size unknown");
        } else {
            job->log("Size: " + net::human_size(*job->size) +
                     (job->support == RangeSupport::No ? "; the server does not accept ranges"
                                                       : "; the server accepts ranges"));
        }
        job->planner = Planner::fresh(job->size, job->options.min_split, job->options.tuning);
    }
    {
        std::lock_guard lock(job->running->mutex);
        job->running->size = job->size;
        job->running->validators = job->validators;
        job->running->resumable = job->support == RangeSupport::No || !job->size ? Tri::No : Tri::Yes;
        job->running->path = job->file;
    }

    // The part file.
    {
        const fs::path part_path = part_file_path(job->file);
        const std::optional<std::uint64_t> needed =
            job->size ? std::optional<std::uint64_t>(*job->size - std::min(*job->size, job->planner->bytes_done()))
                      : std::nullopt;
        const std::optional<std::uint64_t> length = job->size;
        const bool truncate = fresh;
        auto prepare = [part_path, needed, length, truncate]() -> std::expected<std::shared_ptr<PartFile>, DownloadError> {
            if (needed) {
                if (const auto space = check_free_space(part_path)) {
                    if (space->max_file_size && length && *length > *space->max_file_size) {
                        return std::unexpected(DownloadError(net::fail::TooBigForDrive{*length, space->file_system}));
                    }
                    if (*needed + kSpareBytes > space->free) {
                        return std::unexpected(DownloadError(net::fail::NoSpace{*needed, space->free}));
                    }
                }
            }
            auto opened = PartFile::open(part_path, truncate);
            if (!opened) return std::unexpected(std::move(opened.error()));
            auto part = std::make_shared<PartFile>(std::move(*opened));
            if (length) {
                if (auto sized = part->set_sparse_length(*length); !sized) return std::unexpected(std::move(sized.error()));
            }
            return part;
        };
        auto prepared = co_await on_pool(*job, std::move(prepare));
        if (!prepared) co_return co_await end_failed(job, std::move(prepared.error()));
        job->part = std::move(*prepared);
    }
    co_await checkpoint(job);

    // The transfer.
    if (fresh && first_body) {
        spawn_worker(job, 0, std::nullopt, std::move(first_body), first_position);
    } else if (!job->planner->complete()) {
        auto speed_of = [&job](WorkerId w) { return job->speed_of(w); };
        if (auto assignment = job->planner->take(0, speed_of, job->setup_time())) spawn_worker(job, 0, assignment, nullptr, 0);
    }
    auto running = transfer(job);
    auto ended = co_await std::move(running);
    co_await stop_workers(job);
    if (!ended && job->fatal) ended = job->fatal;
    if (ended) co_return co_await end_failed(job, std::move(*ended));
    co_return co_await finish(job);
}

// --- entry points ---

namespace {

asio::awaitable<void> run_and_keep(std::shared_ptr<Job> job) {
    auto running = run_job(job);
    DownloadResult result = co_await std::move(running);
    {
        std::lock_guard lock(job->outcome->mutex);
        job->outcome->result = std::move(result);
    }
    job->outcome->done.cancel();
}

DownloadHandle start(std::shared_ptr<Job> job) {
    DownloadHandle handle{job->running, job->cancel, job->outcome, job->own_limiter};
    auto outcome = job->outcome;
    auto running = job->running;
    asio::co_spawn(job->strand, run_and_keep(job), [outcome, running](std::exception_ptr error) {
        if (!error) return;
        {
            std::lock_guard lock(outcome->mutex);
            outcome->thrown = error;
        }
        {
            std::lock_guard lock(running->mutex);
            running->state = RunState::Failed;
        }
        outcome->done.cancel();
    });
    return handle;
}

std::expected<DownloadHandle, DownloadError> resume_with(platform::Runtime& runtime, ResumeState state,
                                                         net::HeaderPairs headers, DownloadOptions options) {
    auto url = net::Url::parse(state.url);
    if (!url) return std::unexpected(DownloadError(net::fail::BadState{"the resume state's address can't be read"}));
    Target target{std::move(headers), DestKind::File, state.dest, std::move(*url)};
    auto job = std::make_shared<Job>(runtime, std::move(target), std::move(options));
    job->mode = StartMode::Resume;
    if (!job->options.checksum && state.checksum) job->options.checksum = state.checksum;
    job->resume = std::move(state);
    return start(std::move(job));
}

}  // namespace

DownloadHandle spawn_download(platform::Runtime& runtime, Target target, DownloadOptions options) {
    return start(std::make_shared<Job>(runtime, std::move(target), std::move(options)));
}

std::expected<DownloadHandle, DownloadError> spawn_resume(platform::Runtime& runtime, const fs::path& side_file,
                                                          net::HeaderPairs extra_headers, DownloadOptions options) {
    const fs::path folder = side_file.parent_path().empty() ? fs::path(".") : side_file.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return std::unexpected(DownloadError(net::fail::DestinationUnavailable{folder.string()}));
    }
    auto state = deserialize_resume_state(side_file);
    if (!state) return std::unexpected(DownloadError(net::fail::BadState{state.error()}));
    if (state->dest.empty()) {
        std::string name = side_file.string();
        if (name.ends_with(kResumeSuffix)) name.resize(name.size() - kResumeSuffix.size());
        state->dest = name;
    }
    return resume_with(runtime, std::move(*state), std::move(extra_headers), std::move(options));
}

std::expected<DownloadHandle, DownloadError> spawn_resume(platform::Runtime& runtime, ResumeState state,
                                                          DownloadOptions options) {
    const fs::path folder = state.dest.parent_path().empty() ? fs::path(".") : state.dest.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return std::unexpected(DownloadError(net::fail::DestinationUnavailable{folder.string()}));
    }
    return resume_with(runtime, std::move(state), {}, std::move(options));
}

DownloadHandle spawn_resume_from_side_file(platform::Runtime& runtime, const fs::path& side_file, Target target,
                                           DownloadOptions options, std::uint64_t bytes_already) {
    auto job = std::make_shared<Job>(runtime, std::move(target), std::move(options));
    job->mode = StartMode::ResumeOrFresh;
    job->side_file_hint = side_file;
    job->running->bytes_done = bytes_already;
    return start(std::move(job));
}

DownloadHandle spawn_continue_by_name(platform::Runtime& runtime, const fs::path& side_file, Target target,
                                      DownloadOptions options) {
    auto job = std::make_shared<Job>(runtime, std::move(target), std::move(options));
    job->mode = StartMode::ContinueOrFresh;
    job->side_file_hint = side_file;
    return start(std::move(job));
}

}  // namespace kzo::engine
