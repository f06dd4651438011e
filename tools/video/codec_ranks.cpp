#include "tools/video/codec_ranks.hpp"

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <limits>
#include <utility>

#include "platform/text/text.hpp"

namespace kzo::tools {
namespace {

struct PrefixRank {
    std::initializer_list<std::string_view> prefixes;
    std::uint8_t rank;
};

std::uint8_t first_prefix(std::string_view text, std::initializer_list<PrefixRank> table) {
    for (const PrefixRank& row : table) {
        for (std::string_view prefix : row.prefixes)
            if (text.starts_with(prefix)) return row.rank;
    }
    return 2;
}

std::uint8_t video_rank_of_lower(std::string_view lower) {
    if (lower == "none") return 0;
    return first_prefix(lower, {{{"av01", "av1"}, 10},
                                {{"vp9.2", "vp09.02", "vp9.02", "vp09.2"}, 9},
                                {{"vp9", "vp09"}, 8},
                                {{"h265", "x265", "hv", "hev"}, 7},
                                {{"h264", "x264", "avc"}, 6},
                                {{"vp8", "vp08"}, 5},
                                {{"mp4v", "h263"}, 4},
                                {{"theora"}, 3}});
}

// Sign of a compared key: >0 when a is greater.
template <typename T>
int compare(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int audio_order(const Format& a, const Format& b, bool ffmpeg) {
    const auto val = [](const std::optional<double>& v, double absent) { return v.value_or(absent); };
    if (!ffmpeg)
        if (int c = compare(!a.hls, !b.hls)) return c;
    if (int c = total_order(val(a.preference, 0), val(b.preference, 0))) return c;
    if (int c = total_order(val(a.language_preference, -1), val(b.language_preference, -1))) return c;
    if (int c = total_order(val(a.quality, -1), val(b.quality, -1))) return c;
    if (int c = total_order(val(a.channels, 0), val(b.channels, 0))) return c;
    if (int c = compare(audio_codec_rank(a.acodec), audio_codec_rank(b.acodec))) return c;
    if (int c = compare(a.size.value_or(0), b.size.value_or(0))) return c;
    if (int c = total_order(val(a.tbr, 0), val(b.tbr, 0))) return c;
    if (int c = compare(!a.hls, !b.hls)) return c;
    return compare(a.id, b.id);
}

}  // namespace

int total_order(double a, double b) {
    // Maps the bits so that integer order is IEEE 754 total order.
    const auto key = [](double d) {
        const auto bits = std::bit_cast<std::int64_t>(d);
        return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
    };
    return compare(key(a), key(b));
}

std::uint8_t video_codec_rank(const std::optional<std::string>& vcodec) {
    if (!vcodec) return 1;
    return video_rank_of_lower(platform::to_ascii_lower(*vcodec));
}

std::optional<std::string> codec_display_name(const std::optional<std::string>& vcodec) {
    if (!vcodec) return std::nullopt;
    const std::string text = platform::to_ascii_lower(platform::trim_unicode_space(*vcodec));
    if (text.size() >= 3) {
        if (text.starts_with("dvh")) return "H.265";
        if (text.size() >= 4 && text.starts_with("dav1")) return "AV1";
        if (text.starts_with("dva")) return "H.264";
    }
    switch (video_rank_of_lower(text)) {
        case 3:
            return "Theora";
        case 4:
            return text.starts_with("mp4v") ? "MPEG-4" : "H.263";
        case 5:
            return "VP8";
        case 6:
            return "H.264";
        case 7:
            return "H.265";
        case 8:
        case 9:
            return "VP9";
        case 10:
            return "AV1";
        default:
            return std::nullopt;
    }
}

std::uint8_t audio_codec_rank(const std::optional<std::string>& acodec) {
    if (!acodec) return 1;
    const std::string lower = platform::to_ascii_lower(*acodec);
    if (lower == "none") return 0;
    return first_prefix(lower, {{{"flac", "alac"}, 13},
                                {{"wav", "aiff"}, 12},
                                {{"opus"}, 11},
                                {{"vorbis", "ogg"}, 10},
                                {{"aac"}, 9},
                                {{"m4", "mp4"}, 8},
                                {{"mp3"}, 7},
                                {{"ac4", "ac-4"}, 6},
                                {{"ec3", "eac3", "ec-3", "eac-3", "e-ac-3", "e-ac3"}, 5},
                                {{"ac3", "ac-3"}, 4},
                                {{"dts"}, 3}});
}

std::uint8_t range_rank(const std::optional<std::string>& range) {
    if (!range) return 1;
    const std::string upper = platform::to_ascii_upper(*range);
    const std::pair<std::string_view, std::uint8_t> ranks[] = {
        {"DV", 2}, {"HLG", 3}, {"HDR10", 4}, {"HDR10+", 5}, {"HDR12", 6}};
    for (const auto& [name, rank] : ranks)
        if (upper == name) return rank;
    return 1;
}

std::optional<std::string> range_label(const std::optional<std::string>& range) {
    if (!range) return std::nullopt;
    const std::string upper = platform::to_ascii_upper(*range);
    if (upper.empty() || upper == "SDR") return std::nullopt;
    return upper == "DV" ? "Dolby Vision" : "HDR";
}

bool is_aac(const std::optional<std::string>& acodec) {
    if (!acodec) return false;
    const std::string lower = platform::to_ascii_lower(platform::trim_unicode_space(*acodec));
    return lower.starts_with("mp4a") || lower.starts_with("aac");
}

std::vector<const Format*> audio_only_formats(const std::vector<Format>& formats, bool ffmpeg) {
    std::vector<const Format*> audio;
    for (const Format& f : formats)
        if (f.audio && !f.video) audio.push_back(&f);
    std::ranges::stable_sort(
        audio, [&](const Format* a, const Format* b) { return audio_order(*a, *b, ffmpeg) > 0; });
    return audio;
}

}  // namespace kzo::tools
