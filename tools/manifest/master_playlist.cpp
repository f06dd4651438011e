/*
 * Reads HLS playlist text into variants, audio renditions and subtitle languages, and refuses the
 * whole playlist when a part of it cannot be relied on. split_playlist_lines comes first, and its
 * views feed the later passes, so the text must outlive them. read_master_playlist checks for
 * protection, then collects the renditions, then pairs each stream tag with the address line after
 * it. The attribute, number, resolution and codec readers tell a value that is merely unusable
 * from one that refuses the playlist, and their callers decide what each outcome means.
 */
#include "tools/manifest/master_playlist.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/text/text.hpp"

namespace kzo::tools {
namespace {

using hls::Absent;
using hls::Codecs;
using hls::Invalid;
using hls::NotANumber;
using hls::Size;
using hls::Unrecognised;

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// The cast matters where char is signed: bytes from 0x80 up would be negative and pass the
// comparison.
bool is_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The pointer refers into the list and is good only while that list lives unchanged.
const std::string* find(const AttributeList& list, std::string_view name) {
    const auto it = list.find(name);
    return it == list.end() ? nullptr : &it->second;
}

// One attribute at `at`: its name, value and the cursor after it (past its ","), or none.
struct Attribute {
    std::string_view name;
    std::string_view value;
    // May lie past the end of the line, as the closing quote or the last value needs no comma
    // after it; the caller's loop test allows for that.
    std::size_t next;
};

// A quoted value may hold commas, so CODECS="avc1.4d401f,mp4a.40.2" is one attribute, while an
// unquoted value ends at the first comma. Empty values, an unclosed quote, text right after a
// closing quote and a quote inside an unquoted value all give none. The views point into the line.
std::optional<Attribute> read_attribute(std::string_view line, std::size_t at) {
    std::size_t i = at;
    while (i < line.size() && is_name_char(line[i])) ++i;
    if (i == at || i + 1 >= line.size() || line[i] != '=') return std::nullopt;
    const std::string_view name = line.substr(at, i - at);
    const std::size_t start = i + 1;
    if (line[start] == '"') {
        const std::size_t close = line.find('"', start + 1);
        if (close == std::string_view::npos || close == start + 1) return std::nullopt;
        if (close + 1 < line.size() && line[close + 1] != ',') return std::nullopt;
        return Attribute{name, line.substr(start + 1, close - start - 1), close + 2};
    }
    std::size_t end = line.find(',', start);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view value = line.substr(start, end - start);
    if (value.empty() || value.find('"') != std::string_view::npos) return std::nullopt;
    return Attribute{name, value, end + 1};
}

// The whole text must be digits that fit: "4294967296" overflows and gives none, as does an empty
// text.
std::optional<std::uint32_t> read_u32(std::string_view digits) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Drops every run of "0" that is directly followed by a digit: vp09 -> vp9, 08M -> 8M.
std::string without_leading_zeros(std::string_view text) {
    // More traces: "av01.0.08M.10" becomes "av1.0.8M.10", and "avc1.640028" becomes "avc1.6428".
    // The result serves for comparison only, as it no longer spells the real codec.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '0') {
            std::size_t j = i;
            while (j < text.size() && text[j] == '0') ++j;
            if (j < text.size() && is_digit(text[j])) {
                i = j - 1;
                continue;
            }
            // A run of zeros before a non-digit or the end shrinks to one, so "100" becomes "10".
            // The index then goes to the run's last zero, because the loop adds one.
            out += '0';
            i = j - 1;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Gives at least one part, even for an empty text, so classify can call front() without a test.
// "a,,b" gives an empty middle part.
std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t cut = text.find(at);
        parts.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) return parts;
        text.remove_prefix(cut + 1);
    }
}

// Refused makes the whole CODECS attribute invalid, whatever else it lists; Other is passed over.
enum class CodecKind { Video, Audio, Refused, Other };

// Only the first dotted field picks the kind, and it must already be in lower case. The dotted
// fields are views into the local normal form, so they must not leave this function.
CodecKind classify(const std::string& codec) {
    static constexpr std::string_view video[] = {"avc1", "avc2",   "avc3", "avc4", "vp9",  "vp8",
                                                 "hev1", "hev2",   "h263", "h264", "mp4v", "hvc1",
                                                 "av1",  "theora", "dvh1", "dvhe"};
    static constexpr std::string_view audio[] = {"flac", "mp4a", "opus", "vorbis", "mp3",  "aac",  "ac-4",
                                                 "ac-3", "ec-3", "eac3", "dtsc",   "dtse", "dtsh", "dtsl"};
    const std::string normal = without_leading_zeros(codec);
    const std::vector<std::string_view> fields = split(normal, '.');
    const std::string_view first = fields.front();
    if (std::ranges::find(video, first) != std::end(video)) {
        if (first == "av1" && fields.size() >= 4 && fields[3] == "10") return CodecKind::Refused;
        if (first == "vp9" && fields.size() >= 2 && fields[1] == "2") return CodecKind::Refused;
        if (first == "dvh1" || first == "dvhe") return CodecKind::Refused;
        return CodecKind::Video;
    }
    if (std::ranges::find(audio, first) != std::end(audio)) return CodecKind::Audio;
    if (first == "stpp" || first == "wvtt") return CodecKind::Refused;
    return CodecKind::Other;
}

using Groups = std::map<std::string, std::vector<AttributeList>, std::less<>>;

// The audio renditions and subtitle languages; false refuses the playlist.
bool read_renditions(const std::vector<std::string_view>& lines, const net::Url& base, Groups& groups,
                     MasterPlaylist& out) {
    // A line without TYPE, GROUP-ID or NAME is ignored, while one whose attributes exceed the
    // limits refuses the playlist.
    for (std::string_view line : lines) {
        if (!line.starts_with("#EXT-X-MEDIA:")) continue;
        auto list = parse_attribute_list(line);
        if (!list) return false;
        const std::string* type = find(*list, "TYPE");
        const std::string* group = find(*list, "GROUP-ID");
        const std::string* name = find(*list, "NAME");
        if (!type || !group || !name) continue;
        // Stored before the URI test, because renditions without an address matter later:
        // variant_label takes a name from them, and read_variant_facts checks whether the group's
        // first member has a URI.
        groups[*group].push_back(*list);
        const std::string* uri = find(*list, "URI");
        // Without an address there is no separate playlist to list, so no variant or subtitle
        // language is added.
        if (!uri) continue;
        if (*type == "SUBTITLES") {
            const std::string* language = find(*list, "LANGUAGE");
            const std::string code = language ? *language : "und";
            if (std::ranges::find(out.subtitle_languages, code) == out.subtitle_languages.end())
                out.subtitle_languages.push_back(code);
        } else if (*type == "VIDEO") {
            return false;
        } else if (*type == "AUDIO") {
            auto address = resolve_playlist_address(base, *uri);
            if (!address) return false;
            // The variant gets no rate or size, and "none" as its video codec marks it as sound
            // only. A group "aud" with the name "English" is labelled "aud-English".
            PlaylistVariant variant;
            variant.label = fmt::format("{}-{}", *group, *name);
            variant.address = std::move(*address);
            variant.vcodec = "none";
            out.variants.push_back(std::move(variant));
        }
    }
    // The limit is tested once here, after all renditions; read_stream_variants goes on counting
    // in the same vector.
    return out.variants.size() <= kMaxVariants;
}

// Tries NAME, then the name of the first rendition in the VIDEO group, then the group id itself,
// and last the whole rate: 1280.5 gives "1280". Labels may repeat; format_ids sorts that out.
std::string variant_label(const AttributeList& list, const Groups& groups, double tbr) {
    if (const std::string* name = find(list, "NAME")) return *name;
    if (const std::string* video = find(list, "VIDEO")) {
        const auto group = groups.find(*video);
        if (group != groups.end() && !group->second.empty())
            if (const std::string* first = find(group->second.front(), "NAME")) return *first;
        return *video;
    }
    const double whole = std::trunc(tbr);
    // Clamped before the cast, since a double beyond the integer's range has no defined
    // conversion.
    const std::int64_t kbps = whole >= 9223372036854775807.0 ? std::numeric_limits<std::int64_t>::max()
                                                             : static_cast<std::int64_t>(whole);
    return fmt::format("{}", kbps);
}

// The numbers, size and codecs of one stream variant; false refuses the playlist.
bool read_variant_facts(const AttributeList& list, const Groups& groups, PlaylistVariant& v) {
    if (find(list, "PROGRESSIVE-URI")) return false;
    // The average rate is preferred, as sizes are later estimated from it. Having neither
    // attribute refuses the playlist, which also catches an address line with no stream tag before
    // it.
    const std::string* bandwidth = find(list, "AVERAGE-BANDWIDTH");
    if (!bandwidth) bandwidth = find(list, "BANDWIDTH");
    if (!bandwidth) return false;
    const DecimalRead rate = parse_decimal(*bandwidth);
    const double* bits = std::get_if<double>(&rate);
    // Tested after the division, so a rate so tiny that it becomes 0 is refused along with zero
    // and negative ones. "1280000" gives a tbr of 1280.
    if (!bits || !(*bits / 1000.0 > 0.0)) return false;
    v.tbr = *bits / 1000.0;
    v.label = variant_label(list, groups, *v.tbr);
    if (const std::string* resolution = find(list, "RESOLUTION")) {
        const ResolutionRead size = parse_resolution(*resolution);
        // Text without a size leaves width and height unset and is no error here; a size whose
        // numbers do not fit refuses the playlist.
        if (std::holds_alternative<Invalid>(size)) return false;
        if (const Size* s = std::get_if<Size>(&size)) {
            v.width = s->width;
            v.height = s->height;
        }
    }
    if (const std::string* frame_rate = find(list, "FRAME-RATE")) {
        const DecimalRead fps = parse_decimal(*frame_rate);
        // Unreadable text such as "30fps" only leaves the rate unset, but "inf" or "nan" refuses
        // the playlist.
        if (std::holds_alternative<Invalid>(fps)) return false;
        // A rate of zero or below says nothing.
        if (const double* n = std::get_if<double>(&fps); n && *n > 0) v.fps = *n;
    }
    const std::string* codecs = find(list, "CODECS");
    const CodecsRead names = codecs_attribute_names(codecs ? std::optional(*codecs) : std::nullopt);
    if (std::holds_alternative<Invalid>(names)) return false;
    if (const Codecs* c = std::get_if<Codecs>(&names)) {
        v.vcodec = c->video;
        v.acodec = c->audio;
        // CODECS also names the sound of a linked audio group. If that group's first member has
        // its own address, the sound lies in another playlist, so a variant listing
        // "avc1.4d401f,mp4a.40.2" is marked as silent. A sound-only variant keeps its codec.
        if (const std::string* audio = find(list, "AUDIO"); audio && c->video != "none") {
            const auto group = groups.find(*audio);
            if (group != groups.end() && !group->second.empty() && find(group->second.front(), "URI"))
                v.acodec = "none";
        }
    }
    return true;
}

// A tag's attributes wait in pending until the next address line. Blank lines and other tags in
// between do not disturb them, and a second stream tag replaces them.
bool read_stream_variants(const std::vector<std::string_view>& lines, const net::Url& base,
                          const Groups& groups, MasterPlaylist& out) {
    AttributeList pending;
    for (std::string_view line : lines) {
        if (line.starts_with("#EXT-X-STREAM-INF:")) {
            auto list = parse_attribute_list(line);
            if (!list) return false;
            pending = std::move(*list);
            continue;
        }
        if (line.starts_with('#')) continue;
        const std::string_view uri = platform::trim_ascii_whitespace(line);
        if (uri.empty()) continue;
        // Emptying pending keeps one tag from serving two addresses: a second address line gets an
        // empty list, has no bandwidth and refuses the playlist.
        const AttributeList list = std::exchange(pending, {});
        PlaylistVariant variant;
        if (!read_variant_facts(list, groups, variant)) return false;
        auto address = resolve_playlist_address(base, uri);
        if (!address) return false;
        variant.address = std::move(*address);
        out.variants.push_back(std::move(variant));
        if (out.variants.size() > kMaxVariants) return false;
    }
    return true;
}

}  // namespace

// Only the exact text "none" means no picture; read_renditions and codecs_attribute_names write it
// for a missing kind.
bool variant_has_video(const PlaylistVariant& variant) {
    return variant.vcodec != "none";
}
bool variant_has_audio(const PlaylistVariant& variant) {
    return variant.acodec != "none";
}

// Only CR, LF and CRLF end a line, so a text with other control characters or Unicode line breaks
// is refused instead of being split in a doubtful way. The views point into the text. A final line
// break adds no empty line: "a\nb\n" gives two.
std::optional<std::vector<std::string_view>> split_playlist_lines(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t length = platform::decode_utf8(text, i, cp);
        // A length of 0 means the byte could not be decoded; without a step of one the loop would
        // never end.
        if (length == 0) {
            ++i;  // stray bytes are not control characters
            continue;
        }
        if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0x7f || cp == 0x85 ||
            cp == 0x2028 || cp == 0x2029)
            return std::nullopt;
        i += length;
    }
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t cut = text.find_first_of("\r\n", start);
        // Tested before adding, so a text of exactly kMaxPlaylistLines lines is still accepted.
        if (lines.size() == kMaxPlaylistLines) return std::nullopt;
        if (cut == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, cut - start));
        // CRLF is skipped as one break; otherwise each such line would be followed by an empty
        // one.
        start = cut + (text[cut] == '\r' && cut + 1 < text.size() && text[cut + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// Takes the whole line, tag included. In "#EXT-X-STREAM-INF:BANDWIDTH=1", the "#" is skipped, then
// the tag name because ":" follows it instead of "=", then the ":", and BANDWIDTH is read.
// Malformed pieces are passed over the same way; only the two limits give none.
std::optional<AttributeList> parse_attribute_list(std::string_view line) {
    if (line.size() > kMaxAttributeLine) return std::nullopt;
    AttributeList list;
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        if (auto attribute = read_attribute(line, at)) {
            if (++count > kMaxAttributes) return std::nullopt;
            // The last of several equal names wins, but each one counts towards kMaxAttributes.
            list.insert_or_assign(std::string(attribute->name), std::string(attribute->value));
            at = attribute->next;
            continue;
        }
        const std::size_t from = at;
        while (at < line.size() && is_name_char(line[at])) ++at;
        // When no name character was skipped, one step forward guarantees progress.
        if (at == from) ++at;
    }
    return list;
}

// Invalid stands for text that names no usable finite number or has forbidden characters,
// NotANumber for text that is no number at all. The FRAME-RATE reader depends on the difference;
// the bandwidth and segment readers refuse both.
DecimalRead parse_decimal(std::string_view text) {
    std::string_view t = platform::trim_ascii_whitespace(text);
    if (!is_ascii(t) || t.find('_') != std::string_view::npos) return Invalid{};
    const bool negative = t.starts_with('-');
    // One sign is taken off by hand because from_chars accepts no "+". It does accept "-", so the
    // next line must catch a second sign, or "--5" would be read as a number.
    if (t.starts_with('+') || negative) t.remove_prefix(1);
    if (t.empty() || t.front() == '+' || t.front() == '-') return NotANumber{};
    const std::string lower = platform::to_ascii_lower(t);
    // from_chars would read these words as values, so they are caught first.
    if (lower == "inf" || lower == "infinity" || lower == "nan") return Invalid{};
    double value = 0;
    const auto [end, error] =
        std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
    // The whole text must be used up, so "30fps" is no number. Out of range is let through because
    // from_chars then still reports where the number ended.
    if (end != t.data() + t.size() || (error != std::errc() && error != std::errc::result_out_of_range))
        return NotANumber{};
    if (error == std::errc::result_out_of_range) {
        // Too large is infinite; too small is zero.
        const std::size_t e = lower.find('e');
        // "1e999" is refused and "1e-999" becomes 0. Reading one past the "e" is within bounds,
        // because the text was fully matched and an exponent needs at least one digit.
        const bool tiny = e != std::string::npos && lower[e + 1] == '-';
        if (!tiny) return Invalid{};
        value = 0;
    }
    // Catches the longer form "nan(1)", which from_chars accepts and the word test above does not.
    if (!std::isfinite(value)) return Invalid{};
    return negative ? -value : value;
}

// Finds the first size anywhere in the text: "HD 1280x720" gives 1280 by 720, and "1x2x3" gives 1
// by 2. A number without an "x" and digits after it is skipped whole, so the search never restarts
// inside it.
ResolutionRead parse_resolution(std::string_view text) {
    if (!is_ascii(text)) return Invalid{};
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_digit(text[i])) {
            ++i;
            continue;
        }
        const std::size_t width_at = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i + 1 < text.size() && (text[i] == 'x' || text[i] == 'X') && is_digit(text[i + 1])) {
            const std::size_t height_at = i + 1;
            std::size_t end = height_at;
            while (end < text.size() && is_digit(text[end])) ++end;
            const auto width = read_u32(text.substr(width_at, i - width_at));
            const auto height = read_u32(text.substr(height_at, end - height_at));
            // A number too large for 32 bits ends the search as Invalid; later sizes in the text
            // are not tried.
            if (!width || !height) return Invalid{};
            return Size{*width, *height};
        }
    }
    return Absent{};
}

// The first video name and the first audio name win, and a kind that is not listed becomes "none"
// once the other is known. Every part is still classified, so a refused name at the end counts
// too.
CodecsRead codecs_attribute_names(const std::optional<std::string>& text) {
    if (!text) return Unrecognised{};
    if (!is_ascii(*text)) return Invalid{};
    const std::vector<std::string_view> parts = split(platform::trim_ascii_whitespace(*text), ',');
    std::optional<std::string> video;
    std::optional<std::string> audio;
    std::vector<std::string> written;
    for (std::string_view raw : parts) {
        // Trimmed, so "avc1.42e01e, mp4a.40.2" keeps its sound.
        const std::string_view part = platform::trim_ascii_whitespace(raw);
        written.emplace_back(part);
        const std::size_t dot = part.find('.');
        // Only the part before the dot is lowered: "AVC1.4D401F" becomes "avc1.4D401F".
        const std::string codec = platform::to_ascii_lower(part.substr(0, dot)) +
                                  std::string(dot == std::string_view::npos ? "" : part.substr(dot));
        switch (classify(codec)) {
            case CodecKind::Refused:
                return Invalid{};
            case CodecKind::Video:
                if (!video) video = codec;
                break;
            case CodecKind::Audio:
                if (!audio) audio = codec;
                break;
            case CodecKind::Other:
                break;
        }
    }
    if (video || audio) return Codecs{video.value_or("none"), audio.value_or("none")};
    // Two unknown names are taken as video then audio, spelled as written. One unknown name, an
    // empty text or three unknown names say nothing.
    if (written.size() == 2) return Codecs{written[0], written[1]};
    return Unrecognised{};
}

// Used for master and media playlists alike. The marks are searched in the raw text, so they count
// outside key lines too; lines must come from the same text.
bool protected_session_key(std::string_view text, const std::vector<std::string_view>& lines) {
    for (std::string_view mark :
         {"skd://", "com.apple.streamingkeydelivery", "com.microsoft.playready", "#EXT-X-FAXS-CM:"})
        if (text.find(mark) != std::string_view::npos) return true;
    for (std::string_view line : lines) {
        if (!line.starts_with("#EXT-X-KEY:") && !line.starts_with("#EXT-X-SESSION-KEY:")) continue;
        const auto list = parse_attribute_list(line);
        // A key line that cannot be read counts as protected, the cautious answer.
        if (!list) return true;
        // The prefix also covers longer names such as SAMPLE-AES-CTR. AES-128 with no KEYFORMAT,
        // or with "identity", does not count as protected.
        if (const std::string* method = find(*list, "METHOD"); method && method->starts_with("SAMPLE-AES"))
            return true;
        if (const std::string* format = find(*list, "KEYFORMAT"); format && *format != "identity")
            return true;
    }
    return false;
}

// Looks at single characters only: spaces, quotes and non-ASCII bytes fail, while a "%" passes
// whatever follows it. An empty text passes, so resolve_playlist_address tests for that itself.
bool is_address_text(std::string_view text) {
    constexpr std::string_view marks = "-._~:/?#[]@!$&'()*+,;=%";
    return std::ranges::all_of(text, [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || marks.find(c) != marks.npos;
    });
}

// The scheme is tested after joining, because a relative address takes it from the base and an
// absolute one brings its own.
std::optional<std::string> resolve_playlist_address(const net::Url& base, std::string_view text) {
    if (text.empty() || !is_address_text(text)) return std::nullopt;
    const auto url = net::Url::join(base, text);
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) return std::nullopt;
    return url->serialize();
}

std::optional<MasterPlaylist> read_master_playlist(std::string_view text,
                                                   const std::vector<std::string_view>& lines,
                                                   const net::Url& final_address) {
    // The header must stand at the very first byte, so even a byte order mark or a blank line
    // before it gives none.
    if (!text.starts_with("#EXTM3U") || text.find("#EXT-X-STREAM-INF:") == std::string_view::npos)
        return std::nullopt;
    if (protected_session_key(text, lines)) return std::nullopt;
    if (text.find("<title") != std::string_view::npos || text.find("og:title") != std::string_view::npos)
        return std::nullopt;
    MasterPlaylist out;
    Groups groups;
    // The renditions need a full pass of their own, because a media line may stand after the
    // stream tag that names its group. This order also puts audio renditions ahead of the stream
    // variants in the result.
    if (!read_renditions(lines, final_address, groups, out)) return std::nullopt;
    if (!read_stream_variants(lines, final_address, groups, out)) return std::nullopt;
    return out;
}

}  // namespace kzo::tools
