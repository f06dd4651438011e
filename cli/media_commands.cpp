/*
 * Runs the playlist and gallery commands by starting helper programs and polling snapshots of
 * their state until they end. Both playlist commands begin with start_listing: run_playlist_info
 * prints the entries as they come, while run_playlist_get waits for the whole list and passes it
 * to download_playlist_videos. That one claims a name for each available entry and calls the given
 * runner, one video after another; run_playlist_video has the shape of such a runner and brings
 * its own runtime. run_gallery_get chooses a gallery-dl, asks it about the address and follows a
 * single run. Results go to io.out, progress and notices to io.err.
 */
#include "cli/media_commands.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <system_error>
#include <thread>

#include "cli/download_request.hpp"
#include "cli/video_commands.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/net/addresses/url.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "model/list_file.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/run_captured.hpp"
#include "tools/runs/gallery/gallery_run.hpp"
#include "tools/runs/video/video_run.hpp"
#include "tools/video/selectors.hpp"

namespace kzo::cli {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kListingPoll = 300ms;
constexpr auto kRunPoll = 500ms;

CommandFailure fails(std::string text) {
    return CommandFailure::ordinary(std::move(text));
}

std::string tr(std::string_view text) {
    return std::string(i18n::translate(text));
}

std::optional<fs::path> program_of(const fs::path& tools, tools::ToolKind kind) {
    auto found = tools::find_helper(tools, kind);
    if (!found) return std::nullopt;
    return found->exe;
}

json::Value optional_number(std::optional<std::uint64_t> n) {
    return n ? json::Value(*n) : json::Value();
}

void print_entry(const tools::PlaylistEntry& entry, bool json, CommandIo& io) {
    if (!json) {
        io.out << playlist_entry_line(entry) << '\n' << std::flush;
        return;
    }
    json::Members m;
    // JSON has no way to write infinity or NaN, so such a duration is given the same empty value
    // as a missing one.
    const bool finite = entry.duration && std::isfinite(*entry.duration);
    m.push_back(json::Member{"duration", finite ? json::Value(*entry.duration) : json::Value(), {}});
    m.push_back(json::Member{"index", json::Value(entry.position), {}});
    m.push_back(json::Member{"title", json::Value(entry.title), {}});
    m.push_back(json::Member{"unavailable", json::Value(entry.unavailable), {}});
    m.push_back(json::Member{"url", json::Value(entry.link), {}});
    print_json_line(io.out, json::Value::object(std::move(m)));
}

// In text the summary goes to io.err, which leaves io.out with the entry lines alone. In JSON it
// is one more line on io.out, told from the entries by its keys.
void print_summary(const tools::ListingSnapshot& state, bool json, CommandIo& io) {
    if (json) {
        json::Members m;
        m.push_back(json::Member{"capped", json::Value(state.capped), {}});
        m.push_back(json::Member{"listed", json::Value(state.listed), {}});
        m.push_back(json::Member{"title", state.title ? json::Value(*state.title) : json::Value(), {}});
        m.push_back(json::Member{"total", optional_number(state.total), {}});
        print_json_line(io.out, json::Value::object(std::move(m)));
        return;
    }
    const std::string title = state.title ? *state.title : tr("the list");
    std::string summary =
        state.total ? i18n::format_named(tr("{title}: {listed} listed of {total}"),
                                         {{"title", title},
                                          {"listed", std::to_string(state.listed)},
                                          {"total", std::to_string(*state.total)}})
                    : i18n::format_named(tr("{title}: {listed} listed"),
                                         {{"title", title}, {"listed", std::to_string(state.listed)}});
    // Wraps the finished sentence, so the note about the cap works with and without a known total.
    if (state.capped) summary = i18n::format_named(tr("{summary} (the most kept)"), {{"summary", summary}});
    io.err << summary << '\n' << std::flush;
}

// The yt-dlp path is kept beside the listing because run_playlist_get downloads the videos with
// the same program.
struct Started {
    fs::path ytdlp;
    tools::ListingHandle listing;
};

// Looks for the data folder and for yt-dlp before it starts anything, so each of these failures
// has its own message. The count is turned into the number of the last item by item_range.
std::expected<Started, CommandFailure> start_listing(const std::string& url, std::uint64_t from,
                                                     std::optional<std::uint64_t> count,
                                                     const tools::RunSettings& settings) {
    auto tools = tools::tools_dir();
    if (!tools) return std::unexpected(fails(tr("no data folder")));
    auto ytdlp = program_of(*tools, tools::ToolKind::YtDlp);
    if (!ytdlp) return std::unexpected(fails(tr("yt-dlp is not installed (install-ytdlp)")));
    auto listing = tools::start_playlist_listing(*ytdlp, url, {}, from, item_range(from, count), settings);
    if (!listing) return std::unexpected(fails(tools::fmt_proc_error(listing.error())));
    return Started{*ytdlp, std::move(*listing)};
}

// Blocks until the listing has finished, which includes finishing with an error; the caller must
// look at `error` before it uses the entries.
tools::ListingSnapshot until_listed(const tools::ListingHandle& listing) {
    for (;;) {
        tools::ListingSnapshot state = tools::playlist_listing_snapshot(listing);
        if (state.finished) return state;
        std::this_thread::sleep_for(kListingPoll);
    }
}

// Takes "mp3:" followed by one to four digits: "mp3:192" passes, while "mp3:", "mp3:19200" and
// "mp3:12k" don't. Only the shape is checked, not whether the rate makes sense.
bool mp3_selector(std::string_view format) {
    if (!format.starts_with("mp3:")) return false;
    std::string_view rate = format.substr(4);
    if (rate.empty() || rate.size() > 4) return false;
    for (char c : rate)
        if (c < '0' || c > '9') return false;
    return true;
}

// `position` and `total` count the available entries, while the JSON index is the entry's own
// place in the playlist. With entries 1, 2 and 3 and the second unavailable, the last prints as
// [2/2] but has index 3.
void print_video_end(std::uint64_t position, std::size_t total, const tools::PlaylistEntry& entry,
                     const tools::VideoProgress& end, bool json, CommandIo& io) {
    // Null for an outcome other than RunDone, so a run that was stopped is printed as failed too,
    // as download_playlist_videos counts it.
    const auto* done = std::get_if<tools::RunDone>(&end.outcome);
    json::Members m;
    if (done) {
        if (!json) {
            io.out << i18n::format_named(tr("[{position}/{total}] saved {path}"),
                                         {{"position", std::to_string(position)},
                                          {"total", std::to_string(total)},
                                          {"path", done->path.string()}})
                   << '\n'
                   << std::flush;
            return;
        }
        m.push_back(json::Member{"event", json::Value("done"), {}});
        m.push_back(json::Member{"index", json::Value(entry.position), {}});
        m.push_back(json::Member{"path", json::Value(done->path.string()), {}});
    } else {
        if (!json) {
            io.out << i18n::format_named(tr("[{position}/{total}] failed: {title} ({error})"),
                                         {{"position", std::to_string(position)},
                                          {"total", std::to_string(total)},
                                          {"title", entry.title},
                                          {"error", video_outcome_text(end.outcome)}})
                   << '\n'
                   << std::flush;
            return;
        }
        m.push_back(json::Member{"error", json::Value(video_outcome_text(end.outcome)), {}});
        m.push_back(json::Member{"event", json::Value("failed"), {}});
        m.push_back(json::Member{"index", json::Value(entry.position), {}});
    }
    print_json_line(io.out, json::Value::object(std::move(m)));
}

}  // namespace

// Gives the last item of the range, both ends included: from 3 with a count of 5 gives 7, for
// items 3 to 7. No count means no end, and a count of 0 gives the item before `from`, or 0 when
// `from` is 0 as well.
std::optional<std::uint64_t> item_range(std::uint64_t from, std::optional<std::uint64_t> count) {
    if (!count) return std::nullopt;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Compares against the room left above `from`, since adding first could wrap round to a small
    // number. A sum too large is held at the maximum.
    const std::uint64_t sum = *count > max - from ? max : from + *count;
    return sum == 0 ? 0 : sum - 1;
}

std::vector<tools::PlaylistEntry> keep_available_entries(const std::vector<tools::PlaylistEntry>& entries) {
    std::vector<tools::PlaylistEntry> out;
    for (const tools::PlaylistEntry& entry : entries)
        if (!entry.unavailable) out.push_back(entry);
    return out;
}

std::string playlist_entry_line(const tools::PlaylistEntry& entry) {
    // A negative duration is shown as zero; a missing, infinite or NaN one as dashes.
    const std::string duration = entry.duration && std::isfinite(*entry.duration)
                                     ? tools::video_duration_text(std::max(*entry.duration, 0.0))
                                     : std::string("--:--");
    // Holds only the position and the duration, and snprintf cuts what doesn't fit. The title and
    // the link can be of any length, so they are joined on as strings below.
    char head[64];
    std::snprintf(head, sizeof head, "%6llu  %8s  ", static_cast<unsigned long long>(entry.position),
                  duration.c_str());
    std::string line = head + entry.title + "  " + entry.link;
    if (entry.unavailable) line += "  (unavailable)";
    return line;
}

// No value means the version is new enough; otherwise the text names the program, its path and the
// oldest version accepted.
std::optional<std::string> gallery_dl_too_old_text(const std::string& version, const fs::path& exe) {
    if (!tools::gallery_dl_too_old(version)) return std::nullopt;
    return i18n::format_named(
        i18n::translate("your gallery-dl {version} ({path}) is too old: KZO needs {minimum} or newer"),
        {{"version", version}, {"path", exe.string()}, {"minimum", tools::kOldestGalleryDl}});
}

CommandOutcome run_playlist_info(const PlaylistInfo& command, const CommandSettings& settings, bool json,
                                 CommandIo& io) {
    auto started = start_listing(command.url, command.from, command.count,
                                 helper_run_settings(settings, command.proxy, std::nullopt));
    if (!started) return std::unexpected(std::move(started.error()));
    const tools::ListingHandle& listing = started->listing;
    // Both the count of printed entries and the place to read on from, so an entry is printed once
    // however the polls fall.
    std::size_t printed = 0;
    for (;;) {
        const tools::ListingSnapshot state = tools::playlist_listing_snapshot(listing);
        for (const tools::PlaylistEntry& entry : tools::playlist_entries_from(listing, printed)) {
            print_entry(entry, json, io);
            ++printed;
        }
        if (!state.finished) {
            std::this_thread::sleep_for(kListingPoll);
            continue;
        }
        // The last entries may have come with the end.
        for (const tools::PlaylistEntry& entry : tools::playlist_entries_from(listing, printed)) {
            print_entry(entry, json, io);
            ++printed;
        }
        // Checked after the remaining entries are printed, so a listing that breaks off still
        // shows what it found. The summary is then left out.
        if (state.error) return std::unexpected(fails(tools::fmt_proc_error(*state.error)));
        print_summary(state, json, io);
        tools::stop_playlist_listing(listing);
        return {};
    }
}

// Fails at once if the folder can't be made or the runner returns an error, while a video that
// ends badly is only counted and the next one goes on. With no available entry the folder is still
// made and the command succeeds.
CommandOutcome download_playlist_videos(const std::vector<tools::PlaylistEntry>& listed,
                                        const std::optional<std::string>& title, const PlaylistGet& command,
                                        const PlaylistPrograms& programs, const CommandSettings& settings,
                                        bool json, CommandIo& io, const PlaylistVideoRunner& run_video) {
    tools::RunSettings run = helper_run_settings(settings, command.proxy, std::nullopt);
    // --split-chapters asks for it whatever the settings say.
    run.video.split_chapters = run.video.split_chapters || command.split_chapters;
    const auto entries = keep_available_entries(listed);
    // The title comes from the site, so it goes through safe_file_name before it becomes a folder
    // name.
    const fs::path folder = command.output / engine::safe_file_name(title.value_or("playlist"));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(fails(ec.message()));
    // Needed only to claim a name; the runner is given the stem without it.
    const std::string ext = mp3_selector(command.format) ? "mp3" : "mp4";
    std::uint32_t failures = 0;
    std::uint64_t position = 0;
    const engine::PathTables paths;  // the playlist's videos run one at a time, alone in the process
    const std::optional<fs::path> list = model::list_file_path();
    for (const tools::PlaylistEntry& entry : entries) {
        ++position;
        VideoName name =
            claim_video_name(paths, folder, engine::safe_file_name(entry.title) + "." + ext, list);
        // Taken from the claimed path and not from the title, so the run writes under the name
        // that was claimed for it.
        std::string stem = name.path.stem().string();
        // The values are matched to the fields by position, so their order must follow the
        // struct's. The lock moves into `video`, which lives until the end of this pass, so it is
        // still there while the runner works.
        PlaylistVideo video{programs.ytdlp,
                            programs.ffmpeg,
                            entry.link,
                            command.format,
                            folder,
                            stem.empty() ? "video" : stem,
                            command.connections,
                            command.proxy,
                            settings.network,
                            run,
                            std::move(name.lock)};
        const auto ran = run_video(video);
        if (!ran)
            return std::unexpected(fails(engine::run_error_text(tools::proc_error_message(ran.error()))));
        const tools::VideoProgress& end = *ran;
        // Whatever isn't RunDone counts as a failure, a stopped run included.
        if (!std::holds_alternative<tools::RunDone>(end.outcome)) ++failures;
        print_video_end(position, entries.size(), entry, end, json, io);
    }
    if (failures == 0) return {};
    // The plural follows the number of videos tried, not the number that failed: one failure among
    // three reads "1 of 3 videos failed".
    return std::unexpected(
        fails(i18n::format_named(i18n::plural_text(entries.size(), "{failures} of {n} video failed",
                                                   "{failures} of {n} videos failed"),
                                 {{"failures", std::to_string(failures)}})));
}

// Downloads nothing if the listing ended with an error, even when some entries had arrived by
// then.
CommandOutcome run_playlist_get(const PlaylistGet& command, const CommandSettings& settings, bool json,
                                CommandIo& io, const PlaylistVideoRunner& run_video) {
    auto started = start_listing(command.url, command.from, command.count,
                                 helper_run_settings(settings, command.proxy, std::nullopt));
    if (!started) return std::unexpected(std::move(started.error()));
    auto tools = tools::tools_dir();
    // A missing ffmpeg is no error at this point; the runner gets an empty path option and the
    // videos are still tried.
    std::optional<fs::path> ffmpeg = tools ? program_of(*tools, tools::ToolKind::Ffmpeg) : std::nullopt;
    const tools::ListingSnapshot state = until_listed(started->listing);
    if (state.error) return std::unexpected(fails(tools::fmt_proc_error(*state.error)));
    // Reading from 0 after the listing has finished gives the whole list at once.
    return download_playlist_videos(tools::playlist_entries_from(started->listing, 0), state.title, command,
                                    {started->ytdlp, ffmpeg}, settings, json, io, run_video);
}

namespace {

// Two lookups work together: configured_program is asked only to find out whether the chosen copy
// is too old, and find_helper decides which program runs. An old copy is thus an error when
// nothing else is found, and otherwise a notice on io.err that names the one used instead.
std::expected<tools::Installed, CommandFailure> gallery_program(CommandIo& io) {
    auto tools = tools::tools_dir();
    if (!tools) return std::unexpected(fails(tr("no data folder")));
    std::optional<std::string> too_old;
    if (auto chosen = tools::configured_program(*tools, tools::ToolKind::GalleryDl))
        too_old = gallery_dl_too_old_text(chosen->version, chosen->exe);
    auto found = tools::find_helper(*tools, tools::ToolKind::GalleryDl);
    if (!found) {
        if (too_old)
            return std::unexpected(fails(i18n::format_named(
                tr("{problem}; run install-gallery-dl for KZO's own copy"), {{"problem", *too_old}})));
        return std::unexpected(fails(tr("gallery-dl is not installed: run install-gallery-dl")));
    }
    if (too_old) {
        // The version field holds the word "system" instead of a number for the system's copy, so
        // that notice gives the path and the other gives the version.
        if (found->version == "system")
            io.err << i18n::format_named(tr("{problem}: using the system's, {path}"),
                                         {{"problem", *too_old}, {"path", found->exe.string()}})
                   << '\n';
        else
            io.err << i18n::format_named(tr("{problem}: using KZO's own copy, {version}"),
                                         {{"problem", *too_old}, {"version", found->version}})
                   << '\n';
        io.err << std::flush;
    }
    return *found;
}

// In text the byte count is written over itself with a carriage return, and the line break at the
// end closes that line before the log follows. In JSON the count is left out, but the log still
// goes to io.err.
tools::VideoProgress until_gallery_ends(const tools::GalleryRun& run, bool json, CommandIo& io) {
    for (;;) {
        tools::VideoProgress progress = tools::gallery_run_snapshot(run);
        if (!progress.running()) {
            if (!json) io.err << '\n';
            for (const tools::RunLogLine& line : progress.log) io.err << console_text(line.text) << '\n';
            io.err << std::flush;
            return progress;
        }
        if (!json)
            io.err << '\r'
                   << i18n::format_named(tr("{bytes} bytes so far"),
                                         {{"bytes", std::to_string(progress.bytes_done)}})
                   << std::flush;
        std::this_thread::sleep_for(kRunPoll);
    }
}

}  // namespace

// An error is returned only when the run can't be started. Once it has started, its failure is
// part of the outcome in the progress returned, which the caller must look at.
std::expected<tools::VideoProgress, tools::ProcError> run_playlist_video(const PlaylistVideo& video) {
    auto runtime = command_runtime();
    // `own` carries a plain pointer to the runtime, so the runtime has to outlast the run. The
    // adapter is passed as absent, which leaves the run's own choice in force.
    tools::OwnFetch own{runtime.get(), stream_download_options(video.network, video.connections,
                                                               video.address, video.proxy, std::nullopt)};
    // Joins the run's thread before the runtime it fetches on goes.
    platform::OwnedThreads threads;
    auto run = tools::start_video_download_simple(
        video.ytdlp, video.address, video.selector, video.folder, video.stem, video.ffmpeg,
        tools::LookupSource{}, tools::Subs{}, std::move(own), video.settings, threads, video.lock);
    if (!run) return std::unexpected(std::move(run.error()));
    for (;;) {
        tools::VideoProgress progress = tools::video_run_snapshot(*run);
        if (!progress.running()) return progress;
        std::this_thread::sleep_for(kRunPoll);
    }
}

// The checks go from the program to the address, and no runtime or download is set up until they
// have passed.
CommandOutcome run_gallery_get(const GalleryGet& command, const CommandSettings& settings, bool json,
                               CommandIo& io) {
    auto program = gallery_program(io);
    if (!program) return std::unexpected(std::move(program.error()));
    auto supported = tools::gallery_supports(program->exe, program->version, command.url);
    if (!supported) return std::unexpected(fails(tools::fmt_proc_error(supported.error())));
    if (!*supported) return std::unexpected(fails(tr("gallery-dl can't read this address")));
    // Parsed only to name the folder; gallery-dl is given the address as the user typed it.
    auto address = net::Url::parse(command.url);
    if (!address) return std::unexpected(fails(tr("not a valid address")));
    const fs::path folder = command.output / gallery_folder_name(*address);

    platform::RuntimeOptions runtime_options;
    runtime_options.name = "kzo-cli";
    runtime_options.threads = 2;
    runtime_options.blocking_threads = 2;
    platform::Runtime runtime{runtime_options};
    tools::GalleryStart start;
    start.program = *program;
    start.address = command.url;
    start.destination = folder;
    // A limit of 0 is treated like none, and the start record keeps its default.
    if (command.limit && *command.limit > 0) start.limit = command.limit;
    // The command's proxy and adapter are applied twice, here to the network settings of the run
    // and below to the engine's download options, so both must change together.
    start.network = helper_run_settings(settings, command.proxy, command.adapter).network;
    start.relay = settings.network.relay;
    // Points to the runtime above, which is declared before `run` and so is destroyed after it.
    start.engine = tools::GalleryEngine{
        &runtime, stream_download_options(settings.network, 8, command.url, command.proxy, command.adapter)};
    auto run = tools::start_gallery_download(std::move(start));
    if (!run) return std::unexpected(fails(tools::fmt_proc_error(run.error())));

    const tools::VideoProgress end = until_gallery_ends(*run, json, io);
    if (const auto* done = std::get_if<tools::RunDone>(&end.outcome)) {
        if (json) {
            json::Members m;
            m.push_back(json::Member{"bytes", json::Value(end.bytes_done), {}});
            m.push_back(json::Member{"folder", json::Value(done->path.string()), {}});
            print_json_line(io.out, json::Value::object(std::move(m)));
        } else {
            io.out << i18n::format_named(tr("saved into {folder}"), {{"folder", done->path.string()}}) << '\n'
                   << std::flush;
        }
        return {};
    }
    // RunDone has returned above, so after this test an outcome that isn't a failure is reported
    // as stopped, and the command still ends with an error.
    if (const auto* failed = std::get_if<tools::RunFailed>(&end.outcome))
        return std::unexpected(fails(engine::run_error_text(failed->error)));
    return std::unexpected(fails(tr("stopped")));
}

}  // namespace kzo::cli
