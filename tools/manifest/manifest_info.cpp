/*
 * Turns the text of an HLS master playlist and of one media playlist into a VideoInfo, with one
 * mp4 format per variant and byte sizes worked out from bit rate and duration. first_media_address
 * runs first and names the media playlist to fetch; manifest_video_info then parses the master
 * again, so both need the same text and final address. Variants are sorted before they get ids,
 * and the finished formats must agree with each other. No results are kept between calls, and a
 * failed check gives an empty result instead of a partial one.
 */
#include "tools/manifest/manifest_info.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "ipc/form_encoding.hpp"
#include "platform/text/text.hpp"
#include "tools/video/codec_ranks.hpp"
#include "tools/video/info_reader.hpp"

namespace kzo::tools {
namespace {

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// A side of 0 counts as unknown, since parse_resolution accepts "0x0" as a size. 1920x1080 and
// 1080x1920 both give 1080, so upright and wide video sort together; a single known side stands
// alone, and no known side gives 0.
std::uint32_t smaller_side(const PlaylistVariant& v) {
    const std::optional<std::uint32_t> h = v.height.value_or(0) ? v.height : std::nullopt;
    const std::optional<std::uint32_t> w = v.width.value_or(0) ? v.width : std::nullopt;
    if (h && w) return std::min(*h, *w);
    return h.value_or(w.value_or(0));
}

// Absent first, then ascending.
int compare_optional(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return a.has_value() ? 1 : -1;
    return a ? total_order(*a, *b) : 0;
}

// tbr is in thousands of bits per second, and 1000 / 8 = 125 turns it into bytes: 10 seconds at
// 800 gives 1000000. A NaN product fails the first test and gives 0. The upper bound is tested
// before the cast because converting a double of 2^64 or more to this integer type is undefined.
std::uint64_t estimate(double duration, double tbr) {
    const double bytes = duration * tbr * 125.0;
    if (!(bytes > 0.0)) return 0;
    return bytes >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                           : static_cast<std::uint64_t>(bytes);
}

// Ids come out in the order of the variants, so the caller must sort first. A label used once is
// kept; a repeated one is numbered from 0: "800", "800", "1200" become "800-0", "800-1", "1200".
std::vector<std::string> format_ids(const std::vector<PlaylistVariant>& variants) {
    static const std::set<std::string_view> endings{"avi",  "flv",  "mkv",  "mov",  "webm", "3gp",
                                                    "aiff", "alac", "flac", "m4a",  "mka",  "mp3",
                                                    "ogg",  "opus", "wav",  "mhtml"};
    std::map<std::string, int> uses;
    for (const PlaylistVariant& v : variants) ++uses[v.label];
    std::map<std::string, int> counters;
    std::vector<std::string> ids;
    for (const PlaylistVariant& v : variants) {
        std::string id = uses[v.label] > 1 ? fmt::format("{}-{}", v.label, counters[v.label]++) : v.label;
        // Tested after the numbering: a single "mp3" becomes "fmp3", while two of them become
        // "mp3-0" and "mp3-1" and need no prefix.
        if (endings.contains(id)) id = "f" + id;
        ids.push_back(std::move(id));
    }
    return ids;
}

bool high_rate(const Format& f) {
    return f.fps && *f.fps > 31;
}

// The exact rate counts only above 31: 25 and 30 agree, 59.94 and 60 agree because both round to
// 60, 50 and 60 do not. Once both sides are known to be high, both rates exist and can be
// dereferenced.
bool neighbours_agree(const Format& a, const Format& b) {
    if (high_rate(a) != high_rate(b)) return false;
    if (high_rate(a) && std::round(*a.fps) != std::round(*b.fps)) return false;
    return a.audio == b.audio && a.ext == b.ext;
}

// Agreement means equal properties, so it carries over from neighbour to neighbour and adjacent
// pairs cover the whole group. A group of none or one passes.
bool group_agrees(const std::vector<Format>& group) {
    const std::vector<Format> largest = largest_size_only(group);
    for (std::size_t i = 1; i < largest.size(); ++i)
        if (!neighbours_agree(largest[i - 1], largest[i])) return false;
    return true;
}

// with_audio can change the verdict, because only the largest formats of a height are compared. At
// 720, a silent format of size 900 hides two of size 800 with sound at 30 and 60 fps; leaving out
// the silent one exposes them. That is why consistent runs both ways.
bool by_height_agrees(const std::vector<Format>& formats, bool with_audio) {
    std::map<std::uint32_t, std::vector<Format>> groups;
    for (const Format& f : formats)
        if (f.video && f.height && (!with_audio || f.audio)) groups[*f.height].push_back(f);
    return std::ranges::all_of(groups, [](const auto& group) { return group_agrees(group.second); });
}

bool consistent(const std::vector<Format>& formats) {
    if (!by_height_agrees(formats, true) || !by_height_agrees(formats, false)) return false;
    std::vector<Format> sound;
    for (const Format& f : formats)
        if (f.audio && !f.video) sound.push_back(f);
    return group_agrees(sound);
}

// The variants of an accepted master playlist, with its title.
struct Master {
    MasterPlaylist playlist;
    std::string title;
};

// Both entry points pass through here and so accept the same masters. A result holds at least one
// variant, which first_media_address relies on when it calls front().
std::optional<Master> read_master(std::string_view text, const net::Url& final_address) {
    const auto lines = split_playlist_lines(text);
    if (!lines) return std::nullopt;
    auto playlist = read_master_playlist(text, *lines, final_address);
    if (!playlist || playlist->variants.empty() || playlist->variants.size() > kMaxVariants)
        return std::nullopt;
    // by_height_agrees passes over formats without a height, so a picture of unknown height would
    // escape the comparison.
    for (const PlaylistVariant& v : playlist->variants)
        if (variant_has_video(v) && !v.height) return std::nullopt;
    if (any_other_origin(playlist->variants, address_origin(final_address))) return std::nullopt;
    auto title = playlist_title(final_address);
    if (!title) return std::nullopt;
    return Master{std::move(*playlist), std::move(*title)};
}

}  // namespace

bool is_manifest_address(std::string_view text) {
    const auto url = net::Url::parse(text);
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) return false;
    if (url->serialize() != text || !is_address_text(text)) return false;
    return url->path().size() >= 5 && url->path().ends_with(".m3u8");
}

// The name is cut before it is decoded, so an encoded slash stays in the title: the segment
// "a%2Fb.m3u8" gives "a/b". If nothing but dots stands before the last dot, the segment is kept
// whole, as with ".m3u8". Blank titles are refused, but an accepted one is returned untrimmed.
std::optional<std::string> playlist_title(const net::Url& address) {
    const std::string& path = address.path();
    std::string_view segment = path;
    if (const std::size_t slash = segment.rfind('/'); slash != std::string_view::npos)
        segment.remove_prefix(slash + 1);
    if (const std::size_t dot = segment.rfind('.'); dot != std::string_view::npos) {
        const std::string_view before = segment.substr(0, dot);
        if (!std::ranges::all_of(before, [](char c) { return c == '.'; })) segment = before;
    }
    // Percent-decoding only: a "+" in a path is a plus.
    const std::string decoded = platform::percent_decoded(segment);
    if (!platform::is_valid_utf8(decoded) || platform::trim_unicode_space(decoded).empty())
        return std::nullopt;
    return decoded;
}

// Filling in the default port makes an https address without a port equal to one that writes 443.
// The host is lowered because Origin compares its strings exactly.
Origin address_origin(const net::Url& address) {
    Origin origin{address.scheme(), std::nullopt, address.explicit_port()};
    if (!address.host().empty()) origin.host = platform::to_ascii_lower(address.host());
    if (!origin.port) origin.port = default_port(address.scheme());
    return origin;
}

bool any_other_origin(const std::vector<PlaylistVariant>& variants, const Origin& origin) {
    return std::ranges::any_of(variants, [&](const PlaylistVariant& v) {
        const auto url = net::Url::parse(v.address);
        // An address that cannot be parsed counts as another origin, so it refuses the playlist.
        return !url || address_origin(*url) != origin;
    });
}

// A missing size counts as 0, so when no size is known the whole group is kept, in its order.
std::vector<Format> largest_size_only(const std::vector<Format>& group) {
    std::uint64_t largest = 0;
    for (const Format& f : group) largest = std::max(largest, f.size.value_or(0));
    std::vector<Format> kept;
    for (const Format& f : group)
        if (f.size.value_or(0) == largest) kept.push_back(f);
    return kept;
}

std::vector<SubtitleTrack> manifest_subtitles(const std::vector<std::string>& languages) {
    RawSubtitles map;
    for (const std::string& language : languages) map[language] = {RawSub{}};
    return subtitle_tracks(map);
}

// Each key decides only when the earlier ones tie, and equal variants give false both ways, as
// sorting requires. Labels compare as text, so "1000" comes before "800" when everything else is
// equal.
bool variant_order(const PlaylistVariant& a, const PlaylistVariant& b) {
    if (variant_has_video(a) != variant_has_video(b)) return !variant_has_video(a);
    if (smaller_side(a) != smaller_side(b)) return smaller_side(a) < smaller_side(b);
    if (int c = compare_optional(a.fps, b.fps)) return c < 0;
    if (video_codec_rank(a.vcodec) != video_codec_rank(b.vcodec))
        return video_codec_rank(a.vcodec) < video_codec_rank(b.vcodec);
    if (audio_codec_rank(a.acodec) != audio_codec_rank(b.acodec))
        return audio_codec_rank(a.acodec) < audio_codec_rank(b.acodec);
    if (int c = compare_optional(a.tbr, b.tbr)) return c < 0;
    if (variant_has_audio(a) != variant_has_audio(b)) return !variant_has_audio(a);
    return a.label < b.label;
}

std::optional<std::uint64_t> media_playlist_duration(std::string_view text) {
    const auto lines = split_playlist_lines(text);
    if (!lines) return std::nullopt;
    // Without the end tag more segments may still follow, and the sum would not be the full
    // length. A stream tag marks a master playlist, which has no duration of its own.
    if (text.find("#EXT-X-ENDLIST") == std::string_view::npos ||
        text.find("#EXT-X-STREAM-INF:") != std::string_view::npos || protected_session_key(text, *lines))
        return std::nullopt;
    double sum = 0;
    for (std::string_view line : *lines) {
        if (!line.starts_with("#EXTINF:")) continue;
        // For "#EXTINF:9.009,intro" the comma is at 13, so 13 - 8 = 5 characters give "9.009". The
        // prefix has no comma, so the subtraction cannot go below zero.
        const std::string_view value = line.substr(
            8, line.find(',') == std::string_view::npos ? std::string_view::npos : line.find(',') - 8);
        const DecimalRead read = parse_decimal(value);
        const double* seconds = std::get_if<double>(&read);
        if (!seconds || *seconds < 0) return std::nullopt;
        sum += *seconds;
    }
    // The total is cut once, after adding: 9.6 + 9.6 + 3.2 gives 22, where cutting each segment
    // would give 21. A sum that overflowed to infinity is refused here.
    const double whole = std::trunc(sum);
    if (!std::isfinite(whole) || whole < 1) return std::nullopt;
    return whole >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                           : static_cast<std::uint64_t>(whole);
}

std::optional<std::string> first_media_address(std::string_view master, const net::Url& final_address) {
    auto read = read_master(master, final_address);
    if (!read) return std::nullopt;
    // This is the first variant in reading order, not in sorted order. Audio renditions are read
    // before the stream variants, so one of them comes first if there is any.
    return read->playlist.variants.front().address;
}

std::optional<VideoInfo> manifest_video_info(std::string_view master, const net::Url& final_address,
                                             std::string_view media) {
    auto read = read_master(master, final_address);
    if (!read) return std::nullopt;
    const auto duration = media_playlist_duration(media);
    if (!duration) return std::nullopt;
    std::vector<PlaylistVariant> variants = read->playlist.variants;
    // A stable sort keeps full ties in playlist order, so their numbered ids come out the same for
    // the same text.
    std::ranges::stable_sort(variants, variant_order);
    const std::vector<std::string> ids = format_ids(variants);
    VideoInfo info;
    info.duration = static_cast<double>(*duration);
    info.title = read->title;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const PlaylistVariant& v = variants[i];
        Format f;
        f.id = ids[i];
        f.ext = "mp4";
        f.height = v.height;
        f.fps = v.fps;
        f.video = variant_has_video(v);
        f.audio = variant_has_audio(v);
        // read_renditions sets no rate, so separate audio formats get no size here;
        // largest_size_only then treats them as 0.
        if (v.tbr && std::isfinite(*v.tbr) && *v.tbr > 0) f.size = estimate(*info.duration, *v.tbr);
        f.approx = true;
        f.tbr = v.tbr;
        f.hls = true;
        f.vcodec = v.vcodec;
        f.acodec = v.acodec;
        info.formats.push_back(std::move(f));
    }
    if (!consistent(info.formats)) return std::nullopt;
    info.subtitles = manifest_subtitles(read->playlist.subtitle_languages);
    return info;
}

}  // namespace kzo::tools
