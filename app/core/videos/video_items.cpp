/*
 * Starts the yt-dlp run of a list item and translates what the run reports into what the list, the
 * tray panel and a removal with files need. start_video_item gathers the programs, the speed limit
 * and the request, starts the run and stores a VideoItemRun as the item's task. That object keeps
 * the run's handle with the folder, the stem and the files found there before the start, and
 * answers later questions from the run's current state. The conversions are free functions over
 * plain values, so they work without a live run.
 */
#include "app/core/videos/video_items.hpp"

#include <algorithm>
#include <utility>

#include "app/core/commands/command_context.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/galleries/gallery_items.hpp"
#include "app/core/intake/video/video_settings.hpp"
#include "app/core/tick/run_refresh.hpp"
#include "app/core/view/commands/start_helpers.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/part/origin_mark.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/runs/run_files.hpp"
#include "tools/streams/stream_control.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// Compares path text only; the disk isn't read and links aren't followed. For the folder
// /d/videos, the file /d/videos/../clip.fr.vtt normalizes to /d/clip.fr.vtt, whose relative path
// starts with "..", so it is outside.
bool lies_in(const fs::path& file, const fs::path& folder) {
    const fs::path rel = file.lexically_normal().lexically_relative(folder.lexically_normal());
    // An empty result means the two paths can't be related, for example an absolute and a relative
    // one; it has to be ruled out before the first part is read. "." is the folder itself, which
    // isn't a file in it.
    return !rel.empty() && rel != "." && *rel.begin() != "..";
}

// The two are not equal: without yt-dlp the start fails, without ffmpeg the request simply goes
// out with no path for it.
struct VideoPrograms {
    std::optional<tools::Installed> ytdlp;
    std::optional<tools::Installed> ffmpeg;
};

VideoPrograms video_programs(const CommandState& commands, std::uint64_t id) {
    auto tools = tools::tools_dir();
    // With no tools folder both programs stay empty, which start_video_item then reports as yt-dlp
    // missing.
    if (!tools) return {};
    VideoPrograms out;
    // A start repeated after a helper look-up takes the program's own copy, staged ones included,
    // so that it runs the new version. If there is none, the usual finder below decides, as for
    // every other start.
    if (commands.starting.retried_after_update.contains(id))
        out.ytdlp = tools::installed_or_staged(*tools, tools::ToolKind::YtDlp);
    if (!out.ytdlp) out.ytdlp = tools::find_helper(*tools, tools::ToolKind::YtDlp);
    out.ffmpeg = tools::find_helper(*tools, tools::ToolKind::Ffmpeg);
    return out;
}

// The run's streams take the item's share of the speed cap rather than its own limit alone.
engine::DownloadOptions video_options(const Starter& st, const StartRequest& start, std::uint64_t id,
                                      LimitPair limit) {
    engine::DownloadOptions options = helper_run_options(st, start, id);
    options.speed_limit.on = limit.on;
    options.speed_limit.bytes_per_sec = limit.bytes_per_sec;
    return options;
}

// Expects `programs.ytdlp` and `item.video` to be set, as both are read without a test;
// start_video_item checks them before calling.
tools::VideoRequest video_request(const Starter& st, const model::Item& item, const StartRequest& start,
                                  const VideoPrograms& programs, LimitPair limit) {
    tools::VideoRequest rq;
    rq.ytdlp = programs.ytdlp->exe;
    rq.page = item.url;
    rq.format_option = item.video->selector;
    rq.folder = item.dest.parent_path();
    // A destination of /d/clip.mp4 gives the folder /d and the stem "clip". A destination without
    // a stem falls back to "video", so the run's files can still be found by name.
    rq.stem = item.dest.has_stem() ? platform::lossy_utf8(item.dest.stem().native()) : "video";
    if (limit.on) rq.rate_limit = limit.bytes_per_sec;
    if (programs.ffmpeg) rq.ffmpeg = programs.ffmpeg->exe;
    rq.expected_size = item.size;
    rq.source = browser_data_of(start.request, item.private_window);
    rq.subs = tools::Subs{item.video->subs.langs, item.video->subs.embed, item.video->subs.automatic};
    if (item.video->part)
        rq.part = tools::Part{item.video->part->from, item.video->part->to, item.video->part->exact};
    // Takes the stored look-up out of the start state, so it serves this start only and a later
    // start of the same item won't meet it again.
    if (auto first = st.store.commands.starting.first_lookups.extract(item.id))
        rq.first_lookup = *first.mapped();
    if (st.settings.now().mark_downloads) {
        // The address is copied into the callback, because the callback lives on with the request
        // while `item` is only a reference into the list.
        rq.file_marker =
            std::make_shared<const tools::FileMarker>([address = item.url](const fs::path& file) {
                engine::mark_of_the_web(file, address, std::nullopt);
            });
    }
    // Hands over a plain pointer that doesn't share ownership, so the runtime has to outlive the
    // run.
    if (st.reach.runtime)
        rq.own_fetch = tools::OwnFetch{st.reach.runtime.get(), video_options(st, start, item.id, limit)};
    rq.settings = run_settings_of(st.settings.now(), *st.reach.network.snapshot(), st.reach.relay);
    return rq;
}

// Ends a start that can't go on: the item turns to Error with the text, and a start the user
// wanted to see still opens its window, so the reason is visible there.
void failed(const Store& store, const model::Settings& settings, std::uint64_t id, std::string text,
            bool show) {
    store.list.set_status(id, model::DownloadStatus::Error, text);
    if (show) open_progress_window(store.commands, settings, id);
}

}  // namespace

engine::Snapshot video_snapshot(const tools::VideoProgress& progress) {
    engine::Snapshot s = gallery_snapshot(progress);
    if (const auto* done = std::get_if<tools::RunDone>(&progress.outcome)) s.path = done->path;
    // Tests whether a list of left files exists, not whether it has entries: an empty one still
    // marks a failed join. The inner error is taken in its log wording, so it stays English inside
    // a translated sentence.
    if (s.state == engine::RunState::Failed && progress.left_files)
        s.error = join_failure(s.error ? engine::run_error_log_text(*s.error) : std::string(),
                               *progress.left_files);
    return s;
}

// Returns a catalogue message with its values, not a finished sentence, so it can be shown in the
// interface language of the moment and logged in English. The parts /d/clip.f137.mp4 and
// /d/clip.f140.m4a become "clip.f137.mp4, clip.f140.m4a".
engine::RunError join_failure(std::string error, const std::vector<fs::path>& left) {
    std::string files;
    for (const fs::path& file : left) {
        const std::string name = platform::lossy_utf8(file.filename().native());
        // A path that ends in a separator has no file name and would leave a stray comma in the
        // list.
        if (name.empty()) continue;
        files += (files.empty() ? "" : ", ") + name;
    }
    if (files.empty())
        return engine::RunError::Message{"its picture and sound couldn't be joined into one file ({error})",
                                         {{"error", std::move(error)}}};
    return engine::RunError::Message{
        "its picture and sound couldn't be joined into one file ({error}). What was downloaded "
        "stays in the folder for Resume to join again ({files}); deleting the download with \"Also "
        "delete the file from disk\" removes it",
        {{"error", std::move(error)}, {"files", std::move(files)}}};
}

// The state's numeric value is the code sent on. The third field stays empty here and is filled in
// by VideoItemRun::video_stop_state, which has the run to ask.
VideoStopState video_stop_state_of(tools::VideoRunState state, bool outcome_known) {
    return VideoStopState{static_cast<std::uint8_t>(state), outcome_known, std::nullopt};
}

std::optional<HelperFetch> helper_fetch_of(const std::optional<tools::FetchRefusal>& refusal) {
    if (!refusal) return std::nullopt;
    using Kind = tools::FetchRefusal::Kind;
    using Why = HelperFetch::Why;
    // Only Protocol carries a detail along. NoAddress has no reason of its own on the other side,
    // so it leaves the switch and becomes Other.
    switch (refusal->kind) {
        case Kind::Live:
            return HelperFetch{Why::Live, {}};
        case Kind::InPieces:
            return HelperFetch{Why::InPieces, {}};
        case Kind::Protocol:
            return HelperFetch{Why::Protocol, refusal->protocol};
        case Kind::Protected:
            return HelperFetch{Why::Protected, {}};
        case Kind::NoAddress:
            break;
    }
    return HelperFetch{Why::Other, {}};
}

std::vector<fs::path> video_written_files(const fs::path& folder, const std::set<fs::path>& before,
                                          const std::vector<fs::path>& now,
                                          const tools::VideoProgress& progress) {
    std::vector<fs::path> out;
    const auto add = [&](const fs::path& file) {
        // A file that was there before the run stays out even if the run's own record names it, so
        // a removal with files doesn't take it.
        if (!lies_in(file, folder) || before.contains(file)) return;
        // A linear search instead of a set keeps the order in which files were added, with the
        // listed ones first.
        if (std::find(out.begin(), out.end(), file) == out.end()) out.push_back(file);
    };
    for (const fs::path& file : now) add(file);
    for (const fs::path& file : progress.subtitle_files) add(file);
    for (const fs::path& file : progress.chapter_files) add(file);
    return out;
}

std::vector<std::string> subtitle_notes(const std::vector<tools::SubtitleResult>& results,
                                        std::string_view site) {
    std::vector<std::string> notes;
    for (const tools::SubtitleResult& r : results) {
        const std::string language = r.name.empty() ? r.lang : r.name;
        // The order of the tests matters: a second try that worked wins over any reason stored
        // with it, and only after that does a missing reason mean that the site refused.
        if (r.second_try)
            notes.push_back(i18n::format_named(
                i18n::translate(
                    "Subtitles in {language} came on a second try: they're beside the video, not in it."),
                {{"language", language}}));
        else if (!r.reason)
            notes.push_back(i18n::format_named(
                i18n::translate(
                    "Subtitles in {language} couldn't be downloaded: {site} refused (too many requests)."),
                {{"language", language}, {"site", std::string(site)}}));
        else
            notes.push_back(i18n::format_named(
                i18n::translate("Subtitles in {language} couldn't be downloaded: {reason}"),
                {{"language", language}, {"reason", *r.reason}}));
    }
    return notes;
}

std::vector<std::string> VideoItemRun::end_notes(std::string_view page_url) const {
    // Only a page on the web has a site to name.
    auto page = net::Url::parse(page_url);
    if (!page || (page->scheme() != "http" && page->scheme() != "https")) return {};
    std::string site = page->host();
    if (site.starts_with("www.")) site.erase(0, 4);
    return subtitle_notes(tools::video_run_snapshot(run_).subtitle_results, site);
}

std::optional<VideoStopState> VideoItemRun::video_stop_state() const {
    // The outcome counts as known once the run's snapshot no longer says it is running.
    VideoStopState state =
        video_stop_state_of(tools::video_run_state(run_), !tools::video_run_snapshot(run_).running());
    state.helper_fetch = helper_fetch_of(tools::video_run_fetch_refusal(run_));
    return state;
}

std::vector<fs::path> VideoItemRun::written_files() const {
    // Lists the folder anew on each call, with the stem and the earlier files fixed at the start,
    // so files that appeared since then are included.
    return video_written_files(folder_, before_, tools::stem_files(folder_, stem_),
                               tools::video_run_snapshot(run_));
}

bool VideoItemRun::restarts_for_limits() const {
    return !tools::video_run_snapshot(run_).transfer.has_value();
}

bool VideoItemRun::may_stop_for_restart() const {
    // Both tests read one snapshot, so they describe the same moment. A run that has left the
    // downloading phase isn't stopped for a restart.
    const tools::VideoProgress p = tools::video_run_snapshot(run_);
    return p.running() && p.phase == tools::RunPhase::Downloading;
}

void VideoItemRun::set_speed_limit(bool on, std::uint64_t rate) {
    // No limit is passed as an empty value, not as a rate of 0. A run without streams of its own
    // ignores the call.
    if (run_.streams) tools::set_video_speed_limit(*run_.streams, on ? std::optional(rate) : std::nullopt);
}

// Translated when called, so the returned text stays in the language that was active at that
// moment.
std::string ytdlp_missing_text() {
    return std::string(
        i18n::translate("yt-dlp is not installed (Tasks → Download video from a page installs it)"));
}

void start_video_item(const Starter& st, std::uint64_t id, bool show) {
    const Store& store = st.store;
    if (!check_destination_free(store, st.ports, id, show)) return;
    const LimitPair limit = register_run_limit(st, id);
    const VideoPrograms programs = video_programs(store.commands, id);
    const model::Item* item = store.list.find_item(id);
    // The item may be gone or may not be a video; both end the start quietly, as there is nothing
    // to show an error on.
    if (!item || !item->video) return;
    if (!programs.ytdlp) return failed(store, st.settings.now(), id, ytdlp_missing_text(), show);
    const LiveItem live = live_item(store, *item);
    std::optional<StartRequest> start = start_request_from_item(&live);
    if (!start) return;
    tools::VideoRequest request = video_request(st, *item, *start, programs, limit);
    // Copied before the request is moved into the run below; the stored task needs both to find
    // the run's files later.
    fs::path folder = request.folder;
    std::string stem = request.stem;
    // Has to happen before the run starts. Files listed here count as the user's; a listing made
    // afterwards could include the run's first files, which written_files would then leave out.
    const std::vector<fs::path> listed = tools::stem_files(folder, stem);
    std::set<fs::path> before(listed.begin(), listed.end());
    // The core's workers keep the run's thread: joined at the end of the shutdown, after the stop.
    auto run = tools::start_video_download(std::move(request), store.jobs.workers);
    // Looked up again after the start instead of trusting the earlier pointer, and given up
    // quietly if the item is no longer in the list.
    item = store.list.find_item(id);
    if (!item) return;
    if (!run)
        return failed(store, st.settings.now(), id,
                      failed_run_text(*item, tools::proc_error_message(run.error())), show);
    const std::string& version = programs.ytdlp->version;
    store.list.edit(id, [&](model::Item& started) {
        add_log_line(started,
                     i18n::format_named(i18n::translate("Started with yt-dlp {version} ({format})"),
                                        {{"version", version}, {"format", started.video->selector}}),
                     *store.clock);
        started.file_url.reset();
    });
    // The run is stored before the status turns to Downloading, so an item shown as Downloading
    // already has its task.
    store.jobs.tasks[id].other = std::make_shared<VideoItemRun>(std::move(*run), std::move(folder),
                                                                std::move(stem), std::move(before));
    store.list.set_status(item->id, model::DownloadStatus::Downloading, "started with yt-dlp");
    // Remembers the version this run really uses. If the run fails, check_outdated_helper looks
    // for something newer than this version, even if another copy has been installed meanwhile.
    store.commands.starting.started_helper_version[id] = version;
    if (show) open_progress_window(store.commands, st.settings.now(), id);
}

}  // namespace kzo::app
