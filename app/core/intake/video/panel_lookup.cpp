#include "app/core/intake/video/panel_lookup.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "app/core/intake/video/lookup_texts.hpp"
#include "app/core/view/options.hpp"
#include "app/core/view/video/video_presets.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/active_language.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/thread.hpp"
#include "tools/manifest/manifest_info.hpp"
#include "tools/runs/declared_lookup.hpp"
#include "tools/runs/lookup_memo.hpp"
#include "tools/runs/lookups.hpp"
#include "tools/runs/manifest_lookup.hpp"
#include "tools/video/choices.hpp"
#include "tools/video/selectors.hpp"
#include "tools/video/sound_language.hpp"

namespace kzo::app {

namespace {

bool sound_only(const tools::Choice& choice) {
    return tools::is_audio_only_selector(choice.selector) ||
           tools::split_conversion_selector(choice.selector).has_value() ||
           tools::is_audio_extension(choice.ext);
}

bool original_sound(std::string_view selector) {
    return selector == "ba" || selector.ends_with("/ba");
}

// Gives the job's share of the running count back however the job ends.
struct RunningShare {
    std::shared_ptr<std::atomic<int>> running;
    ~RunningShare() {
        if (running) running->fetch_sub(1);
    }
};

// The manifest's side of the race with yt-dlp: an address that is an HLS master playlist is read at the same
// time; what it finds within kManifestLimit settles the look-up when yt-dlp has not yet. Both settle under
// the state's lock only while it is still Running, so whichever comes first stays.
constexpr auto kManifestLimit = std::chrono::seconds(5);

struct ManifestRace {
    platform::CancelToken cancel;  // yt-dlp settled first, or the time is up
    std::mutex mutex;
    std::condition_variable ended_changed;
    bool ended = false;

    void end() {
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        ended_changed.notify_all();
    }
    // Until the manifest's task has ended (a runtime that stops drops it, which ends it too).
    void wait() {
        std::unique_lock lock(mutex);
        ended_changed.wait_for(lock, kManifestLimit * 2, [this] { return ended; });
    }
};

// Marks the race ended however its task ends, also when the runtime drops the task unfinished.
struct RaceEnd {
    std::shared_ptr<ManifestRace> race;
    ~RaceEnd() { race->end(); }
};

struct ManifestJob {
    std::string address;
    tools::BrowserData data;
    bool has_ffmpeg = false;
    std::string sound_language;
    std::shared_ptr<LookupState> state;
};

asio::awaitable<void> read_manifest(ManifestJob job, tools::EngineContext engine,
                                    std::shared_ptr<ManifestRace> race) {
    const RaceEnd end{race};
    platform::CancelToken cancel = race->cancel;
    auto info = co_await tools::lookup_manifest(job.address, job.data, engine, cancel);
    if (info && !race->cancel.is_cancelled())
        settle_found(*job.state, *info, job.has_ffmpeg, job.sound_language);
    race->cancel.cancel();  // ends the time limit's wait below
}

asio::awaitable<void> limit_manifest(std::shared_ptr<ManifestRace> race) {
    // Named first: GCC 12 mishandles temporaries made inside a co_await expression.
    const std::chrono::steady_clock::duration limit = kManifestLimit;
    platform::CancelToken cancel = race->cancel;
    const bool full_time = co_await platform::sleep_for(limit, cancel);
    if (full_time) cancel.cancel();
}

// The manifest's task started beside yt-dlp; none when the address is no master playlist's.
std::shared_ptr<ManifestRace> start_manifest_race(const PanelLookupJob& job) {
    if (!job.runtime || !tools::is_manifest_address(job.address)) return nullptr;
    auto race = std::make_shared<ManifestRace>();
    const tools::EngineContext engine = tools::engine_context(job.runtime.get(), job.network);
    ManifestJob manifest{job.address, job.data, job.has_ffmpeg, job.sound_language, job.state};
    job.runtime->spawn(read_manifest(std::move(manifest), engine, race));
    job.runtime->spawn(limit_manifest(race));
    return race;
}

void run_job(const PanelLookupJob& job) {
    const std::shared_ptr<ManifestRace> race = start_manifest_race(job);
    auto page = tools::lookup_page(job.ytdlp, job.address, job.data, job.settings);
    if (!page) {
        if (job.memo) settle_memo(job.memo, nullptr);
        // The manifest may still find the video: its answer (or its time limit) comes first.
        if (race) race->wait();
        settle_failed(*job.state, page.error());
        return;
    }
    if (auto* video = std::get_if<tools::VideoInfo>(&page->kind)) {
        if (job.runtime)
            tools::fill_direct_size(*video, tools::engine_context(job.runtime.get(), job.network),
                                    job.address, job.data);
        if (job.memo) settle_memo(job.memo, &page->output);
        settle_found(*job.state, *video, job.has_ffmpeg, job.sound_language);
    } else {
        settle_playlist(*job.state);
    }
    if (race) race->cancel.cancel();
}

}  // namespace

ipc::VideoChoice panel_choice(const tools::Choice& choice, const std::optional<std::string>& original) {
    ipc::VideoChoice out;
    out.label = choice_label(choice.label);
    out.ext = choice.ext;
    out.size = choice.size;
    out.audio = sound_only(choice);
    out.height = choice.height;
    out.fps = choice.fps;
    out.kbps = choice.kbps;
    out.original = original_sound(choice.selector);
    out.codec = choice.codec;
    out.range = choice.range;
    out.approx = choice.approx && choice.size.has_value();
    out.compatible = choice.label.starts_with("Most compatible (H.264 + AAC)");
    if (choice.language)
        out.language =
            sound_language_label(*choice.language, choice.language == original, i18n::active_language_code());
    return out;
}

void settle_found(LookupState& state, const tools::VideoInfo& info, bool has_ffmpeg,
                  const std::string& sound_language) {
    const std::optional<std::string> language =
        sound_language.empty() ? std::nullopt : std::optional<std::string>(sound_language);
    std::vector<tools::Choice> offered = tools::offered_choices(info, has_ffmpeg, language);
    std::vector<tools::SubtitleChoice> subtitles =
        tools::subtitle_choices(info, i18n::active_language_code());
    std::lock_guard lock(state.mutex);
    if (state.phase != LookupPhase::Running) return;
    state.phase = LookupPhase::Found;
    state.title = info.title;
    std::optional<std::string> original;
    for (const tools::AudioLanguage& sound : tools::audio_languages(info))
        if (sound.original) original = sound.language;
    state.choices.clear();
    for (const tools::Choice& choice : offered) state.choices.push_back(panel_choice(choice, original));
    state.offered = std::move(offered);
    state.notice = js_runtime_notice(info.needs_js_runtime);
    state.subtitles = std::move(subtitles);
    state.duration = info.duration;
}

void settle_playlist(LookupState& state) {
    std::lock_guard lock(state.mutex);
    if (state.phase == LookupPhase::Running) state.phase = LookupPhase::Playlist;
}

void settle_failed(LookupState& state, LookupFailure failure) {
    std::lock_guard lock(state.mutex);
    if (state.phase != LookupPhase::Running) return;
    state.phase = LookupPhase::Failed;
    state.failure = std::move(failure);
}

void lookup_end_guard(LookupState& state) {
    settle_failed(state,
                  tools::ProcError{tools::ProcErrorKind::Failed, "yt-dlp", {}, tools::ProcReason::Silent});
}

void settle_memo(const std::shared_ptr<tools::FirstLookupSlot>& memo, const tools::HelperOutput* output) {
    if (output)
        tools::lookup_memo_store().keep(memo, output->out, output->cookies_dropped);
    else
        tools::give_up_lookup_memo(*memo);
}

void browser_lookup_thread(PanelLookupJob job) {
    RunningShare share{std::move(job.running)};
    try {
        run_job(job);
    } catch (...) {
        // The end guard below words it: the panel only learns that the look-up ended.
    }
    lookup_end_guard(*job.state);
    if (job.memo) settle_memo(job.memo, nullptr);
}

ThreadStarted start_lookup_worker(OwnedThreads& owner, PanelLookupJob job) {
    return owner.start("kzo-video-lookup",
                       [job = std::move(job)]() mutable { browser_lookup_thread(std::move(job)); });
}

}  // namespace kzo::app
