#pragma once
// The "Download video from a page" window's record and its rules apart from drawing: what the window is
// opened with, when a look-up may start and what it starts with, what the finished look-up and helper
// install leave in the record, when the download buttons work (and why not), and what a go hands to the
// intake. The window owns the record on its thread; the look-up thread and the install task share only
// their slots with it, taken at the start of each of its frames.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/view/jobs/helpers_window_rows.hpp"
#include "app/core/view/jobs/install_failure.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "app/core/view/jobs/window_job_failures.hpp"
#include "app/core/view/video/lookup_failure.hpp"
#include "app/core/view/video/playlist_part.hpp"
#include "app/core/view/video/video_download_request.hpp"
#include "ipc/request.hpp"
#include "model/settings.hpp"
#include "platform/runtime/thread_start_failure.hpp"
#include "tools/helpers/run_captured.hpp"
#include "tools/runs/cookie_file.hpp"
#include "tools/runs/lookups.hpp"
#include "tools/video/choice_rules.hpp"
#include "tools/video/video_info.hpp"

namespace kzo::app {

// The jobs' result slot and the install kinds (app/core/helpers/jobs.hpp), named here only: that header's
// names would shadow the door's.
template <class T>
class ResultSlot;
enum class DialogInstall : std::uint8_t;

// One look-up's outcome: a video, a playlist, or the run's failure (or the thread it never got), kept as it
// came until the window draws it.
using DialogLookupOutcome =
    std::variant<tools::VideoInfo, tools::PagePlaylist, tools::ProcError, platform::ThreadStartFailure>;
using DialogLookupSlot = ResultSlot<DialogLookupOutcome>;
using VideoInstallSlot = ResultSlot<std::expected<tools::Installed, InstallFailure>>;

// What the error row says, kept as values and worded as the window draws, so a change of language follows:
// the look-up failed (with what its explanation reads: the page's cookies and the cookie browser it went
// with), the video it found has nothing this can download, or a helper's install failed.
struct VideoLookupFailed {
    LookupFailure failure;
    tools::BrowserData data;
    std::optional<tools::CookiesBrowser> browser;
};
struct NoVideoToDownload {};
struct VideoInstallFailed {
    DialogInstall kind;
    InstallFailure failure;
};
using VideoPageError = std::variant<VideoLookupFailed, NoVideoToDownload, VideoInstallFailed>;
// In the interface language.
std::string video_page_error_text(const VideoPageError& error);

// The helper programs as the window last looked them up.
struct VideoHelpers {
    std::optional<std::filesystem::path> tools;  // none: no tools folder
    std::optional<std::filesystem::path> ytdlp;
    std::optional<std::filesystem::path> ffmpeg;
    bool own_node = false;     // the program's own Node.js copy
    bool ffmpeg_build = true;  // an ffmpeg build exists for this platform
};

enum class ChoiceKind : std::uint8_t { Video, Sound, Unknown };

struct VideoPage {
    ipc::IpcRequest opened_with;
    std::string opened_address;
    std::string address;
    std::string looked_up_address;
    bool lookup_on_open = false;
    bool focus_given = false;
    std::shared_ptr<DialogLookupSlot> lookup;
    std::filesystem::path lookup_ytdlp;
    tools::BrowserData lookup_data;
    tools::RunSettings lookup_settings;  // what the look-up went by, and a playlist's listing after it
    std::optional<tools::VideoInfo> result;
    std::vector<tools::Choice> choices;
    std::optional<PlaylistPart> playlist;
    std::optional<VideoPageError> error;
    std::optional<VideoHelpers> helpers;         // none: not looked up yet
    std::shared_ptr<HelpersView> helpers_probe;  // the look-up off the window thread, until it answers
    std::optional<DialogInstall> install_kind;
    std::shared_ptr<VideoInstallSlot> install;
    std::size_t chosen = 0;
    std::size_t list_top = 0;
    // Options.
    std::string folder, video_folder;
    std::optional<std::string> audio_folder;
    std::string file_name, last_auto_name;
    std::vector<tools::AudioLanguage> sound_languages;
    std::size_t sound_index = 0;
    std::vector<tools::SubtitleChoice> subtitles;
    model::Subs wanted_subs;  // the setting's, then the user's pick
    std::size_t subtitle_index = 0;
    std::string from_text, to_text;
    std::optional<std::uint32_t> start_request;  // a part asked to start here
    bool embed_subtitles = false, only_part = false, exact_cut = false;
    bool embed_chapters = true, split_chapters = false, chapters_wrapped = false, cover = true;
    bool cut_wrapped = false;  // the exact cut on a row of its own
    std::optional<ChoiceKind> last_kind;
    // Outcome.
    std::optional<std::string> confirm_text, confirm_title;
    bool confirm_start_now = false;
    std::optional<bool> pending_accept;
    bool start_now = true;
};

// What the window opens with: the folders by the categories (display forms) and the setting's video
// choices; the address rewritten to its video page when it is a site's player address.
struct VideoPageDefaults {
    std::string video_folder;
    std::optional<std::string> audio_folder;  // none: the Music category has gone
    const model::Settings* settings = nullptr;
};
VideoPage video_page_state(const VideoPageDefaults& defaults, std::optional<ipc::IpcRequest> initial);

// The request the window was opened with while the address is still that one's; else an empty request.
ipc::IpcRequest request_for_address(const VideoPage& page);
tools::BrowserData browser_data_of_request(const ipc::IpcRequest& request);
// The address typed, without surrounding white space.
std::string trimmed_address(const VideoPage& page);

// http or https, yt-dlp found, no look-up and no install running.
bool lookup_possible(const VideoPage& page);
// Marks the look-up started for the address (rewritten to its video page): the slot kept, the result,
// the playlist and the error dropped. The thread is the caller's to start with the returned inputs.
struct LookupStart {
    std::shared_ptr<DialogLookupSlot> slot;
    std::filesystem::path ytdlp;
    std::string address;
    tools::BrowserData data;
    tools::RunSettings settings;
};
// `settings`: what the look-up goes by (the window's door gives them, video_run_settings).
LookupStart begin_video_lookup(VideoPage& page, std::function<void()> wake, tools::RunSettings settings);
// A slot for an install's result that wakes the window.
std::shared_ptr<VideoInstallSlot> new_install_slot(std::function<void()> wake);
// Marks the install started; false when the tools folder is not known.
bool begin_video_install(VideoPage& page, DialogInstall kind, std::shared_ptr<VideoInstallSlot> slot);

// What the finished look-up and install left: a video applied, a playlist part made (its first listing
// started), a failure kept for the error row; an install's end sends the helpers to be looked up again.
void take_video_page_results(VideoPage& page);

// The download buttons: why they do not work, none when they do.
enum class DownloadBlock : std::uint8_t { Busy, NothingToDownload, AddressChanged, PartError };
std::optional<DownloadBlock> download_block(const VideoPage& page);
// "Download Now"'s hover text, empty for none.
std::string download_hover(const VideoPage& page);
// The go's confirmation for more than 500 entries; true when it was set up (the window stays open).
bool ask_many_downloads(VideoPage& page, bool start_now);

// The single video's download as a go hands it to the intake; none when the address does not read or
// there is no choice to download.
std::optional<VideoDownloadRequest> video_download_of(const VideoPage& page,
                                                      const std::filesystem::path& folder);
// The ticked playlist entries as downloads into `folder`, named by playlist_file_names.
std::vector<VideoDownloadRequest> playlist_downloads_of(const VideoPage& page,
                                                        const std::filesystem::path& folder,
                                                        const std::function<bool(std::string_view)>& taken);

}  // namespace kzo::app
