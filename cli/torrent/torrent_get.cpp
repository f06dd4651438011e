// `torrent-info` and `torrent-get`: a torrent listed and fetched in a session of the command line's own.
#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "cli/command_settings.hpp"
#include "cli/download_progress.hpp"
#include "cli/download_request.hpp"
#include "cli/torrent/public_list.hpp"
#include "cli/torrent/torrent_commands.hpp"
#include "cli/torrent/torrent_session.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "torrent/public_trackers.hpp"
#include "torrent/torrent_folder.hpp"

namespace kzo::cli {

namespace fs = std::filesystem;

namespace {

CommandOutcome failed(std::string text) {
    return std::unexpected(CommandFailure::ordinary(std::move(text)));
}

// Needs a started session, since the listing runs inside it. A source that can't be read keeps its
// own failure, while a listing failure is turned into an ordinary one with the engine's text.
std::expected<torrent::ListedTorrent, CommandFailure> list_source(CliTorrentRun& run, const std::string& arg,
                                                                  const CliTorrentSettings& settings) {
    auto source = torrent_source_from_arg(arg);
    if (!source) return std::unexpected(std::move(source.error()));
    auto listed = torrent::list_torrent(run.session(), *source, settings.listing_limit);
    if (!listed)
        return std::unexpected(CommandFailure::ordinary(torrent::torrent_failure_text(listed.error())));
    // `*listed` is an lvalue of another expected type, so without the move the torrent's bytes and
    // file list would be copied.
    return std::move(*listed);
}

// The torrent's own separator is "\\"; this system's is "/".
std::string shown_path(std::string path) {
    // Works on the by-value copy, so the torrent's own entry keeps its separators: `a\b.txt` is
    // shown as `a/b.txt`.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Every return here is a value, and print_listing relies on that when it reads the result without
// a check.
std::expected<json::Value, CommandFailure> torrent_files_json(
    const std::vector<torrent::TorrentFileEntry>& files) {
    json::Elements out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Padding is left out but still counted: with a real file, a padding entry and another
        // real file, the indexes given are 0 and 2. They are positions in the torrent's full list,
        // and the text listing numbers its files the same way.
        if (files[i].padding) continue;
        out.push_back(json::Value::object({{"index", json::Value(i)},
                                           {"path", json::Value(shown_path(files[i].path))},
                                           {"size", json::Value(files[i].length)}}));
    }
    return json::Value::array(std::move(out));
}

void print_listing(const torrent::ListedTorrent& listed, bool json, CommandIo& io) {
    // Padding doesn't count, so the total matches the sizes listed below it: 100, a padding of 28
    // and 50 give 150.
    std::uint64_t size = 0;
    for (const auto& f : listed.files)
        if (!f.padding) size += f.length;
    if (json) {
        auto files = torrent_files_json(listed.files);
        json::Members members;
        members.push_back({"files", std::move(*files), {}});
        members.push_back({"info_hash", json::Value(listed.info_hash), {}});
        // Without a v2 hash the key is absent rather than null.
        if (listed.info_hash_v2) members.push_back({"info_hash_v2", json::Value(*listed.info_hash_v2), {}});
        members.push_back({"name", json::Value(listed.name), {}});
        members.push_back({"size", json::Value(size), {}});
        print_json_line(io.out, json::Value::object(std::move(members)));
        return;
    }
    io.out << fmt::format("{}  {}  {} bytes\n", listed.name, listed.info_hash, size);
    for (std::size_t i = 0; i < listed.files.size(); ++i)
        if (!listed.files[i].padding)
            io.out << fmt::format("{:>4}  {:>14}  {}\n", i, listed.files[i].length,
                                  shown_path(listed.files[i].path));
    io.out << std::flush;
}

// The public list's trackers (fetched first when its cache is due) added unless the torrent is private;
// the note for standard error.
std::string with_public_trackers(const std::string& bytes, const CommandSettings& command_settings,
                                 CommandIo& io) {
    const CliTorrentSettings& settings = command_settings.torrent;
    // Both the list and its cache must be set; otherwise the torrent goes on unchanged and nothing
    // is fetched.
    if (!settings.public_list || !settings.public_cache) return bytes;
    engine::DownloadOptions options = cli_download_options(command_settings.network, 8);
    engine::set_user_agent(options, std::string(tools::kToolsUserAgent));
    // A system clock set before 1970 gives a negative count, which the cast below would turn into
    // a huge number; the max makes it 0 instead.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Refreshed before the private check because the note there depends on the result: it's
    // printed only when there were trackers to leave out.
    const std::vector<std::string> trackers =
        refresh_public_trackers(*settings.public_list, *settings.public_cache, std::move(options),
                                static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0)));
    if (torrent::torrent_is_private(bytes)) {
        if (!trackers.empty()) io.err << "a private torrent: the public tracker list isn't added\n";
        return bytes;
    }
    auto added = torrent::add_trackers_to_torrent(bytes, trackers);
    // Trackers are an extra, so failing to add them doesn't fail the download: the bytes go on as
    // they came, without a note.
    if (!added) return bytes;
    // Counted by comparing the torrent before and after, not by the length of the public list: 3
    // before and 11 after are reported as 8. The values are unsigned, so a smaller `after` is
    // shown as 0 rather than wrapping.
    const auto before = torrent::torrent_trackers(bytes).size();
    const auto after = torrent::torrent_trackers(*added).size();
    io.err << fmt::format("{} tracker(s) added from the public list\n", after > before ? after - before : 0);
    return *added;
}

// JSON progress goes to standard output, one object a line; text progress goes to standard error,
// which leaves standard output to the closing line.
void report(const torrent::TorrentFigures& f, bool json, CommandIo& io) {
    const std::string_view phase = torrent::torrent_phase_name(f.state);
    if (json) {
        // The speed is raised to at least 0 before the cast, as converting a negative double to an
        // unsigned integer is undefined. It isn't scaled here, while the text below divides by
        // 1024: 1536 stays 1536 in JSON and is shown as 2 KB/s.
        print_json_line(io.out, json::Value::object({{"downloaded", json::Value(f.done)},
                                                     {"event", json::Value("progress")},
                                                     {"peers", json::Value(f.live_peers)},
                                                     {"peers_seen", json::Value(f.known_peers)},
                                                     {"phase", json::Value(phase)},
                                                     {"size", json::Value(f.total)},
                                                     {"speed", json::Value(static_cast<std::uint64_t>(
                                                                   std::max(f.download_speed, 0.0)))}}));
        return;
    }
    // The carriage return makes each report overwrite the last, and the trailing spaces cover what
    // a slightly longer one left. No newline is written, so whatever ends the progress has to
    // write one first.
    io.err << fmt::format("\r{} {} / {}  {} KB/s  peers {}/{}      ", phase, f.done, f.total,
                          static_cast<std::uint64_t>(std::llround(f.download_speed / 1024)), f.live_peers,
                          f.known_peers)
           << std::flush;
}

CommandOutcome finish_done(CliTorrentRun& run, const fs::path& folder, const torrent::TorrentFigures& f,
                           bool json, CommandIo& io) {
    if (json) {
        auto path = path_json_value(folder);
        if (!path) return std::unexpected(std::move(path.error()));
        print_json_line(
            io.out, json::Value::object(
                        {{"event", json::Value("done")}, {"path", *path}, {"size", json::Value(f.total)}}));
    } else {
        // Ends the progress line that report left open, so the result starts on a line of its own.
        io.err << '\n' << std::flush;
        io.out << "saved in " << folder.string() << '\n' << std::flush;
    }
    run.stop();
    return {};
}

// Runs until the torrent finishes, fails or reaches the time limit. `finishes` must be the
// session's count from before the torrent was added; a count taken later could already include its
// finish, and the first wait would then run its full second.
CommandOutcome progress_loop(CliTorrentRun& run, const std::string& key, const TorrentGet& command,
                             const fs::path& folder, std::uint64_t finishes, bool json, CommandIo& io) {
    // A steady clock, so changes to the system time don't move the limit. It starts after the
    // torrent is added, so listing time isn't counted. Seconds are cut down to whole ones: 9.9
    // counts as 9 and doesn't yet meet a limit of 10.
    const auto added = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - added)
                .count());
    };
    while (true) {
        // A line a second, and the finish at once rather than at the next line.
        torrent::wait_for_finish(run.session(), finishes, std::chrono::seconds(1));
        // Read before the figures: a finish between the two reads still shows in the figures, and
        // a later one raises the count for the next wait. In the other order, a finish in between
        // would be taken as seen and noticed only a wait later.
        finishes = torrent::torrent_finishes(run.session());
        auto figures = torrent::engine_figures(run.session(), key);
        if (!figures) return failed(torrent::torrent_failure_text(torrent::Unknown{}));
        report(*figures, json, io);
        // Tested before the error and the time limit, so a torrent that completes in the same pass
        // as the limit is reported as done, not stopped.
        if (figures->state == torrent::TorrentPhase::Finished)
            return finish_done(run, folder, *figures, json, io);
        if (figures->error) return failed(*figures->error);
        // Checked only after a wait and a report, so even a limit of 0 gives one progress report.
        // Reaching the limit is a success: the command returns no failure.
        if (command.seconds && elapsed() >= *command.seconds) {
            if (auto paused = torrent::pause_torrent(run.session(), key); !paused)
                return failed(torrent::torrent_failure_text(paused.error()));
            // Read again after the pause, so it can exceed the limit, such as 11 for a limit of
            // 10. The byte count is still the one from before the pause.
            const std::uint64_t seconds = elapsed();
            if (json) {
                print_json_line(io.out, json::Value::object({{"downloaded", json::Value(figures->done)},
                                                             {"event", json::Value("stopped")},
                                                             {"seconds", json::Value(seconds)}}));
            } else {
                io.err << '\n' << std::flush;
                io.out << fmt::format("stopped after {} s; {} bytes there\n", seconds, figures->done)
                       << std::flush;
            }
            run.stop();
            return {};
        }
    }
}

}  // namespace

// Only lists: nothing is added to the session, so no download starts.
CommandOutcome run_torrent_info(const TorrentInfo& command, const CommandSettings& settings, bool json,
                                CommandIo& io) {
    auto run = start_cli_torrents(settings.torrent, settings.network.adapter);
    if (!run) return std::unexpected(std::move(run.error()));
    auto listed = list_source(**run, command.source, settings.torrent);
    if (!listed) return std::unexpected(std::move(listed.error()));
    print_listing(*listed, json, io);
    (*run)->stop();
    return {};
}

CommandOutcome run_torrent_get(const TorrentGet& command, const CommandSettings& settings, bool json,
                               CommandIo& io) {
    auto run = start_cli_torrents(settings.torrent, settings.network.adapter);
    if (!run) return std::unexpected(std::move(run.error()));
    auto listed = list_source(**run, command.source, settings.torrent);
    if (!listed) return std::unexpected(std::move(listed.error()));
    // The folder and the check for existing files get the same output and flag, so both speak of
    // the same place.
    const fs::path folder = torrent::resolve_torrent_folder(*listed, command.output, true);
    const auto existing = torrent::list_torrent_file_paths(*listed, command.output, true);
    // Refuses before the public list is fetched and before the torrent is added. The check isn't
    // given the chosen files, so it goes by the torrent as a whole.
    if (!existing.empty() && !command.use_existing) {
        (*run)->stop();
        return failed(
            fmt::format("files of the torrent are already there ({}, first: {}); add --use-existing to "
                        "use them, or choose another folder with -o",
                        existing.size(), existing.front().string()));
    }
    const std::string bytes = with_public_trackers(listed->bytes, settings, io);
    // Must stay ahead of add_torrent: a torrent whose files are already there may finish before
    // progress_loop first waits.
    const std::uint64_t finishes = torrent::torrent_finishes((*run)->session());
    // Peers met while listing are handed on, so the download needn't start without any.
    auto key = torrent::add_torrent((*run)->session(), bytes, folder.string(), command.files,
                                    listed->seen_peers, false);
    if (!key) return failed(torrent::torrent_failure_text(key.error()));
    return progress_loop(**run, *key, command, folder, finishes, json, io);
}

}  // namespace kzo::cli
