/*
 * Turns the formats of a looked-up video into the list of download choices a user can pick from.
 * Formats with a height are grouped by what the user would see, one format stands for each group,
 * and the groups are sorted tallest first; then come formats without a height, original audio and
 * conversions. A choice carries a yt-dlp selector, mostly an exact format id followed by a looser
 * fallback, plus a size and a flag telling whether that size is a guess. The ffmpeg flag runs
 * through nearly every step, since without it separate video and audio can't be merged. Helpers
 * pass pointers into the caller's format list, which must stay unchanged until the choices are
 * built.
 */
#include "tools/video/choices.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

#include "platform/text/text.hpp"
#include "tools/video/codec_ranks.hpp"

namespace kzo::tools {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// One row of the height list before it becomes a choice. The format pointer refers to the caller's
// vector and is not owned.
struct HeightGroup {
    std::optional<std::uint32_t> fps;
    const Format* format;
    std::optional<std::string> codec_name;
    std::optional<std::string> range_label;
    std::uint32_t height;
};

template <typename T>
int compare(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Saturates instead of wrapping: the check subtracts from the maximum, so it can't overflow
// itself.
std::uint64_t add_sizes(std::uint64_t a, std::uint64_t b) {
    return a > kMax - b ? kMax : a + b;
}

// Bytes for a duration in seconds at a rate in kbit/s; one kbit is 125 bytes, so 200 s at 320
// gives 8,000,000.
std::uint64_t estimate(double duration, double rate) {
    const double bytes = duration * rate * 125.0;
    // Written as a negation so that NaN also ends up as 0.
    if (!(bytes > 0.0)) return 0;
    // The bound is 2^64, which a double holds exactly, unlike kMax. Converting a double at or
    // above it would be undefined.
    return bytes >= 18446744073709551616.0 ? kMax : static_cast<std::uint64_t>(bytes);
}

std::uint32_t round_u32(double value) {
    const double r = std::round(value);
    if (!(r > 0.0)) return 0;
    return r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
}

// Rounding lets 29.97 and 30 share a group. A rate that rounds to 0, such as 0.4, counts as
// unknown.
std::optional<std::uint32_t> rounded_fps(const Format& f) {
    if (!f.fps) return std::nullopt;
    const std::uint32_t fps = round_u32(*f.fps);
    return fps ? std::optional(fps) : std::nullopt;
}

bool exact(const Format& f) {
    return f.size && !f.approx;
}

// >0 when the new format n should stand for its group instead of w.
int group_order(const Format& n, const Format& w, bool ffmpeg) {
    // With ffmpeg a video-only format beats one that already has sound, because the best audio can
    // be merged into it.
    if (ffmpeg)
        if (int c = compare(!n.audio, !w.audio)) return c;
    if (int c = total_order(n.preference.value_or(0), w.preference.value_or(0))) return c;
    if (int c = compare(!n.hls, !w.hls)) return c;
    if (int c = compare(exact(n), exact(w))) return c;
    if (int c = compare(range_rank(n.range), range_rank(w.range))) return c;
    if (int c = compare(video_codec_rank(n.vcodec), video_codec_rank(w.vcodec))) return c;
    if (int c = compare(n.size.value_or(0), w.size.value_or(0))) return c;
    if (int c = total_order(n.tbr.value_or(0), w.tbr.value_or(0))) return c;
    // The larger id settles a full tie; equal ids give 0, and the format seen first keeps its
    // place.
    return compare(n.id, w.id);
}

// The height-choice order: true when a comes before b.
bool height_before(const HeightGroup& a, const HeightGroup& b) {
    if (a.height != b.height) return a.height > b.height;
    if (a.fps.has_value() != b.fps.has_value()) return a.fps.has_value();
    // Past the line above, both rates are present or both are missing. Two missing ones compare
    // equal, so the dereference happens only when both hold a value.
    if (a.fps != b.fps) return *a.fps > *b.fps;
    const Format& fa = *a.format;
    const Format& fb = *b.format;
    if (int c = compare(range_rank(fa.range), range_rank(fb.range))) return c > 0;
    if (int c = compare(video_codec_rank(fa.vcodec), video_codec_rank(fb.vcodec))) return c > 0;
    if (int c = compare(fa.size.value_or(0), fb.size.value_or(0))) return c > 0;
    return fa.id < fb.id;
}

// Builds one group per height, rounded frame rate, codec name and range label, then sorts them for
// display. A later format replaces the group's current one only when group_order puts it strictly
// ahead.
std::vector<HeightGroup> height_groups(const std::vector<Format>& formats, bool ffmpeg) {
    std::vector<HeightGroup> groups;
    for (const Format& f : formats) {
        if (!f.video || !f.height || !(ffmpeg || f.audio)) continue;
        HeightGroup group{rounded_fps(f), &f, codec_display_name(f.vcodec), range_label(f.range), *f.height};
        const auto same = std::ranges::find_if(groups, [&](const HeightGroup& g) {
            // The extension separates groups only without ffmpeg, where the file is delivered as
            // it is. With ffmpeg the choices become mp4 anyway, so webm and mp4 variants of the
            // same picture would look like duplicates.
            return g.height == group.height && g.fps == group.fps && g.codec_name == group.codec_name &&
                   g.range_label == group.range_label && (ffmpeg || g.format->ext == f.ext);
        });
        if (same == groups.end()) {
            groups.push_back(std::move(group));
        } else if (group_order(f, *same->format, ffmpeg) > 0) {
            *same = std::move(group);
        }
    }
    std::ranges::stable_sort(groups, height_before);
    // "SDR" is added only at heights where some other group carries a range label, as there it
    // tells two rows apart. It has to wait until the grouping is done, because the label is part
    // of the group key.
    std::unordered_set<std::uint32_t> ranged;
    for (const HeightGroup& g : groups)
        if (g.range_label) ranged.insert(g.height);
    for (HeightGroup& g : groups)
        if (!g.range_label && ranged.contains(g.height)) g.range_label = "SDR";
    return groups;
}

// Selector base, size and approx for a format alone or merged with `audio`.
void fill_source(Choice& choice, const Format& f, const Format* audio, const std::string& fallback) {
    std::optional<std::string> base;
    // An id goes into the selector only if yt-dlp can't read it as syntax or a keyword. With ids
    // 137 and 140 the result is "137+140/" and the fallback; if either id is unfit, the fallback
    // stands alone.
    if (!audio) {
        if (is_plain_format_id(f.id)) base = f.id;
    } else if (is_plain_format_id(f.id) && is_plain_format_id(audio->id)) {
        base = f.id + "+" + audio->id;
    }
    choice.selector = base ? *base + "/" + fallback : fallback;
    choice.size = f.size;
    // When the audio size is unknown, the video size alone is kept and the line below marks it as
    // approximate.
    if (audio && f.size && audio->size) choice.size = add_sizes(*f.size, *audio->size);
    // Without an exact id the fallback may fetch another format than the one measured, so even a
    // known size is only approximate then.
    choice.approx = !base || f.approx || (audio && (!audio->size || audio->approx));
}

// Reduces a codec string to its part before the first dot, so "avc1.64001f" becomes "avc1" and the
// filter matches other profiles of that codec.
std::optional<std::string> codec_filter(const HeightGroup& g) {
    if (!g.codec_name || !g.format->vcodec) return std::nullopt;
    std::string_view part = platform::trim_unicode_space(*g.format->vcodec);
    part = part.substr(0, part.find('.'));
    if (part.empty() || platform::equal_ignoring_ascii_case(part, "none")) return std::nullopt;
    // The text is placed inside a bracketed selector filter, so a character with a meaning there,
    // such as "]", drops the filter altogether.
    const bool clean = std::ranges::all_of(part, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
    return clean ? std::optional(std::string(part)) : std::nullopt;
}

// yt-dlp tries the alternatives from left to right, so they go from strict to loose: first height
// and codec, then height alone, and with ffmpeg finally a single file that has both streams.
// Without ffmpeg only single files ("b") are asked for.
std::string height_fallback(bool ffmpeg, std::uint32_t h, const std::optional<std::string>& c) {
    if (ffmpeg && c)
        return fmt::format("bv*[height={0}][vcodec^={1}]+ba/bv*[height={0}]+ba/b[height={0}]", h, *c);
    if (ffmpeg) return fmt::format("bv*[height={0}]+ba/b[height={0}]", h);
    if (c) return fmt::format("b[height={0}][vcodec^={1}]/b[height={0}]", h, *c);
    return fmt::format("b[height={}]", h);
}

Choice height_choice(const HeightGroup& g, const Format* best_audio, bool ffmpeg) {
    const Format& f = *g.format;
    // A format that brings its own sound is never merged, even when better separate audio exists.
    const bool merged = best_audio && !f.audio && ffmpeg;
    Choice choice;
    fill_source(choice, f, merged ? best_audio : nullptr, height_fallback(ffmpeg, g.height, codec_filter(g)));
    choice.ext = ffmpeg ? "mp4" : f.ext;
    const std::string ext = platform::to_ascii_upper(platform::trim_unicode_space(choice.ext));
    std::vector<std::string> parts{ext.empty() ? fmt::format("{}p", g.height)
                                               : fmt::format("{}p {}", g.height, ext)};
    if (g.codec_name) parts.push_back(*g.codec_name);
    if (g.fps) parts.push_back(fmt::format("{} fps", *g.fps));
    if (g.range_label) parts.push_back(*g.range_label);
    choice.label = fmt::format("{}", fmt::join(parts, " \u00b7 "));
    choice.height = g.height;
    choice.fps = g.fps;
    choice.codec = g.codec_name;
    choice.range = g.range_label;
    return choice;
}

// The result is a view into the argument, so the selector must outlive it. A selector without a
// slash comes back whole.
std::string_view before_slash(std::string_view selector) {
    return selector.substr(0, selector.find('/'));
}

void add_progressive(std::vector<Choice>& list, const std::vector<Format>& formats) {
    std::vector<const Format*> plain;
    for (const Format& f : formats)
        if (is_progressive_without_height(f)) plain.push_back(&f);
    // Highest bitrate first, with a missing one counted as 0, so the label check below keeps the
    // better of two equal labels.
    std::ranges::stable_sort(plain, [](const Format* a, const Format* b) {
        return total_order(a->tbr.value_or(0), b->tbr.value_or(0)) > 0;
    });
    std::set<std::string> labels;
    for (const Format* f : plain) {
        const std::string ext = platform::to_ascii_upper(f->ext);
        Choice choice;
        // The bitrate appears only when there are several such formats to tell apart. Rates of
        // 128.4 and 127.6 both read 128 kbps, and the second is then dropped as a duplicate.
        choice.label =
            plain.size() >= 2 && f->tbr ? fmt::format("{} {:.0f} kbps", ext, std::round(*f->tbr)) : ext;
        if (!labels.insert(choice.label).second) continue;
        choice.selector = f->id;
        choice.ext = f->ext;
        choice.size = f->size;
        choice.approx = f->approx;
        list.push_back(std::move(choice));
    }
}

// Lists one untouched audio download per extension. The first fitting format wins, so the order of
// the incoming list decides which one that is.
void add_original_audio(std::vector<Choice>& list, const std::vector<const Format*>& audio, bool ffmpeg) {
    const bool any_plain = std::ranges::any_of(audio, [](const Format* f) { return !f->hls; });
    const bool any_sized = std::ranges::any_of(audio, [](const Format* f) { return f->size.has_value(); });
    std::unordered_set<std::string> taken;
    for (const Format* f : audio) {
        if (!ffmpeg && any_plain && f->hls) continue;
        if (any_sized && !f->size) continue;
        // This check comes after the other two, so that a skipped format doesn't claim its
        // extension and shut out a usable one.
        if (!taken.insert(platform::to_ascii_lower(f->ext)).second) continue;
        Choice choice;
        const bool plain = is_plain_format_id(f->id);
        choice.label = "Audio only original " + platform::to_ascii_upper(f->ext);
        choice.selector = plain ? f->id + "/ba" : "ba";
        choice.ext = f->ext;
        choice.size = f->size;
        choice.approx = f->approx || !plain;
        // A missing, infinite, NaN or non-positive bitrate leaves kbps unset instead of showing a
        // zero.
        if (f->tbr && std::isfinite(*f->tbr) && *f->tbr > 0) choice.kbps = round_u32(*f->tbr);
        list.push_back(std::move(choice));
    }
}

void add_conversions(std::vector<Choice>& list, const VideoInfo& info, const Format* best_audio) {
    // The size stays empty when the duration is unknown. At 240 s, the 192 kbps row shows
    // 5,760,000 bytes.
    const auto sized = [&](double rate) -> std::optional<std::uint64_t> {
        if (!info.duration) return std::nullopt;
        return estimate(*info.duration, rate);
    };
    const auto add = [&](std::string label, std::string selector, std::string ext,
                         std::optional<std::uint64_t> size, std::optional<std::uint32_t> kbps) {
        Choice choice;
        choice.label = std::move(label);
        choice.selector = std::move(selector);
        choice.ext = std::move(ext);
        choice.size = size;
        choice.approx = true;
        choice.kbps = kbps;
        list.push_back(std::move(choice));
    };
    // These selectors are a codec name, a colon and an optional rate, not yt-dlp format
    // expressions, so code that consumes choices has to tell the two kinds apart.
    add(fmt::format("{} MP3 VBR", "Audio only"), "mp3:0", "mp3", sized(245), std::nullopt);
    for (std::uint32_t rate : {320u, 256u, 192u, 128u})
        add(fmt::format("{} MP3 {} kbps", "Audio only", rate), fmt::format("mp3:{}", rate), "mp3",
            sized(rate), rate);
    std::optional<std::uint64_t> opus = sized(160);
    // When the best audio is already webm or opus and its size is known, that size replaces the
    // one calculated from a fixed rate.
    if (best_audio && best_audio->size &&
        (platform::equal_ignoring_ascii_case(best_audio->ext, "webm") ||
         platform::equal_ignoring_ascii_case(best_audio->ext, "opus")))
        opus = best_audio->size;
    add(fmt::format("{} OPUS", "Audio only"), "opus:", "opus", opus, std::nullopt);
    add(fmt::format("{} FLAC", "Audio only"), "flac:", "flac", sized(900), std::nullopt);
}

// Prefers the first AAC format with at most two channels or an unknown channel count. If the list
// holds only surround AAC, the first of those is returned, and null if there is no AAC.
const Format* aac_audio(const std::vector<const Format*>& audio_only) {
    const Format* first_aac = nullptr;
    for (const Format* f : audio_only) {
        if (!is_aac(f->acodec)) continue;
        if (!f->channels || *f->channels <= 2.0) return f;
        if (!first_aac) first_aac = f;
    }
    return first_aac;
}

// >0 when a is the better most-compatible candidate.
int compatible_order(const Format& a, const Format& b) {
    if (int c = compare(a.height, b.height)) return c;
    if (int c = total_order(a.fps.value_or(0), b.fps.value_or(0))) return c;
    if (int c = total_order(a.preference.value_or(0), b.preference.value_or(0))) return c;
    if (int c = compare(!a.audio, !b.audio)) return c;
    if (int c = compare(!a.hls, !b.hls)) return c;
    if (int c = compare(exact(a), exact(b))) return c;
    if (int c = compare(a.size.value_or(0), b.size.value_or(0))) return c;
    if (int c = total_order(a.tbr.value_or(0), b.tbr.value_or(0))) return c;
    return compare(b.id, a.id);  // the smaller id wins; equal ids let the later one win
}

}  // namespace

// The front of the audio list serves as best audio for merging and for size estimates, so that
// list must arrive best first.
std::vector<Choice> add_height_choices(const VideoInfo& info, bool ffmpeg) {
    const std::vector<const Format*> audio = audio_only_formats(info.formats, ffmpeg);
    const Format* best_audio = audio.empty() ? nullptr : audio.front();
    std::vector<Choice> list;
    for (const HeightGroup& g : height_groups(info.formats, ffmpeg))
        list.push_back(height_choice(g, best_audio, ffmpeg));
    if (auto compatible = most_compatible_choice(info.formats, ffmpeg, audio)) {
        if (list.empty()) {
            list.push_back(std::move(*compatible));
        } else if (before_slash(compatible->selector) != before_slash(list.front().selector)) {
            list.insert(list.begin() + 1, std::move(*compatible));
        }
    }
    add_progressive(list, info.formats);
    add_original_audio(list, audio, ffmpeg);
    // Conversions need ffmpeg and some sound to convert; a format that combines picture and sound
    // is enough.
    if (ffmpeg && std::ranges::any_of(info.formats, [](const Format& f) { return f.audio; }))
        add_conversions(list, info, best_audio);
    return list;
}

// Finds the best H.264 picture without a range label that can end up with AAC sound, either its
// own or merged in. A format whose own sound isn't AAC is passed over even with ffmpeg.
std::optional<Choice> most_compatible_choice(const std::vector<Format>& formats, bool ffmpeg,
                                             const std::vector<const Format*>& audio_only) {
    const Format* aac = aac_audio(audio_only);
    const Format* best = nullptr;
    for (const Format& f : formats) {
        if (!f.video || !f.height || f.range || video_codec_rank(f.vcodec) != kH264Rank) continue;
        const bool with_sound =
            f.audio && is_aac(f.acodec) && (ffmpeg || platform::equal_ignoring_ascii_case(f.ext, "mp4"));
        const bool to_merge = !f.audio && ffmpeg && aac;
        if (!with_sound && !to_merge) continue;
        // Greater or equal, so that of two fully tied formats the later one wins.
        if (!best || compatible_order(f, *best) >= 0) best = &f;
    }
    if (!best) return std::nullopt;
    Choice choice;
    // A chosen format without sound got through only because aac is set, so the merge partner is
    // not null here.
    fill_source(choice, *best, best->audio ? nullptr : aac,
                compatible_fallback_selector(ffmpeg, best->height));
    choice.label = fmt::format("{} \u00b7 {}p", "Most compatible (H.264 + AAC)", *best->height);
    choice.ext = "mp4";
    choice.codec = "H.264";
    choice.height = best->height;
    choice.fps = rounded_fps(*best);
    return choice;
}

// Accepts heights up to the limit, unlike height_fallback, which asks for the exact one. For 1080
// without ffmpeg this gives "b[vcodec^=avc][acodec^=mp4a][height<=1080]"; without a height there
// is no limit.
std::string compatible_fallback_selector(bool ffmpeg, std::optional<std::uint32_t> height) {
    const std::string limit = height ? fmt::format("[height<={}]", *height) : std::string();
    const std::string progressive = "b[vcodec^=avc][acodec^=mp4a]" + limit;
    if (!ffmpeg) return progressive;
    return "bv[vcodec^=avc]" + limit + "+ba[acodec^=mp4a]/" + progressive;
}

// Tells whether an id can stand in a selector as itself. "137" can; "best" and "mp4" can't,
// because yt-dlp reads them as keywords, nor can "a+b", because the plus means merge.
bool is_plain_format_id(std::string_view id) {
    static const std::unordered_set<std::string_view> reserved{
        "b",    "w",   "best",      "worst",     "b*",         "w*",         "bv",  "ba",
        "wv",   "wa",  "bestvideo", "bestaudio", "worstvideo", "worstaudio", "all", "mergeall",
        "3gp",  "aac", "flv",       "m4a",       "mp3",        "mp4",        "ogg", "wav",
        "webm", "mov", "mkv",       "opus",      "flac",       "m4v"};
    if (id.empty()) return false;
    const bool clean = std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '-' || c == '_';
    });
    // The reserved words are stored in lower case, so the id is lowered first and "BEST" is
    // refused as well.
    return clean && !reserved.contains(platform::to_ascii_lower(id));
}

bool is_audio_extension(std::string_view ext) {
    static const std::unordered_set<std::string_view> audio{"m4a", "mp3",  "aac",  "wav", "oga",
                                                            "mka", "opus", "flac", "weba"};
    return audio.contains(platform::to_ascii_lower(ext));
}

// Requires a missing height, while height_groups requires a present one, so no format appears in
// both lists.
bool is_progressive_without_height(const Format& format) {
    return format.video && format.audio && !format.height && !is_audio_extension(format.ext);
}

}  // namespace kzo::tools
