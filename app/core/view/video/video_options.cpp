/*
 * Works out which download options can be used and, for most of the disabled ones, the text that
 * says why. The record is first reduced to a selector, an extension and a sound flag, taken from a
 * playlist's preset or a single video's choice, and each option is then decided from those and the
 * record. The ticks in the record stay as they are, so an option can be ticked and disabled at
 * once.
 */
#include "app/core/view/video/video_options.hpp"

#include <algorithm>

#include "app/core/view/video/video_page_fields.hpp"
#include "app/core/view/video/video_presets.hpp"
#include "tools/runs/video/covers.hpp"
#include "tools/runs/video/ytdlp_args.hpp"
#include "tools/video/choice_rules.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kNeedsFfmpeg = "This needs ffmpeg";
constexpr std::string_view kPartAlone = "A part is saved without the video's chapters and subtitles";

struct Chosen {
    bool ffmpeg = false;
    std::string selector, ext;
    bool audio = false;
};

Chosen chosen_of(const VideoPage& page) {
    Chosen c;
    c.ffmpeg = page.helpers && page.helpers->ffmpeg;
    if (page.playlist) {
        const auto presets = quality_presets(c.ffmpeg);
        // The index is held to the last preset because the list is shorter without ffmpeg: index
        // 12 of 16 becomes 8, the original sound, when only 9 are left.
        c.selector = presets[std::min(page.playlist->preset, presets.size() - 1)].selector;
        c.ext = page.playlist->preset_ext;
        c.audio = page.playlist->preset_audio;
    } else if (const tools::Choice* choice = chosen_choice(page)) {
        c.selector = choice->selector;
        c.ext = choice->ext;
        c.audio = tools::check_format_option(c.selector, c.ext);
    }
    return c;
}

OptionState only_part_state(const VideoPage& page, bool ffmpeg) {
    const bool known = page.result && known_duration(page.result->duration);
    // The usable case comes first and the reasons follow in order of weight: a playlist without
    // ffmpeg is told about ffmpeg. A page with no choices yet gets no reason at all.
    if (!page.playlist && !page.choices.empty() && ffmpeg && known) return {true, {}};
    if (!ffmpeg) return {false, kNeedsFfmpeg};
    if (page.playlist) return {false, "A playlist's videos are downloaded whole"};
    if (!page.choices.empty()) return {false, "The site doesn't say how long this video is"};
    return {false, {}};
}

}  // namespace

VideoOptionStates video_option_states(const VideoPage& page) {
    const Chosen c = chosen_of(page);
    // A part ticked earlier does not count for a playlist.
    const bool part = page.only_part && !page.playlist;
    VideoOptionStates out;
    out.subtitles.enabled =
        !page.playlist && page.result && !page.only_part && !c.audio && !page.subtitles.empty();
    const bool picked = out.subtitles.enabled && page.subtitle_index != 0;
    const bool holds = tools::holds_subtitles(c.ext);
    out.embed_subtitles.enabled = c.ffmpeg && holds && picked;
    if (picked && !c.ffmpeg)
        out.embed_subtitles.why = kNeedsFfmpeg;
    else if (picked && !holds)
        out.embed_subtitles.why = "Only MP4 and MKV videos can hold subtitles";
    out.only_part = only_part_state(page, c.ffmpeg);
    const bool conversion = tools::parse_audio_format(c.selector).has_value();
    out.embed_chapters.enabled = c.ffmpeg && !conversion && !part;
    out.embed_chapters.why = !c.ffmpeg ? kNeedsFfmpeg
                             : conversion
                                 ? std::string_view("MP3, Opus and FLAC files are saved without chapters")
                             : part ? kPartAlone
                                    : std::string_view();
    // Unlike embedding, splitting is not refused for a conversion such as "mp3:192".
    out.split_chapters.enabled = c.ffmpeg && !part;
    out.split_chapters.why = !c.ffmpeg ? kNeedsFfmpeg : part ? kPartAlone : std::string_view();
    const bool cover_ok = tools::takes_cover(c.ext);
    out.cover.enabled = c.ffmpeg && c.audio && cover_ok;
    out.cover.why =
        !c.ffmpeg   ? kNeedsFfmpeg
        : !c.audio  ? std::string_view("Only an audio file gets a cover: a video is saved as it is")
        : !cover_ok ? std::string_view("A WebM file can't hold a cover: choose M4A, MP3, Opus or FLAC")
                    : std::string_view();
    return out;
}

}  // namespace kzo::app
