/*
 * Fills an open video window with prepared answers, so that its states can be shown by name
 * without a real look-up. On each step the waiting named requests that belong here are taken out
 * of the shared list, split at the first colon into sample and argument, and applied to the
 * window's page. Single videos go through the same call that takes in a look-up's answer, and the
 * argument then adjusts the sound track, format or part range; a playlist is built entry by entry
 * instead. Until a video window is open, the requests stay in the list.
 */
#include "app/window/main/samples/video_sample_steps.hpp"

#include <algorithm>
#include <vector>

#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/video/video_window.hpp"
#include "app/window/main/samples/video_samples.hpp"
#include "app/window/main/samples/window_samples.hpp"
#include "tools/runs/video/ytdlp_args.hpp"

namespace kzo::window {

namespace {

// Must agree with the branches of apply_video_sample: a name listed only here would be taken from
// the waiting list and then do nothing, and one missing here would never be taken by the step.
constexpr std::string_view kSampleNames[] = {"video-adaptive", "video-dubbed", "video-subs", "video-part",
                                             "video-playlist"};

bool is_sample_name(std::string_view name) {
    return std::ranges::find(kSampleNames, name) != std::end(kSampleNames);
}

// Loaded as a finished look-up of the sample page is; a sample that does not read changes nothing.
bool load(app::VideoPage& page, VideoSample sample, bool needs_runtime = false) {
    std::optional<tools::VideoInfo> info = video_sample_info(sample, needs_runtime);
    if (!info) return false;
    page.address = std::string(kVideoSamplePage);
    page.looked_up_address = page.address;
    // Whatever the page showed before is dropped first, so that an old playlist or error does not
    // stand beside the new result.
    page.lookup.reset();
    page.playlist.reset();
    page.error.reset();
    // The sound and format picks search the lists on the page, so they have to come after this
    // call.
    app::apply_video_lookup(page, std::move(*info));
    return true;
}

// The labels are gathered in the order of page.choices, so the index found can be used directly as
// the chosen one. With no match the page keeps its choice, scroll position and file name.
void pick_format(app::VideoPage& page, std::string_view word) {
    std::vector<std::string> labels;
    for (const tools::Choice& choice : page.choices) labels.push_back(choice.label);
    const std::optional<FormatPick> pick = pick_format_by_label(labels, word, page.list_top);
    if (!pick) return;
    page.chosen = pick->chosen;
    page.list_top = pick->first_visible;
    app::refresh_video_file_name(page);
}

// The language must match exactly, and the first match wins; with none, the track set by the load
// stays.
void pick_sound(app::VideoPage& page, std::string_view word) {
    for (std::size_t i = 0; i < page.sound_languages.size(); ++i)
        if (page.sound_languages[i].language == word) return app::select_sound_language(page, i);
}

void part_range(app::VideoPage& page, std::string_view argument) {
    const bool backwards = argument == "backwards";
    page.from_text = backwards ? "4:10" : "1:30";
    page.to_text = backwards ? "1:30" : "4:10";
    // The label the choices give the original sound track.
    if (argument == "audio") pick_format(page, "audio only original m4a");
    if (argument == "exact") page.exact_cut = true;
    page.only_part = true;
}

void playlist(app::VideoPage& page, std::string_view argument) {
    const PlaylistSample sample = playlist_sample();
    page.address = sample.address;
    page.looked_up_address = sample.address;
    page.lookup.reset();
    // The reverse of load, which drops the playlist: the page holds either one video's result or a
    // playlist, not both.
    page.result.reset();
    page.choices.clear();
    page.error.reset();
    app::PlaylistPart part =
        app::new_playlist_part(sample.entries.size(), sample.title, {}, sample.address, {}, {});
    // Positions count from 1, so the sample's six entries get 1 to 6.
    std::uint64_t position = 0;
    for (const PlaylistSampleEntry& e : sample.entries) {
        tools::PlaylistEntry entry;
        if (e.duration) entry.duration = *e.duration;
        entry.link = e.address;
        entry.title = e.title;
        entry.position = ++position;
        entry.unavailable = !e.available;
        part.entries.push_back(std::move(entry));
        // One tick is added per entry, and the count rises only with a true one; both must stay in
        // step with the entries.
        part.ticked.push_back(e.available);
        part.ticked_count += e.available ? 1 : 0;
    }
    // The list depends on whether ffmpeg is there, so a preset's index only has meaning within the
    // list fetched here.
    const auto presets = app::quality_presets(page.helpers && page.helpers->ffmpeg);
    part.preset = playlist_preset_choice(argument, presets.size());
    // The fallback index is not tied to the list's length; past its end, the extension and audio
    // mark keep their defaults.
    if (part.preset < presets.size()) {
        part.preset_ext = std::string(presets[part.preset].extension);
        part.preset_audio = tools::check_format_option(presets[part.preset].selector, part.preset_ext);
    }
    page.playlist = std::move(part);
    app::sync_kind_folder(page);
}

}  // namespace

// Tells whether the name is known, not whether the sample could be read; only "video-adaptive"
// passes on the result of its load.
bool apply_video_sample(app::VideoPage& page, std::string_view name, std::string_view argument) {
    if (name == "video-adaptive") return load(page, VideoSample::Adaptive, argument == "runtime");
    if (name == "video-dubbed") {
        if (!load(page, VideoSample::Dubbed)) return true;
        // "es:360p" gives "es" and "360p"; "de" alone leaves the second word empty and the format
        // as loaded. The sound goes first, so the label is sought among the choices as that pick
        // leaves them.
        const TwoWords words = split_two_words(argument);
        pick_sound(page, words.first);
        if (!words.second.empty()) pick_format(page, words.second);
        return true;
    }
    if (name == "video-subs") {
        if (load(page, VideoSample::Subtitles) && !argument.empty()) pick_format(page, argument);
        return true;
    }
    if (name == "video-part") {
        if (load(page, VideoSample::Subtitles)) part_range(page, argument);
        return true;
    }
    if (name == "video-playlist") {
        playlist(page, argument);
        return true;
    }
    return false;
}

void video_samples_step(WindowModel& /*door*/, WindowsState& windows, Ui& root) {
    app::VideoPage* page = open_video_page(root.ctx());
    if (page == nullptr) return;
    std::vector<std::string> names;
    // The names are copied out, since the requests themselves are erased here, and applied only
    // once the list is settled.
    std::erase_if(windows.waiting, [&](const app::WindowRequest& r) {
        if (r.kind != app::WindowKind::Named) return false;
        if (!is_sample_name(split_two_words(r.name).first)) return false;
        names.push_back(r.name);
        return true;
    });
    for (const std::string& name : names) {
        // For "video-dubbed:es:360p" the first word has 12 characters, so the argument starts at
        // 13 and is "es:360p". Without a colon the sizes are equal and the argument is empty.
        const TwoWords words = split_two_words(name);
        // The argument is what follows the first colon, colons and all.
        const std::string_view argument =
            words.first.size() < name.size() ? std::string_view(name).substr(words.first.size() + 1) : "";
        (void)apply_video_sample(*page, words.first, argument);
    }
    // The page changed during this frame, so another is requested to show it without waiting for
    // input.
    if (!names.empty()) root.ctx().request_repaint();
}

}  // namespace kzo::window
