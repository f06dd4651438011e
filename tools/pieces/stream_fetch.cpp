/*
 * Fetches a video's streams one after another, blocking the caller until all are in place or one
 * ends the run. fetch_streams passes over targets already on disk and hands each other plan to
 * fetch_engine for a single file or fetch_pieces for a playlist. Both return an empty optional
 * when their stream is done, and a FetchOutcome when the whole fetch has to end there. A shared
 * Fetch carries the record and the measured sizes, from which report works out progress over the
 * whole video. The watch loops poll the record for a stop, pass it on once, and keep watching
 * until the download has ended.
 */
#include "tools/pieces/stream_fetch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <system_error>
#include <thread>

#include "engine/failure/failure_texts.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/request/send_request.hpp"
#include "engine/task/download.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/overloaded.hpp"
#include "platform/text/text.hpp"
#include "tools/pieces/piece_download.hpp"
#include "tools/streams/playlist_fetch.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

// Pause between two looks at a running download, and so roughly the longest that a stop request
// waits before a watch loop passes it on.
constexpr auto kPoll = std::chrono::milliseconds(200);
// k·S / m must not overflow before the division.
__extension__ using Wide = unsigned __int128;

// Adds, but stays at the largest 64-bit value instead of wrapping, since a wrapped sum would make
// a huge total look tiny. The test subtracts b from the maximum, so the check itself can't
// overflow.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// A run notice of a catalogue source text, worded in the interface language as it is written.
void add_notice(StreamRunRecord& record, std::string_view source,
                std::initializer_list<i18n::NamedValue> values) {
    // The source text is the key for the translation, so it goes to translate with its {names}
    // still unfilled; the values are put in afterwards.
    record.add_run_notice(i18n::format_named(i18n::translate(source), values));
}

FetchOutcome done() {
    return FetchOutcome{FetchOutcome::Kind::Done, std::nullopt, std::nullopt};
}
FetchOutcome stopped() {
    return FetchOutcome{FetchOutcome::Kind::Stopped, std::nullopt, std::nullopt};
}
FetchOutcome failed(StreamFailure failure) {
    return FetchOutcome{FetchOutcome::Kind::Failed, std::nullopt, std::move(failure)};
}

// What the steps of one fetch_streams call share. Apart from relookup and sizes the members are
// references, so the caller's plans, setup, page and record must outlive it.
struct Fetch {
    const std::vector<StreamPlan>& plans;
    const StreamFetchSetup& setup;
    const net::Url& page;
    std::shared_ptr<const FormatRelookup> relookup;
    StreamRunRecord& record;
    // Measured sizes by plan index, empty until something is known. They override the plans' sizes
    // in expected_stream_sizes, so a total can change while a stream is running.
    std::vector<std::optional<std::uint64_t>> sizes;
};

// Turns the progress of one stream into progress of the whole video. With expected sizes 100, 50
// and 30, current 1 and 20 bytes done, the record gets 120 done of 180. The streams before the
// current one count as complete, with 0 for an unknown size.
void report(Fetch& f, std::size_t current, std::uint64_t done_bytes, const std::vector<engine::Segment>& own,
            std::vector<engine::ConnectionRow> rows, std::optional<engine::StatusDetail> detail) {
    const auto expected = expected_stream_sizes(f.plans, f.sizes);
    std::uint64_t before = 0, total = 0;
    bool has_total = true;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i < current) before = sat_add(before, expected[i].value_or(0));
        // One unknown size is enough to withdraw the total. The sum stops growing there, so the
        // total passed on means something only together with has_total.
        if (!expected[i]) has_total = false;
        if (has_total) total = sat_add(total, *expected[i]);
    }
    std::uint64_t speed = 0;
    // The speeds have to be added up before rows is moved into the progress below.
    for (const auto& row : rows) speed = sat_add(speed, row.speed);
    StreamProgress progress{run_segments(expected, current, own), std::move(rows), f.plans[current].address,
                            std::move(detail)};
    f.record.record_stream_progress(sat_add(before, done_bytes), has_total, total, speed,
                                    std::move(progress));
}

// The target's URL is the page, not the stream's address. The stream's own link reaches the engine
// through options.unlocker, which fetch_engine sets beforehand.
engine::DownloadHandle spawn_stream_download(platform::Runtime& runtime, const net::Url& page,
                                             const StreamPlan& plan, engine::DownloadOptions options) {
    engine::Target target;
    target.kind = engine::DestKind::File;
    target.dest = plan.path;
    target.url = page;
    return engine::spawn_download(runtime, std::move(target), std::move(options));
}

// Watches the engine download until it ends; its end state, none when it went.
std::optional<engine::RunState> watch_engine(Fetch& f, std::size_t i) {
    StreamControl& control = *f.setup.control;
    std::uint64_t last_line = 0;
    bool cancel_sent = false;
    for (;;) {
        std::optional<engine::Snapshot> snap;
        {
            // The handle is shared through the control, so it is read under the mutex. The lock
            // covers just the snapshot; reporting, cancelling and sleeping happen without it.
            std::lock_guard lock(control.engine_mutex);
            if (control.engine_download) snap = engine::download_snapshot(*control.engine_download);
        }
        if (!snap) return std::nullopt;
        // A snapshot can bring lines that an earlier one already had. The number of the last line
        // passed on keeps them from being written to the record twice.
        for (const auto& line : snap->log) {
            if (line.number <= last_line) continue;
            f.record.add_run_notice(line.text);
            last_line = line.number;
        }
        // A size the engine doesn't know yet leaves the earlier value in place. It is stored
        // before the report, which reads it from f.sizes.
        if (snap->size) f.sizes[i] = snap->size;
        report(f, i, snap->bytes_done, snap->segments, snap->rows, snap->detail);
        // Checked after the notices and the report, so the final snapshot still reaches the
        // record.
        if (engine::has_ended(snap->state)) return snap->state;
        // The cancel is sent once and the loop goes on, because the engine needs time to wind down
        // and its end state is what the caller is waiting for.
        if (f.record.run_stop_asked() && !cancel_sent) {
            cancel_stream_tasks(control);
            cancel_sent = true;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

// Turns the engine's end state and result into the fetch's answer; an empty optional means the
// stream is in place and the next one can start. A stop is looked for first, so a cancelled
// download isn't reported as a failure.
std::optional<FetchOutcome> engine_outcome(Fetch& f, std::size_t i, std::optional<engine::RunState> end,
                                           const std::optional<engine::DownloadResult>& result) {
    const StreamPlan& plan = f.plans[i];
    const bool cancelled = result && !*result && result->error().get<net::fail::Cancelled>();
    if (end == engine::RunState::Stopped || cancelled) return stopped();
    if (end == engine::RunState::Complete && result && *result) {
        // The later steps expect the file at the planned path, so a finished download under
        // another name counts as a failure that names both paths.
        if ((*result)->path != plan.path)
            return failed(stream_failure::SavedElsewhere{(*result)->path, plan.path});
        f.sizes[i] = (*result)->size;
        return std::nullopt;
    }
    // Reached with no result at all, or with a successful result whose end state was not Complete.
    // Past this line the result surely holds an error, which the next line reads.
    if (!result || *result) return failed(stream_failure::EngineLost{});
    return failed(TransferFailure{transfer_failure::Engine{result->error()}, std::nullopt, std::nullopt});
}

// One engine download of the stream, resumed from its side file when there is one.
std::optional<engine::DownloadHandle> resume_or_start(Fetch& f, std::size_t i,
                                                      const engine::DownloadOptions& options) {
    const StreamPlan& plan = f.plans[i];
    const fs::path side = engine::resume_file_path(plan.path);
    std::error_code ec;
    if (fs::exists(side, ec)) {
        // The options are passed on without being moved, because the fresh start below needs them
        // again when the resume is refused.
        auto resumed = engine::spawn_resume(f.setup.runtime, side, {}, options);
        if (resumed) return std::move(*resumed);
        add_notice(f.record,
                   "Format {format}: its saved progress can't be continued ({failure}); starting it again",
                   {{"format", plan.format_id},
                    {"failure", run_line_error_text(engine::RunError(resumed.error()))}});
        // The side file and the part file go together: the new download starts from nothing, and a
        // side file left behind would also keep already_fetched from accepting the target later.
        fs::remove(side, ec);
        fs::remove(engine::part_file_path(plan.path), ec);
    }
    return spawn_stream_download(f.setup.runtime, f.page, plan, options);
}

// Publishes the handle in the control while the download runs, so that other holders of the
// control can reach it, then takes it back to collect the result. The end state is returned
// through end. The result stays empty when the handle is no longer in the control.
std::optional<engine::DownloadResult> run_engine(Fetch& f, std::size_t i, engine::DownloadHandle handle,
                                                 std::optional<engine::RunState>& end) {
    StreamControl& control = *f.setup.control;
    control.transferring.store(true);
    set_engine_download(control, std::move(handle));
    end = watch_engine(f, i);
    std::optional<engine::DownloadResult> result;
    if (auto taken = take_engine_download(control)) {
        auto waited = f.setup.runtime.run_on_this_thread(engine::wait_download(*taken));
        // An error here means that the waiting itself threw, and it is thrown on to the caller. A
        // failed download is no exception; it comes back inside the result.
        if (!waited) std::rethrow_exception(waited.error());
        result = std::move(*waited);
    }
    control.transferring.store(false);
    return result;
}

// Fetches a one-file stream through the engine, with at most one restart when a renewed address
// turns out to give a different file.
std::optional<FetchOutcome> fetch_engine(Fetch& f, std::size_t i) {
    const StreamPlan& plan = f.plans[i];
    auto url = net::Url::parse(plan.address);
    if (!url) return failed(stream_failure::NotWebAddress{});
    // A plan's size is taken as known just when it is exact. An estimate would make the right file
    // look like another one.
    std::optional<std::uint64_t> known = plan.size_exact ? plan.size : std::nullopt;
    engine::UnlockedLink first = stream_link_for(*url, plan.headers, known);
    for (int attempt = 0;; ++attempt) {
        // Built anew for each attempt, so a restart takes up the speed limit in force at that
        // moment.
        engine::DownloadOptions options =
            engine_stream_options(f.setup.options, plan, current_speed_limit(*f.setup.control));
        auto link = std::make_shared<StreamLink>(f.setup.runtime, known, plan.format_id, f.relookup, first);
        options.unlocker = link;
        std::optional<engine::RunState> end;
        auto handle = resume_or_start(f, i, options);
        const auto result = run_engine(f, i, std::move(*handle), end);
        const bool changed = result && !*result && result->error().get<engine::fail::FileChanged>();
        auto other = link->renewed_other_file();
        // A restart needs both signs: the engine failed because the file changed, and the link
        // holds a renewed address of another file. The second attempt returns here whatever
        // happened, which bounds the loop.
        if (!changed || !other || attempt > 0) return engine_outcome(f, i, end, result);
        // A renewed address of another exact size is another file: the stream starts over from it.
        add_notice(f.record,
                   "Format {format}: its new address gives a file of another size; starting it again",
                   {{"format", plan.format_id}});
        std::error_code ec;
        // Bytes of the old file must not be continued with bytes of the new one, so both leftovers
        // go before the next attempt looks for a side file.
        fs::remove(engine::resume_file_path(plan.path), ec);
        fs::remove(engine::part_file_path(plan.path), ec);
        // The next link starts from the renewed address, and the size known for it replaces the
        // old one. With the old size kept, the new file would be taken for a changed one again.
        first = std::move(*other);
        known = first.size;
    }
}

// Where the piece download's coroutine and the thread watching it meet. The mutex guards outcome
// and ended. The slot is held by shared_ptr on both sides, so neither depends on how long the
// other lives.
struct PiecesSlot {
    std::mutex mutex;
    std::condition_variable ended_now;  // the watcher hears of the end at once, not at its next look
    std::optional<PiecesOutcome> outcome;
    bool ended = false;
};

// Runs the piece download and leaves its outcome in the slot. If the download throws, the outcome
// stays empty, and run_pieces returns that as none.
asio::awaitable<void> pieces_into(platform::Runtime& runtime, PiecesRequest request,
                                  std::shared_ptr<PiecesSlot> slot) {
    auto running = download_pieces(runtime, std::move(request));
    // The lock is taken after the co_await, so the mutex isn't held while the download is
    // suspended.
    PiecesOutcome outcome = co_await std::move(running);
    std::lock_guard lock(slot->mutex);
    slot->outcome = std::move(outcome);
}

// Passes on the log lines from index taken onwards and moves taken past them, so the next call
// begins where this one stopped.
void take_piece_notices(Fetch& f, std::size_t i, const PiecesState& state, std::size_t& taken) {
    for (auto& line : piece_log_from(state, taken)) {
        ++taken;
        add_notice(f.record, "Format {format}: {line}", {{"format", f.plans[i].format_id}, {"line", line}});
    }
}

void report_pieces(Fetch& f, std::size_t i, const PiecesState& state) {
    const auto pieces = piece_progress_copy(state);
    // The estimate is stored before report is called, because both the total and the stream's
    // segments are built from it.
    f.sizes[i] =
        pieces_size_estimate(pieces.size(), state.finished_pieces.load(), state.finished_bytes.load(),
                             state.received_bytes.load(), f.plans[i].size);
    report(f, i, state.received_bytes.load(), piece_segments(f.sizes[i].value_or(0), pieces),
           connection_rows_copy(state), std::nullopt);
}

// Starts the piece download and watches it every 200 ms until it ends; its outcome, none when it died.
std::optional<PiecesOutcome> run_pieces(Fetch& f, std::size_t i, StreamPieces pieces,
                                        platform::CancelToken token) {
    const StreamPlan& plan = f.plans[i];
    auto state = std::make_shared<PiecesState>();
    // The refresh data is shared with the refresher below, which keeps it alive for as long as the
    // download may ask for new pieces.
    auto refresh = std::make_shared<PiecesRefresh>(
        PiecesRefresh{f.setup.runtime, f.setup.options, plan.format_id, f.relookup, token});
    PiecesRequest request;
    request.options = f.setup.options;
    request.headers = headers_from_pairs(plan.headers);
    request.origin = plan.address;
    request.pieces = std::move(pieces.pieces);
    request.target = target::Joined{plan.path, plan.format_id};
    request.limiter = f.setup.control->limiter;
    request.cancel = token;
    request.state = state;
    request.refresher =
        std::make_shared<const PiecesRefresher>([refresh] { return refresh_pieces(*refresh); });
    request.browser_client = std::move(pieces.browser_client);
    auto slot = std::make_shared<PiecesSlot>();
    // The completion handler sets ended whether the coroutine returned or threw. The exception
    // itself is dropped here; an ended slot without an outcome stands for it.
    f.setup.runtime.spawn(pieces_into(f.setup.runtime, std::move(request), slot), [slot](std::exception_ptr) {
        {
            std::lock_guard lock(slot->mutex);
            slot->ended = true;
        }
        // Notified after the lock is released, so the woken watcher doesn't run straight into a
        // mutex that is still held.
        slot->ended_now.notify_all();
    });
    std::size_t taken = 0;
    bool cancel_sent = false;
    for (;;) {
        {
            std::lock_guard lock(slot->mutex);
            if (slot->ended) break;
        }
        take_piece_notices(f, i, *state, taken);
        report_pieces(f, i, *state);
        // This also catches a stop asked while the playlist was still being read, before there was
        // a token to cancel.
        if (f.record.run_stop_asked() && !cancel_sent) {
            token.cancel();
            cancel_sent = true;
        }
        std::unique_lock lock(slot->mutex);
        // The predicate covers an end that comes between the check at the top of the loop and this
        // wait: ended is then already true and the wait returns at once.
        slot->ended_now.wait_for(lock, kPoll, [&] { return slot->ended; });
    }
    // Lines logged between the last look and the end would be lost without this final round.
    take_piece_notices(f, i, *state, taken);
    std::lock_guard lock(slot->mutex);
    return slot->outcome;
}

// Fetches a stream in pieces: reads its playlist, runs the pieces, then turns their outcome into
// the fetch's answer. As with fetch_engine, an empty optional means done.
std::optional<FetchOutcome> fetch_pieces(Fetch& f, std::size_t i) {
    const StreamPlan& plan = f.plans[i];
    StreamControl& control = *f.setup.control;
    auto read = f.setup.runtime.run_on_this_thread(fetch_media_playlist(plan, f.setup.options));
    // There are two layers of failure. The outer one means that reading the playlist threw; the
    // inner one is a playlist failure, which becomes a refusal if playlist_refusal recognises it
    // and a plain failure otherwise.
    if (!read) return failed(stream_failure::TransferLost{});
    if (!*read) {
        if (std::optional<FetchRefusal> refusal = playlist_refusal(read->error()))
            return FetchOutcome{FetchOutcome::Kind::Refused, std::move(refusal), std::nullopt};
        return failed(std::move(read->error()));
    }
    // Counted now, because the playlist is moved into run_pieces and the notice at the end still
    // needs the number.
    const std::size_t count = (*read)->pieces.size();
    platform::CancelToken token;
    set_pieces_cancel(control, token);
    control.transferring.store(true);
    const std::optional<PiecesOutcome> outcome = run_pieces(f, i, std::move(**read), token);
    set_pieces_cancel(control, std::nullopt);
    control.transferring.store(false);
    if (!outcome) return failed(stream_failure::TransferLost{});
    switch (outcome->kind) {
        case PiecesOutcome::Kind::Done:
            // The joined file's real byte count replaces the last estimate, so the streams after
            // this one are laid out from the right offset.
            f.sizes[i] = outcome->bytes;
            add_notice(
                f.record, "Format {format}: {count} pieces joined into {path}",
                {{"format", plan.format_id}, {"count", std::to_string(count)}, {"path", plan.path.string()}});
            return std::nullopt;
        case PiecesOutcome::Kind::Stopped:
            return stopped();
        case PiecesOutcome::Kind::Failed:
            break;
    }
    if (!outcome->failure) return failed(stream_failure::TransferLost{});
    return failed(*outcome->failure);
}

// A target in place without a resume side file was fetched before; one of another size than the plan's
// exact size is kept aside and fetched again.
bool already_fetched(Fetch& f, std::size_t i) {
    const StreamPlan& plan = f.plans[i];
    std::error_code ec;
    if (fs::exists(engine::resume_file_path(plan.path), ec) || !fs::is_regular_file(plan.path, ec))
        return false;
    const auto size = fs::file_size(plan.path, ec);
    // With an exact plan size of 1000 and 900 bytes on disk, clip.mp4 becomes "clip (recording
    // 1).mp4" and false is returned, so the stream is fetched again. A size that is not exact
    // proves nothing, and the file is then accepted as it is.
    if (!ec && plan.size_exact && plan.size && *plan.size != size) {
        for (int n = 1; n < 1000; ++n) {
            fs::path aside =
                plan.path.parent_path() / (plan.path.stem().string() + fmt::format(" (recording {})", n) +
                                           plan.path.extension().string());
            if (fs::exists(aside, ec)) continue;
            fs::rename(plan.path, aside, ec);
            if (!ec) return false;
        }
    }
    f.sizes[i] = ec ? std::nullopt : std::optional(size);
    return true;
}

}  // namespace

engine::RunError stream_failure_error(const StreamFailure& failure) {
    using namespace stream_failure;
    using engine::RunError;
    using Message = RunError::Message;
    // The visit must handle each alternative of StreamFailure: one added to the variant without a
    // lambda here doesn't compile. The messages keep their {names} and values apart, so they can
    // be worded later.
    return std::visit(
        platform::Overloaded{
            [](const TransferFailure& e) { return transfer_failure_error(e); },
            [](const MediaPlaylistFailure& e) { return media_playlist_failure_error(e); },
            [](const SavedElsewhere& e) {
                return RunError(Message{"the stream was saved as {saved} instead of {planned}",
                                        {{"saved", e.saved.string()}, {"planned", e.planned.string()}}});
            },
            [](const EngineLost&) {
                return RunError(Message{"the engine stopped", {}});
            },
            [](const NotWebAddress&) {
                return RunError(Message{"the stream's address is not a web address", {}});
            },
            [](const TransferLost&) {
                return RunError(Message{"the pieces stopped on an internal error", {}});
            },
        },
        failure);
}

std::string stream_failure_text(const StreamFailure& failure) {
    return engine::run_error_log_text(stream_failure_error(failure));
}

// Looks for a status in two places per kind of failure: an answer recorded directly, or a status
// error inside the engine's failure. The fetch's own checks, such as EngineLost, carry none.
std::optional<std::uint16_t> answered_status(const StreamFailure& failure) {
    const auto engine_status = [](const engine::DownloadFailure& e) -> std::optional<std::uint16_t> {
        if (const auto* status = e.get<net::fail::Status>()) return status->code;
        return std::nullopt;
    };
    if (const auto* transfer = std::get_if<TransferFailure>(&failure)) {
        if (const auto* answered = std::get_if<transfer_failure::Answered>(&transfer->cause))
            return answered->status;
        if (const auto* engine = std::get_if<transfer_failure::Engine>(&transfer->cause))
            return engine_status(engine->failure);
    } else if (const auto* playlist = std::get_if<MediaPlaylistFailure>(&failure)) {
        if (const auto* answered = std::get_if<playlist_failure::Answered>(playlist)) return answered->status;
        if (const auto* fetch = std::get_if<playlist_failure::Fetch>(playlist))
            return engine_status(fetch->failure);
    }
    return std::nullopt;
}

engine::RunError fetch_failure_error(const FetchOutcome& outcome) {
    if (!outcome.failure) return engine::RunError::Words{};
    return stream_failure_error(*outcome.failure);
}

std::string fetch_failure_text(const FetchOutcome& outcome) {
    return engine::run_error_log_text(fetch_failure_error(outcome));
}

// Refusals use their own kind as the number, so the values of FetchRefusal's kinds must stay below
// 5, where the other outcomes begin.
int FetchOutcome::number() const {
    switch (kind) {
        case Kind::Refused:
            return refusal ? static_cast<int>(refusal->kind) : 0;
        case Kind::Done:
            return 5;
        case Kind::Stopped:
            return 6;
        case Kind::Failed:
            break;
    }
    return 7;
}

// Goes through the plans in order and ends at the first stream that doesn't finish. Streams
// completed before that stay on disk, and a later call passes over them through already_fetched.
FetchOutcome fetch_streams(const std::vector<StreamPlan>& plans, const StreamFetchSetup& setup,
                           const net::Url& page, std::shared_ptr<const FormatRelookup> relookup,
                           StreamRunRecord& record) {
    Fetch f{plans,  setup,
            page,   std::move(relookup),
            record, std::vector<std::optional<std::uint64_t>>(plans.size())};
    bool waited = false;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (record.run_stop_asked()) return stopped();
        if (already_fetched(f, i)) continue;
        // Waits once, before the first stream that really has to be fetched, and for the latest
        // time among all plans. If the targets are all in place, there is no wait.
        if (!waited) {
            std::optional<std::uint64_t> latest;
            for (const auto& plan : plans)
                if (plan.available_at) latest = std::max(latest.value_or(0), *plan.available_at);
            auto notice = [&](std::string text) { record.add_run_notice(std::move(text)); };
            if (wait_for_availability(latest, notice, [&] { return record.run_stop_asked(); }))
                return stopped();
        }
        std::error_code ec;
        fs::create_directories(plans[i].path.parent_path(), ec);
        const bool one_file = std::holds_alternative<fetch::OneFile>(plans[i].fetch);
        if (auto end = one_file ? fetch_engine(f, i) : fetch_pieces(f, i)) return *end;
        waited = true;
    }
    return done();
}

std::vector<std::optional<std::uint64_t>> expected_stream_sizes(
    const std::vector<StreamPlan>& plans, const std::vector<std::optional<std::uint64_t>>& sizes) {
    std::vector<std::optional<std::uint64_t>> out;
    // An index beyond the end of sizes counts as not measured, so a shorter list, even an empty
    // one, is fine.
    for (std::size_t i = 0; i < plans.size(); ++i)
        out.push_back(i < sizes.size() && sizes[i] ? sizes[i] : plans[i].size);
    return out;
}

// Lays the streams end to end. With sizes 100, 50 and 30, current 1 and an own segment 0, 20, 50,
// the result is 0-100 full, 100-150 written up to 120, and 150-180 empty. A later stream of
// unknown size gets no segment, since it would have no width.
std::vector<engine::Segment> run_segments(const std::vector<std::optional<std::uint64_t>>& expected,
                                          std::size_t current, const std::vector<engine::Segment>& own) {
    std::vector<engine::Segment> out;
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::uint64_t size = expected[i].value_or(0);
        if (i < current) {
            out.push_back({offset, sat_add(offset, size), sat_add(offset, size)});
        } else if (i == current) {
            for (const auto& s : own)
                out.push_back({sat_add(offset, s.start), sat_add(offset, s.written), sat_add(offset, s.end)});
        } else if (size > 0) {
            out.push_back({offset, offset, sat_add(offset, size)});
        }
        offset = sat_add(offset, size);
    }
    return out;
}

// Trusts the finished pieces more as they grow in number. With 10 pieces, 4 of them done and 4000
// bytes, the average of 1000 gives 10000. With one or two done, the plan's size is preferred, as
// so few can be far from typical.
std::optional<std::uint64_t> pieces_size_estimate(std::uint64_t count, std::uint64_t done_pieces,
                                                  std::uint64_t done_bytes, std::uint64_t received,
                                                  std::optional<std::uint64_t> plan_size) {
    std::optional<std::uint64_t> estimate;
    const auto scaled = [&] {
        // Called just when done_pieces is above 0, so the division is sound. The test below holds
        // the product at the maximum instead of letting it wrap.
        const std::uint64_t each = done_bytes / done_pieces;
        return count != 0 && each > std::numeric_limits<std::uint64_t>::max() / count
                   ? std::numeric_limits<std::uint64_t>::max()
                   : each * count;
    };
    if (done_pieces == count && count > 0)
        estimate = done_bytes;
    else if (done_pieces > 2)
        estimate = scaled();
    else if (done_pieces > 0)
        estimate = plan_size ? *plan_size : scaled();
    else
        estimate = plan_size;
    if (!estimate) return std::nullopt;
    // An estimate below what has already arrived would show more than the whole, so the received
    // bytes are its lower bound.
    return std::max(*estimate, received);
}

// Gives each piece an equal share of the size, whatever its real length. For size 100 and 3 pieces
// the bounds are 0, 33, 66 and 100: each end is computed like the next start, so rounding leaves
// no gaps and the last end is the size itself.
std::vector<engine::Segment> piece_segments(std::uint64_t size, const std::vector<PieceProgress>& pieces) {
    const std::uint64_t m = std::max<std::uint64_t>(1, pieces.size());
    std::vector<engine::Segment> out;
    for (std::uint64_t k = 0; k < pieces.size(); ++k) {
        const auto start = static_cast<std::uint64_t>(static_cast<Wide>(k) * size / m);
        const auto end = static_cast<std::uint64_t>(static_cast<Wide>(k + 1) * size / m);
        const PieceProgress& p = pieces[k];
        double fill = 0;
        // Without a known size a started piece is drawn half full. The cap at 1.0 keeps a piece
        // that received more than its stated size inside its share.
        if (p.size && *p.size > 0)
            fill = std::min(1.0, static_cast<double>(p.received) / static_cast<double>(*p.size));
        else if (p.received > 0)
            fill = 0.5;
        const double written = static_cast<double>(end - start) * fill;
        out.push_back({start, start + (written > 0 ? static_cast<std::uint64_t>(written) : 0), end});
    }
    return out;
}

engine::DownloadOptions engine_stream_options(const engine::DownloadOptions& run, const StreamPlan& plan,
                                              std::optional<std::uint64_t> rate) {
    engine::DownloadOptions options = run;
    // The stream's rate replaces the run's limit even when there is none: an empty rate switches
    // the limit off.
    options.speed_limit = engine::SpeedLimit{rate.has_value(), rate.value_or(0)};
    const auto* one = std::get_if<fetch::OneFile>(&plan.fetch);
    options.chunk_size = one ? one->chunk_size : std::nullopt;
    for (const auto& [name, value] : plan.headers) {
        // Header names are compared without regard to case, and the first user agent found wins.
        if (!platform::equal_ignoring_ascii_case(name, "user-agent")) continue;
        engine::set_user_agent(options, value);
        break;
    }
    engine::clear_request_extras(options);
    return options;
}

}  // namespace kzo::tools
