#include "tools/video/info_reader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "i18n/language_names.hpp"
#include "i18n/text_case.hpp"
#include "json/reader.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {
namespace {

using json::Value;
using Fail = std::unexpected<ReadRefusal>;
template <typename T>
using Read = std::expected<T, ReadRefusal>;

constexpr std::uint64_t kMaxSize = std::numeric_limits<std::uint64_t>::max();

// The members of one object that a record reads; a listed member given twice fails the reading.
class Members {
  public:
    // `not_object` is the reader's sentence for a value that is no object.
    static Read<Members> of(const Value& value, std::string_view not_object) {
        const json::Members* members = value.if_object();
        if (!members) return Fail(ReadRefusal::saying(not_object));
        return Members(*members);
    }
    // The member's value, or null when absent or null.
    Read<const Value*> get(std::string_view key) const {
        const Value* found = nullptr;
        for (const json::Member& member : members_) {
            if (member.key != key) continue;
            if (found) return Fail(ReadRefusal::about_field("duplicate field {field}", key));
            found = &member.value;
        }
        return found && !found->is_null() ? found : nullptr;
    }
    Read<std::optional<std::string>> text(std::string_view key) const {
        auto value = get(key);
        if (!value) return Fail(value.error());
        if (!*value) return std::nullopt;
        if (const std::string* s = (*value)->if_string()) return *s;
        return Fail(ReadRefusal::about_field("{field} is not a text", key));
    }
    Read<std::optional<double>> number(std::string_view key) const {
        auto value = get(key);
        if (!value) return Fail(value.error());
        if (!*value) return std::nullopt;
        if (auto n = (*value)->as_f64()) return n;
        return Fail(ReadRefusal::about_field("{field} is not a number", key));
    }

  private:
    explicit Members(const json::Members& members) : members_(members) {}
    const json::Members& members_;
};

// A size only for a number above 0; fractions cut toward zero, beyond the range saturating.
std::optional<std::uint64_t> size_of(const Value* value) {
    if (!value) return std::nullopt;
    if (const std::uint64_t* n = value->if_u64()) return *n > 0 ? std::optional(*n) : std::nullopt;
    const double* d = value->if_double();
    if (!d || !(*d >= 1.0)) return std::nullopt;
    if (*d >= 18446744073709551616.0) return kMaxSize;
    return static_cast<std::uint64_t>(*d);
}

std::optional<std::uint64_t> estimate(double duration, double tbr) {
    const double bytes = duration * tbr * 125.0;
    if (!(bytes >= 0.0)) return std::nullopt;
    if (bytes >= 18446744073709551616.0) return kMaxSize;
    return static_cast<std::uint64_t>(bytes);
}

Read<std::optional<std::uint32_t>> height_of(const Members& m) {
    auto value = m.get("height");
    if (!value) return Fail(value.error());
    if (!*value) return std::nullopt;
    const std::uint64_t* n = (*value)->if_u64();
    if (!n || *n > std::numeric_limits<std::uint32_t>::max())
        return Fail(ReadRefusal::about_field("{field} is not a 32-bit count", "height"));
    return static_cast<std::uint32_t>(*n);
}

bool finite_positive(const std::optional<double>& n) {
    return n && std::isfinite(*n) && *n > 0;
}

Read<bool> read_texts(const Members& m, Format& f, std::optional<std::string>& protocol) {
    auto ext = m.text("ext");
    auto vcodec = m.text("vcodec");
    auto acodec = m.text("acodec");
    auto proto = m.text("protocol");
    auto range = m.text("dynamic_range");
    auto language = m.text("language");
    for (const auto* r : {&ext, &vcodec, &acodec, &proto, &range, &language})
        if (!*r) return Fail(r->error());
    f.ext = ext->value_or("");
    f.vcodec = *vcodec;
    f.acodec = *acodec;
    f.video = f.vcodec != "none";
    f.audio = f.acodec != "none";
    if (*range && !platform::equal_ignoring_ascii_case(**range, "SDR")) f.range = *range;
    if (*language) f.language = normalize_language(**language);
    protocol = *proto;
    return true;
}

Read<bool> read_numbers(const Members& m, Format& f) {
    auto fps = m.number("fps");
    auto tbr = m.number("tbr");
    auto language_preference = m.number("language_preference");
    auto channels = m.number("audio_channels");
    auto preference = m.number("preference");
    auto quality = m.number("quality");
    for (const auto* r : {&fps, &tbr, &language_preference, &channels, &preference, &quality})
        if (!*r) return Fail(r->error());
    if (finite_positive(*fps)) f.fps = *fps;
    f.tbr = *tbr;
    f.language_preference = *language_preference;
    f.channels = *channels;
    f.preference = *preference;
    f.quality = *quality;
    return true;
}

// One RawFormat; none (with success) when the format is held back by DRM.
Read<std::optional<Format>> read_format(const Value& value, std::optional<double> usable_duration) {
    auto m = Members::of(value, "a format is not an object");
    if (!m) return Fail(m.error());
    auto id = m->text("format_id");
    if (!id) return Fail(id.error());
    if (!*id) return Fail(ReadRefusal::about_field("a format has no {field}", "format_id"));
    Format f;
    f.id = **id;
    std::optional<std::string> protocol;
    if (auto ok = read_texts(*m, f, protocol); !ok) return Fail(ok.error());
    if (auto ok = read_numbers(*m, f); !ok) return Fail(ok.error());
    auto height = height_of(*m);
    if (!height) return Fail(height.error());
    f.height = *height;
    auto filesize = m->get("filesize");
    auto approx = m->get("filesize_approx");
    auto drm = m->get("has_drm");
    for (const auto* r : {&filesize, &approx, &drm})
        if (!*r) return Fail(r->error());
    f.hls = protocol && protocol->find("m3u8") != std::string::npos;
    f.size = size_of(*filesize);
    f.approx = !f.size;
    if (!f.size) f.size = size_of(*approx);
    if (!f.size && usable_duration && finite_positive(f.tbr)) f.size = estimate(*usable_duration, *f.tbr);
    if (*drm && (*drm)->if_bool() && *(*drm)->if_bool()) return std::nullopt;
    return f;
}

Read<std::optional<RawSubtitles>> read_subtitles(const Members& m, std::string_view key) {
    auto value = m.get(key);
    if (!value) return Fail(value.error());
    if (!*value) return std::nullopt;
    const json::Members* languages = (*value)->if_object();
    if (!languages) return Fail(ReadRefusal::about_field("{field} is not an object", key));
    RawSubtitles map;
    for (const json::Member& language : *languages) {
        const json::Elements* subs = language.value.if_array();
        if (!subs) return Fail(ReadRefusal::saying("a subtitle language is not a list"));
        std::vector<RawSub> list;
        for (const Value& sub : *subs) {
            auto sm = Members::of(sub, "a subtitle is not an object");
            if (!sm) return Fail(sm.error());
            auto name = sm->text("name");
            if (!name) return Fail(name.error());
            list.push_back(RawSub{*name});
        }
        map[language.key] = std::move(list);
    }
    return map;
}

std::vector<std::string> split_requested(const std::optional<std::string>& format_id) {
    std::vector<std::string> ids;
    if (!format_id) return ids;
    std::string_view rest = *format_id;
    while (true) {
        const std::size_t plus = rest.find('+');
        ids.emplace_back(platform::trim_unicode_space(rest.substr(0, plus)));
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }
    return ids;
}

Read<std::vector<Format>> read_formats(const Value& top, const Members& m, std::optional<double> usable) {
    std::vector<Format> formats;
    auto list = m.get("formats");
    if (!list) return Fail(list.error());
    if (!*list) {
        auto url = m.text("url");
        if (!url) return Fail(url.error());
        if (!*url || (*url)->empty()) return formats;
        // The top level describes its one format itself; when it cannot, there is none.
        if (auto one = read_format(top, usable); one && *one) formats.push_back(std::move(**one));
        return formats;
    }
    const json::Elements* items = (*list)->if_array();
    if (!items) return Fail(ReadRefusal::about_field("{field} is not a list", "formats"));
    for (const Value& item : *items) {
        auto f = read_format(item, usable);
        if (!f) return Fail(f.error());
        if (*f) formats.push_back(std::move(**f));
    }
    return formats;
}

Read<bool> read_top(const Members& m, VideoInfo& info, std::optional<std::string>& extractor) {
    auto title = m.text("title");
    auto language = m.text("language");
    auto key = m.text("extractor_key");
    auto format_id = m.text("format_id");
    auto duration = m.number("duration");
    auto direct = m.get("direct");
    for (const auto* r : {&title, &language, &key, &format_id})
        if (!*r) return Fail(r->error());
    if (!duration) return Fail(duration.error());
    if (!direct) return Fail(direct.error());
    if (*direct && !(*direct)->is_bool())
        return Fail(ReadRefusal::about_field("{field} is not true or false", "direct"));
    info.title = title->value_or("video");
    info.language = *language;
    info.duration = *duration;
    info.direct = *direct && *(*direct)->if_bool();
    info.requested_formats = split_requested(*format_id);
    extractor = *key;
    return true;
}

}  // namespace

std::expected<VideoInfo, ReadRefusal> parse_video_info(std::string_view text) {
    auto top = json::parse(text);
    if (!top) return Fail(ReadRefusal::of_json(std::move(top.error())));
    auto m = Members::of(*top, "the video is not an object");
    if (!m) return Fail(m.error());
    VideoInfo info;
    std::optional<std::string> extractor;
    if (auto ok = read_top(*m, info, extractor); !ok) return Fail(ok.error());
    auto subtitles = read_subtitles(*m, "subtitles");
    if (!subtitles) return Fail(subtitles.error());
    auto captions = read_subtitles(*m, "automatic_captions");
    if (!captions) return Fail(captions.error());
    std::optional<double> usable;
    if (info.duration && std::isfinite(*info.duration) && *info.duration > 0 && !info.direct)
        usable = info.duration;
    auto formats = read_formats(*top, *m, usable);
    if (!formats) return Fail(formats.error());
    info.formats = std::move(*formats);
    info.subtitles = subtitle_tracks(*subtitles);
    info.automatic_captions = subtitle_tracks(*captions);
    info.generic_page = extractor && (platform::equal_ignoring_ascii_case(*extractor, "Generic") ||
                                      platform::equal_ignoring_ascii_case(*extractor, "HTML5MediaEmbed"));
    return info;
}

std::optional<std::string> normalize_language(std::string_view text) {
    const std::string_view code = platform::trim_unicode_space(text);
    if (code.empty() || code.size() > 24) return std::nullopt;
    if (platform::equal_ignoring_ascii_case(code, "und") || platform::equal_ignoring_ascii_case(code, "none"))
        return std::nullopt;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(code.front())) return std::nullopt;
    const bool clean = std::ranges::all_of(
        code, [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_'; });
    if (!clean) return std::nullopt;
    return std::string(code);
}

std::string primary_language(std::string_view code) {
    return i18n::primary_language_subtag(code);
}

std::vector<SubtitleTrack> subtitle_tracks(const std::optional<RawSubtitles>& map) {
    std::vector<SubtitleTrack> tracks;
    if (!map) return tracks;
    for (const auto& [language, subs] : *map) {
        if (subs.empty() || language == "live_chat" || language == "danmaku") continue;
        std::string name = language;
        const auto named = std::ranges::find_if(subs, [](const RawSub& sub) { return sub.name.has_value(); });
        if (named != subs.end()) {
            const std::string_view trimmed = platform::trim_unicode_space(*named->name);
            if (!trimmed.empty()) name = std::string(trimmed);
        }
        tracks.push_back(SubtitleTrack{language, std::move(name)});
    }
    std::ranges::stable_sort(tracks, {}, [](const SubtitleTrack& t) { return i18n::lower_text(t.name); });
    return tracks;
}

}  // namespace kzo::tools
