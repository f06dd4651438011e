/*
 * Builds the fixed quality list for playlists and turns English choice labels into shown ones.
 * Labels are recognised by their English beginnings, and what follows is placed, isolated, in a
 * translated pattern. The conversions built here go through that same path, so they read like the
 * choices of a looked-up video.
 */
#include "app/core/view/video/video_presets.hpp"

#include <array>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

// Unicode's left-to-right isolate, which keeps text such as "H.264 + AAC" in order inside a
// right-to-left language.
constexpr char32_t kLeftToRight = 0x2066;
constexpr std::string_view kCompatible = "Most compatible (H.264 + AAC)";
constexpr std::string_view kOriginal = "Audio only original";
constexpr std::string_view kAudioOnly = "Audio only";

std::string isolated(std::string_view text) {
    return i18n::isolate_text(kLeftToRight, text);
}

std::string filled(std::string_view pattern, std::string_view name, std::string_view value) {
    const std::string shown = isolated(value);
    return i18n::format_named(i18n::translate(pattern), {{name, shown}});
}

// A page whose formats carry no height (a plain file behind a feed) still downloads: such a format is taken
// only when none of known height fits, where the limit alone would refuse them all.
std::string height_selector(unsigned height, bool ffmpeg) {
    // yt-dlp tries the alternatives between slashes from left to right, and "<=?" also accepts an
    // unknown height. With ffmpeg, 720 gives "bv*[height<=720]+ba/b[height<=720]/b[height<=?720]";
    // without it the merging first part is left out.
    const std::string h = std::to_string(height);
    const std::string unknown = "/b[height<=?" + h + "]";
    if (!ffmpeg) return "b[height<=" + h + "]" + unknown;
    return "bv*[height<=" + h + "]+ba/b[height<=" + h + "]" + unknown;
}

// "Audio only" put before a conversion's own words, as a look-up labels its choices.
std::string audio_label(std::string_view rest) {
    return choice_label(std::string(kAudioOnly) + " " + std::string(rest));
}

void add_conversions(std::vector<QualityPreset>& out) {
    out.push_back({audio_label("MP3 VBR"), "mp3:0", "mp3"});
    for (const unsigned kbps : {320u, 256u, 192u, 128u})
        out.push_back(
            {audio_label("MP3 " + std::to_string(kbps) + " kbps"), "mp3:" + std::to_string(kbps), "mp3"});
    out.push_back({audio_label("OPUS"), "opus:", "opus"});
    out.push_back({audio_label("FLAC"), "flac:", "flac"});
}

}  // namespace

std::vector<QualityPreset> quality_presets(bool ffmpeg) {
    std::vector<QualityPreset> out;
    out.push_back({std::string(i18n::translate("Best quality")), ffmpeg ? "bv*+ba/b" : "b", "mp4"});
    out.push_back({std::string(i18n::translate(kCompatible)),
                   ffmpeg ? "bv[vcodec^=avc]+ba[acodec^=mp4a]/b[vcodec^=avc][acodec^=mp4a]"
                          : "b[vcodec^=avc][acodec^=mp4a]",
                   "mp4"});
    for (const unsigned height : {2160u, 1440u, 1080u, 720u, 480u, 360u}) {
        const std::string number = std::to_string(height);
        out.push_back({i18n::format_named(i18n::translate("Up to {height}p"), {{"height", number}}),
                       height_selector(height, ffmpeg), "mp4"});
    }
    out.push_back({std::string(i18n::translate("Audio only, original")), "ba", "m4a"});
    // Conversions go last so that the first nine places mean the same quality with and without
    // ffmpeg, since a playlist remembers its preset by index.
    if (ffmpeg) add_conversions(out);
    return out;
}

std::string choice_label(std::string_view label) {
    if (label.size() > kCompatible.size() - 1 && label.starts_with(kCompatible)) {
        std::string_view rest = label.substr(kCompatible.size());
        // Leading spaces and middle dots (U+00B7, two bytes) go before the trim.
        while (!rest.empty()) {
            if (rest.front() == ' ')
                rest.remove_prefix(1);
            else if (rest.starts_with("\xC2\xB7"))
                rest.remove_prefix(2);
            else
                break;
        }
        // "Most compatible (H.264 + AAC) · 1080p" leaves " · 1080p" after the prefix, and the loop
        // above takes off the space, the dot and the next space, so {height} becomes "1080p".
        return filled("Most compatible (H.264 + AAC) · {height}", "height",
                      platform::trim_unicode_space(rest));
    }
    if (label.size() < 10) return isolated(label);
    // The longer beginning must be tested first: "Audio only original" also starts with "Audio
    // only", and would otherwise put the word "original" untranslated into {type}.
    if (label.size() >= kOriginal.size() && label.starts_with(kOriginal))
        return filled("Audio only, original {type}", "type",
                      platform::trim_unicode_space(label.substr(kOriginal.size())));
    if (label.starts_with(kAudioOnly))
        return filled("Audio only {type}", "type",
                      platform::trim_unicode_space(label.substr(kAudioOnly.size())));
    return isolated(label);
}

}  // namespace kzo::app
