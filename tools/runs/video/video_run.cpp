/*
 * Checks a video request and builds all that its run needs on the caller's thread, then starts one
 * owned thread for the download. The returned handle and that thread share the same state, process
 * slot, control flags and stream control, which is how a snapshot or a stop reaches a run under
 * way. A refused page, path, cookie file or argument comes back before the thread is started. A
 * test of the outcome and the change that depends on it are made within one update of the state.
 */
#include "tools/runs/video/video_run.hpp"

#include <exception>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/js_runtime.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/runs/run_files.hpp"
#include "tools/runs/video/video_finish.hpp"
#include "tools/runs/video_settings.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

// Counted against both limits in path_has_room: a stem may have at most 255 - 67 = 188 units, and
// without long paths the joined path at most 259 - 67 = 192.
constexpr std::size_t kRoom = 67;

// Each byte that is not a UTF-8 continuation byte starts a character, and a lead byte from 0xF0 up
// needs a surrogate pair: "é" (two bytes) counts 1, a four-byte emoji counts 2.
std::size_t utf16_units(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
    return n;
}

// Owns what must last as long as the run and not just as long as the start call.
struct ThreadJob {
    VideoRunJob job;
    VideoRunRecords records;
    std::optional<CookieFile> cookie_file;
    // Held until the run's thread ends.
    std::shared_ptr<StemLock> stem_lock;
};

// The helper folders the run uses are marked in use for the whole run, so an update waits for it.
HelperUse mark_run_tools(const VideoRunJob& job, const std::optional<fs::path>& ffmpeg) {
    std::vector<std::string> others;
    if (ffmpeg) others.push_back(ffmpeg->string());
    if (std::optional<FoundProgram> runtime = find_js_runtime(tools_dir()))
        others.push_back(runtime->exe.string());
    return take_tool_use(job.ytdlp, others);
}

// An exception ends here as a failed outcome; otherwise the progress record would show a run that
// never ends.
void run_thread_body(ThreadJob& t) {
    HelperUse marks = mark_run_tools(t.job, t.records.control->ffmpeg);
    try {
        run_video_download(t.job, t.records);
    } catch (...) {
        // Cleared because video_run_state takes a stopped run with this flag set for one still at
        // work.
        t.records.control->finishing.exchange(false);
        t.records.control->file_made.exchange(false);
        release_helper_slot(*t.records.slot);
        if (t.job.own_fetch) cancel_stream_tasks(*t.job.own_fetch->control);
        t.records.state->update([](VideoProgress& p) {
            // An outcome already recorded, such as a stop, is kept.
            if (!p.running()) return;
            p.outcome =
                RunFailed{engine::RunError::Message{"the video download stopped on an internal error", {}}};
            p.speed = 0;
        });
    }
    // The last child goes here too, not with the caller's handle: a staged switch of its helper is then
    // done on this thread, before the owner's join returns.
    release_helper_slot(*t.records.slot);
    // Last, after the child has left the slot: until then the helper folders must count as in use.
    release_tool_use(std::move(marks));
}

// The job becomes shared so that the closure can be copied. The thread moves it into a local,
// which ties its end to the end of the body and not to the life of the closure. False means that
// no thread was started.
bool start_thread(std::unique_ptr<ThreadJob> job, platform::OwnedThreads& owner) {
    std::shared_ptr<ThreadJob> kept(std::move(job));
    auto started = owner.start("video run", [kept]() mutable {
        // The cookie file goes with the job, as the run ends.
        std::shared_ptr<ThreadJob> t = std::move(kept);
        run_thread_body(*t);
    });
    return started.has_value();
}

std::expected<void, ProcError> check_all(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (auto ok = check_argument(a); !ok) return std::unexpected(ok.error());
    return {};
}

}  // namespace

// The stem has its own limit whatever long_paths says, as a file name is bounded apart from its
// path. With a folder of 160 units and a stem of 40, the joined 201 + 67 = 268 is refused at 259
// but passes with long paths.
bool path_has_room(const fs::path& folder, std::string_view stem, bool long_paths) {
    if (utf16_units(stem) + kRoom > 255) return false;
    std::string joined = platform::lossy_utf8((folder / std::string(stem)).string());
    return utf16_units(joined) + kRoom <= (long_paths ? 32000 : 259);
}

std::expected<VideoRun, ProcError> start_video_download(VideoRequest rq, platform::OwnedThreads& threads) {
    if (auto ok = check_argument(rq.page); !ok) return std::unexpected(ok.error());
    // A look-up made for another selector describes other formats, so it is dropped and the run
    // starts without it.
    if (rq.first_lookup && rq.first_lookup->selector != rq.format_option) rq.first_lookup.reset();
    std::error_code ec;
    // Made absolute before the length check, which then measures the full path; if that fails, the
    // folder stays as given.
    if (!rq.folder.empty())
        if (fs::path absolute = fs::absolute(rq.folder, ec); !ec) rq.folder = absolute;
    if (!path_has_room(rq.folder, rq.stem, rq.long_paths))
        return std::unexpected(ProcError{ProcErrorKind::PathTooLong, {}, (rq.folder / rq.stem).string()});
    // Comes after the page and path checks, so those refusals write no cookie file.
    auto request = write_cookie_file(rq.source, rq.page);
    if (!request) return std::unexpected(request.error());
    const VideoSettings& settings = rq.settings.video;
    // Filled by position: the order must follow the struct's, and the last four values are all
    // bool, so a swap among them would still compile.
    RunArgsInput in{rq.folder,
                    rq.stem,
                    rq.format_option,
                    rq.rate_limit,
                    rq.ffmpeg,
                    rq.subs,
                    rq.part,
                    request->args,
                    rq.own_fetch && rq.own_fetch->runtime,
                    settings.chapters,
                    settings.split_chapters,
                    rq.long_paths};
    RunArgLists lists = build_run_args(in);
    // With a conversion, what is downloaded is not the file saved in the end, so a size known
    // beforehand does not apply.
    if (lists.audio) rq.expected_size.reset();
    auto thread_job = std::make_unique<ThreadJob>();
    VideoRunJob& job = thread_job->job;
    // The empty ending leaves the choice to the selector: "ba", one ending in "/ba", or a
    // conversion such as "mp3:320".
    job.embed_cover = settings.cover && check_format_option(rq.format_option, "");
    // Subtitles belong to whole videos: a part or an audio conversion gets none, and embedding
    // needs ffmpeg.
    if (!rq.subs.langs.empty() && !rq.part && !lists.audio)
        job.subtitles = SubtitleRunSetup{lists.subtitles, rq.subs.automatic,
                                         rq.subs.embed && rq.ffmpeg.has_value(), rq.ffmpeg.has_value()};
    if (job.subtitles)
        if (auto ok = check_all(job.subtitles->base_args); !ok) return std::unexpected(ok.error());
    if (auto ok = check_all(lists.download); !ok) return std::unexpected(ok.error());
    if (auto ok = check_all(lists.formats); !ok) return std::unexpected(ok.error());

    std::optional<std::uint64_t> own_rate;
    if (rq.own_fetch) own_rate = rq.own_fetch->options.speed_limit.rate();
    VideoRun run{std::make_shared<RunState>(), std::make_shared<HelperSlot>(), std::make_shared<RunControl>(),
                 new_stream_control(own_rate)};
    // A plain field without a lock, so it is set before the thread that reads it exists.
    run.control->ffmpeg = rq.ffmpeg;
    if (settings.cookies_browser && !rq.source.private_window && !request->cookie_file)
        run.state->add_log(i18n::format_named(
            i18n::translate("Cookies read from {browser} on this computer (Options → Sites Logins)"),
            {{"browser", settings.cookies_browser->name}}));
    job.ytdlp = rq.ytdlp;
    job.settings = rq.settings;
    job.page = rq.page;
    job.download_args = std::move(lists.download);
    job.lookup_args = request->args;
    job.expected_size = rq.expected_size;
    job.first_lookup = std::move(rq.first_lookup);
    job.file_marker = std::move(rq.file_marker);
    // Gets the same stream control as the handle, so the cancel in stop_video_run reaches these
    // transfers.
    if (rq.own_fetch && rq.own_fetch->runtime)
        job.own_fetch.emplace(StreamFetchSetup{*rq.own_fetch->runtime, rq.own_fetch->options, run.streams});
    // Copied, not moved: a part fetched over own connections needs the list here and in the part
    // job.
    if (job.own_fetch) job.formats_args = lists.formats;
    if (rq.part) job.part = PartJob{lists.formats, rq.ffmpeg, *rq.part};
    thread_job->records = VideoRunRecords{run.state, run.slot, run.control};
    thread_job->cookie_file = std::move(request->cookie_file);
    thread_job->stem_lock = std::move(rq.stem_lock);
    // A stem locked elsewhere does not refuse the run; it then goes on without a lock.
    if (!thread_job->stem_lock)
        if (auto taken = StemLock::try_take(rq.folder, rq.stem))
            thread_job->stem_lock = std::make_shared<StemLock>(std::move(*taken));
    if (!start_thread(std::move(thread_job), threads))
        return std::unexpected(ProcError{ProcErrorKind::Start, "yt-dlp", {}, ProcReason::NoThread});
    return run;
}

// Fields not set here keep the defaults of VideoRequest, so long paths count as allowed.
std::expected<VideoRun, ProcError> start_video_download_simple(
    const fs::path& ytdlp, std::string page, std::string format_option, const fs::path& folder,
    std::string stem, std::optional<fs::path> ffmpeg, LookupSource source, Subs subs,
    std::optional<OwnFetch> own_fetch, RunSettings settings, platform::OwnedThreads& threads,
    std::shared_ptr<StemLock> stem_lock) {
    VideoRequest request;
    request.ytdlp = ytdlp;
    request.page = std::move(page);
    request.format_option = std::move(format_option);
    request.folder = folder;
    request.stem = std::move(stem);
    request.ffmpeg = std::move(ffmpeg);
    request.source = std::move(source);
    request.subs = std::move(subs);
    request.own_fetch = std::move(own_fetch);
    request.settings = std::move(settings);
    request.stem_lock = std::move(stem_lock);
    return start_video_download(std::move(request), threads);
}

// Saving is tested before Recording: a live stream with bytes on disk is Recording until a stop is
// requested, then Saving. A run that is over gives Other, unless it was stopped and its finishing
// still goes on.
VideoRunState video_run_state(const VideoRun& run) {
    VideoRunState result = VideoRunState::Other;
    run.state->update([&](VideoProgress& p) {
        const bool stopped_finishing =
            std::holds_alternative<RunStopped>(p.outcome) && run.control->finishing.load();
        if (!p.running() && !stopped_finishing) return;
        if (run.control->stop_requested.load() || run.control->file_made.load())
            result = VideoRunState::Saving;
        else if (p.fetch_refusal && p.fetch_refusal->kind == FetchRefusal::Kind::Live &&
                 (p.partial_bytes != 0 || p.partial_seen))
            result = VideoRunState::Recording;
    });
    return result;
}

VideoProgress video_run_snapshot(const VideoRun& run) {
    return progress_snapshot(run.state->copy(), run.streams->transferring.load(),
                             run.control->finishing.load());
}

std::optional<FetchRefusal> video_run_fetch_refusal(const VideoRun& run) {
    return run.state->copy().fetch_refusal;
}

// What to do is decided inside the state's update, and the helpers are ended after it. A second
// stop of a recording finds stop_requested set and returns, so it cannot cut the finishing short.
void stop_video_run(const VideoRun& run) {
    bool stop = true;
    run.state->update([&](VideoProgress& p) {
        // A recording being finished ends by itself; a saved file stays saved.
        if (run.control->stop_requested.load() || std::holds_alternative<RunDone>(p.outcome)) {
            stop = false;
            return;
        }
        // A live stream being recorded ends with what was recorded kept: the run finishes it.
        if (p.running() && p.fetch_refusal && p.fetch_refusal->kind == FetchRefusal::Kind::Live &&
            (p.partial_bytes != 0 || p.partial_seen)) {
            // The outcome stays open here, yet the process is still ended below; the flag is set
            // first so that the run's thread can find it when the process goes.
            run.control->stop_requested.exchange(true);
            return;
        }
        p.outcome = RunStopped{};
    });
    if (!stop) return;
    // Follows the recorded stop, since record_run_error never writes over one: the failure of a
    // helper ended here cannot become the run's error.
    stop_watched_helpers(run.control->lookups);
    cancel_stream_tasks(*run.streams);
    // The run's thread fills and empties the slot, so the child is looked at and stopped under its
    // mutex.
    std::lock_guard lock(run.slot->mutex);
    if (run.slot->child) run.slot->child->stop();
}

}  // namespace kzo::tools
