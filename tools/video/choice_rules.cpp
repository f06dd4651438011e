/*
 * Answers small questions about a looked-up video without changing it or keeping any state. Most
 * of the answers rest on list order: the first match wins, so the caller's ordering decides
 * between equal candidates. The height pick expects its choices tallest first, as the choice
 * builder lists them, and recognises one special row by its label.
 */
#include "tools/video/choice_rules.hpp"

#include <algorithm>

#include "platform/text/text.hpp"
#include "tools/video/info_reader.hpp"

namespace kzo::tools {
namespace {

// The tests run from the cheapest to the broadest, and English is accepted whatever the video's or
// the preferred language is.
bool caption_offered(const SubtitleTrack& caption, const VideoInfo& info, std::string_view preferred) {
    if (caption.language.ends_with("-orig")) return true;
    const std::string key = primary_language(caption.language);
    if (info.language && primary_language(*info.language) == key) return true;
    return key == primary_language(preferred) || key == "en";
}

std::optional<std::uint32_t> tallest(const std::vector<Format>& formats, bool with_audio) {
    std::optional<std::uint32_t> best;
    for (const Format& f : formats)
        if (f.video && f.height && (!with_audio || f.audio)) best = std::max(best.value_or(0), *f.height);
    return best;
}

}  // namespace

std::vector<SubtitleChoice> subtitle_choices(const VideoInfo& info, std::string_view preferred) {
    std::vector<SubtitleChoice> choices;
    for (const SubtitleTrack& track : info.subtitles) choices.push_back({track.language, track.name, false});
    for (const SubtitleTrack& caption : info.automatic_captions) {
        if (!caption_offered(caption, info, preferred)) continue;
        // Full language codes are compared here, so a track in "en" doesn't hide a caption in
        // "en-US".
        const bool has_track = std::ranges::any_of(
            info.subtitles, [&](const SubtitleTrack& track) { return track.language == caption.language; });
        if (!has_track) choices.push_back({caption.language, caption.name, true});
    }
    return choices;
}

// True when the tallest picture exists only without sound. With 1080 video-only and 720 combined
// it is true; with both at 1080 it is false, and so it is when no format has a height.
bool best_needs_merge(const std::vector<Format>& formats) {
    const auto any = tallest(formats, false);
    if (!any) return false;
    const auto combined = tallest(formats, true);
    return !combined || *combined < *any;
}

std::optional<AudioLanguage> find_audio_language(const std::vector<AudioLanguage>& languages,
                                                 std::string_view wanted) {
    const std::string_view code = platform::trim_unicode_space(wanted);
    if (code.empty()) return std::nullopt;
    // The exact pass covers the whole list before the looser one starts, so a regional match late
    // in the list beats an earlier entry that shares only the primary language.
    for (const AudioLanguage& l : languages)
        if (platform::equal_ignoring_ascii_case(l.language, code)) return l;
    const std::string primary = primary_language(code);
    for (const AudioLanguage& l : languages)
        if (primary_language(l.language) == primary) return l;
    return std::nullopt;
}

// Expects the extension without its dot, in either case: "MKV" passes, ".mkv" doesn't.
bool holds_subtitles(std::string_view extension) {
    const std::string lower = platform::to_ascii_lower(extension);
    return lower == "mp4" || lower == "mkv" || lower == "mov" || lower == "m4v";
}

// Picks the tallest choice not above the wanted height, else the lowest one above it. From 2160,
// 1080 and 720, a wish for 1440 gives 1080 at index 1, and a wish for 480 gives 720. The index
// counts skipped rows too, so it fits the caller's list.
HeightPick choice_for_height(const std::vector<Choice>& choices, std::optional<std::uint32_t> wanted) {
    HeightPick pick;
    if (!wanted) {
        if (!choices.empty()) pick = HeightPick{HeightPick::Kind::Exact, std::nullopt, choices.front(), 0};
        return pick;
    }
    pick.wanted = wanted;
    std::optional<std::size_t> lowest;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const Choice& c = choices[i];
        // The most-compatible row sits second whatever its height. In 2160, compatible 1080, 1440,
        // a wish for 1440 would otherwise stop at 1080. The text must stay equal to the start of
        // the label built in most_compatible_choice.
        if (!c.height || c.label.starts_with("Most compatible (H.264 + AAC)")) continue;
        if (*c.height <= *wanted) {
            pick.kind = *c.height == *wanted ? HeightPick::Kind::Exact : HeightPick::Kind::Nearest;
            pick.choice = c;
            pick.index = i;
            return pick;
        }
        if (!lowest || *c.height < *choices[*lowest].height) lowest = i;
    }
    if (lowest) {
        pick.kind = HeightPick::Kind::Nearest;
        pick.choice = choices[*lowest];
        pick.index = *lowest;
    }
    return pick;
}

}  // namespace kzo::tools
