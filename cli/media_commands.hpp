#pragma once
// The console's playlist and gallery commands, run in this process: `playlist-info` lists a playlist as
// yt-dlp reads it, `playlist-get` downloads its videos one by one, `gallery-get` fetches a gallery through
// gallery-dl. Each polls its helper run and prints as the run goes on.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "cli/command_settings.hpp"
#include "cli/dispatch.hpp"
#include "engine/net/addresses/url.hpp"
#include "tools/helpers/run_captured.hpp"
#include "tools/runs/gallery/gallery_folder.hpp"
#include "tools/runs/playlist_listing.hpp"
#include "tools/runs/run_progress.hpp"
#include "tools/runs/run_settings.hpp"
#include "tools/runs/stem_lock.hpp"

namespace kzo::cli {

// The last position to list: none without a count; from + count - 1, saturating, never below 0.
std::optional<std::uint64_t> item_range(std::uint64_t from, std::optional<std::uint64_t> count);
std::vector<tools::PlaylistEntry> keep_available_entries(const std::vector<tools::PlaylistEntry>& entries);
// One entry as `playlist-info` prints it in plain mode, without the line end.
std::string playlist_entry_line(const tools::PlaylistEntry& entry);
using tools::gallery_folder_name;
// For a chosen gallery-dl older than 1.20.0; none otherwise.
std::optional<std::string> gallery_dl_too_old_text(const std::string& version,
                                                   const std::filesystem::path& exe);

// One video of `playlist-get`, run to its end on the calling thread: its last progress record, or why the
// run could not start (which ends the command, worded in the console's language).
struct PlaylistVideo {
    std::filesystem::path ytdlp;
    std::optional<std::filesystem::path> ffmpeg;
    std::string address;
    std::string selector;
    std::filesystem::path folder;
    std::string stem;
    std::uint32_t connections = 8;
    std::optional<ProxyChoice> proxy;
    // The run's network, which the streams are fetched with (the command's proxy over it).
    CliNetwork network;
    // The helper run's settings, the command's proxy in them.
    tools::RunSettings settings;
    // The stem's lock, taken as the name was chosen; held for the run.
    std::shared_ptr<tools::StemLock> lock;
};
using PlaylistVideoRunner =
    std::function<std::expected<tools::VideoProgress, tools::ProcError>(const PlaylistVideo&)>;

struct PlaylistPrograms {
    std::filesystem::path ytdlp;
    std::optional<std::filesystem::path> ffmpeg;
};
// The listed entries that are available, one run each, into the list's folder below the output folder.
CommandOutcome download_playlist_videos(const std::vector<tools::PlaylistEntry>& listed,
                                        const std::optional<std::string>& title, const PlaylistGet& command,
                                        const PlaylistPrograms& programs, const CommandSettings& settings,
                                        bool json, CommandIo& io, const PlaylistVideoRunner& run_video);

// The console's run of one video, to its end: yt-dlp looks it up and the engine fetches its streams with the
// given connections (no part, rate limit or dialog look-up).
std::expected<tools::VideoProgress, tools::ProcError> run_playlist_video(const PlaylistVideo& video);

CommandOutcome run_playlist_info(const PlaylistInfo& command, const CommandSettings& settings, bool json,
                                 CommandIo& io);
CommandOutcome run_playlist_get(const PlaylistGet& command, const CommandSettings& settings, bool json,
                                CommandIo& io, const PlaylistVideoRunner& run_video);
CommandOutcome run_gallery_get(const GalleryGet& command, const CommandSettings& settings, bool json,
                               CommandIo& io);

}  // namespace kzo::cli
