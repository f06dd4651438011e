#pragma once
// The console's video commands, run in this process: `video-info` prints what yt-dlp finds on a page,
// `video-get` picks a quality, finds a free name (or takes up a stopped run's) and follows one video run to
// its end.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "cli/dispatch.hpp"
#include "engine/paths/path_tables.hpp"
#include "engine/request/options.hpp"
#include "json/value.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/runs/run_progress.hpp"
#include "tools/runs/run_settings.hpp"
#include "tools/runs/stem_lock.hpp"
#include "tools/runs/video/ytdlp_args.hpp"
#include "tools/video/video_info.hpp"

namespace kzo::cli {

struct CliNetwork;

// The path of a file that is not in the folder yet (no entry named the stem or the stem and a dot, in
// any letter case) and that no run holds in `paths`: the name, else "stem (n).ext" from n = 1.
std::filesystem::path free_file_name(const engine::PathTables& paths, const std::filesystem::path& folder,
                                     std::string_view name);

// The name a video run goes on under: the first of free_file_name's whose stem is free, or whose every
// entry is what a stopped run of this very name left (its part file, resume file and pieces folder, its
// streams' and yt-dlp's unfinished files), whose lock no other process holds and that no download of the
// list file `list` holds (ListedStems), so that the run takes up the pieces kept there. A finished file is
// never taken. The lock, held while the name is used, is none only where the folder holds none (a folder
// not made yet).
struct VideoName {
    std::filesystem::path path;
    std::shared_ptr<tools::StemLock> lock;
};
VideoName claim_video_name(const engine::PathTables& paths, const std::filesystem::path& folder,
                           std::string_view name, const std::optional<std::filesystem::path>& list);

// --subs split at commas: blanks trimmed, empty pieces and "none" dropped, "all" in any case as "all".
tools::Subs subtitle_request(std::string_view subs, bool automatic, bool embed);

// Its selector is "ba" or ends in "/ba", it converts to sound, or its file is a sound container.
bool is_sound_only_choice(const tools::Choice& choice);

// The page's quality list as the Download video window first shows it: with several sound languages, the
// original one's (its selectors ask for that sound), else every choice.
std::vector<tools::Choice> page_choices(const tools::VideoInfo& info, bool has_ffmpeg);

// The quality picked for a download, and what the command tells about it.
struct QualityPick {
    std::string selector;
    std::string label;
    std::optional<std::uint32_t> height;
    // The asked height, or none for "compatible" or no --quality.
    std::optional<std::uint32_t> asked;
    bool compatible = false;
    bool nearest = false;
};
std::expected<QualityPick, tools::NoFormat> choose_video_quality(const std::vector<tools::Format>& formats,
                                                                 const std::vector<tools::Choice>& choices,
                                                                 const std::optional<QualityChoice>& quality,
                                                                 bool has_ffmpeg);
// The quality line on standard error, or the "quality" event.
void report_quality(const QualityPick& pick, bool json, CommandIo& io);

// The choices a NoFormat lists: those that are not sound conversions.
std::vector<tools::Choice> listed_choices(const std::vector<tools::Choice>& choices);
// The failure the runner prints: the display text, or the NoFormat object in JSON mode.
CommandFailure no_format_failure(const tools::NoFormat& no_format);
json::Value choice_json(const tools::Choice& choice);

// The debug form of a run's end: "Done(\"path\")", "Failed(\"text\")", "Stopped", "Running".
std::string video_outcome_text(const tools::RunOutcome& outcome);

// The plain and JSON forms of a video run's last record once it is saved.
void print_video_saved(const tools::VideoProgress& end, const std::filesystem::path& path, bool json,
                       CommandIo& io);

// The runtime a command's engine downloads run on.
std::unique_ptr<platform::Runtime> command_runtime();
// The options the engine fetches a run's streams with: the console's, with the site's proxy, agent and
// connection rules for the address.
engine::DownloadOptions stream_download_options(const CliNetwork& network, std::uint32_t connections,
                                                const std::string& address,
                                                const std::optional<ProxyChoice>& proxy,
                                                const std::optional<std::string>& adapter);
// What a command's helper runs (yt-dlp, gallery-dl) go by: the run's network with the command's own proxy
// and adapter over it, as its downloads have it, and the settings' video settings.
tools::RunSettings helper_run_settings(const CommandSettings& settings,
                                       const std::optional<ProxyChoice>& proxy,
                                       const std::optional<std::string>& adapter);

CommandOutcome run_video_info(const VideoInfo& command, const CommandSettings& settings, bool json,
                              CommandIo& io);
CommandOutcome run_video_get(const VideoGet& command, const CommandSettings& settings, bool json,
                             CommandIo& io);

}  // namespace kzo::cli
