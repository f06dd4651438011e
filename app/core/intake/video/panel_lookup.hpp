#pragma once
// The worker behind a browser panel's look-up: yt-dlp looks the page up on a thread of its own while an HLS
// master playlist's address is also read as one on the runtime (for at most 5 s), and the first outcome goes
// once into the look-up's shared state, which the intake reads when the panel polls. A yt-dlp failure waits
// for the playlist's reading; a yt-dlp answer ends it.

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/intake/video/video_lookups.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "engine/task/network_options.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/runs/cookie_file.hpp"
#include "tools/runs/run_settings.hpp"
#include "tools/video/video_info.hpp"

namespace kzo::app {

struct PanelLookupJob {
    std::filesystem::path ytdlp;
    std::string address;
    tools::BrowserData data;
    bool has_ffmpeg = false;
    std::string sound_language;  // the preferred one, for the offered choices
    // Asks a direct file's server for its size when yt-dlp gave none; none: not asked.
    std::shared_ptr<platform::Runtime> runtime;
    std::shared_ptr<LookupState> state;
    std::shared_ptr<tools::FirstLookupSlot> memo;  // none: nothing is kept
    // The registry's count of workers that have not ended; the job gives its share back when it ends.
    std::shared_ptr<std::atomic<int>> running;
    // The connection choices at the start, which the size checks and the manifest go out with.
    std::shared_ptr<const engine::NetworkOptions> network = nullptr;
    tools::RunSettings settings;  // yt-dlp's, taken with `network`
};

// One offered choice as the panel shows it, labelled as the video window labels it; `original`: the video's
// original sound language, which its language text marks.
ipc::VideoChoice panel_choice(const tools::Choice& choice, const std::optional<std::string>& original = {});

// Each moves a state that is still Running, and leaves any other as it is.
void settle_found(LookupState& state, const tools::VideoInfo& info, bool has_ffmpeg,
                  const std::string& sound_language);
void settle_playlist(LookupState& state);
void settle_failed(LookupState& state, LookupFailure failure);
// What every worker does when it ends: a look-up still Running failed without a word.
void lookup_end_guard(LookupState& state);
// Keeps yt-dlp's information for the download that may follow, within the process's memo budget
// (`output` none: there is nothing to keep).
void settle_memo(const std::shared_ptr<tools::FirstLookupSlot>& memo, const tools::HelperOutput* output);

// The job on the calling thread; never throws.
void browser_lookup_thread(PanelLookupJob job);
// The job on a new thread "kzo-video-lookup"; the thread's error text when none could be started (the job's
// state and count are then left to the caller).
ThreadStarted start_lookup_worker(OwnedThreads& owner, PanelLookupJob job);

}  // namespace kzo::app
