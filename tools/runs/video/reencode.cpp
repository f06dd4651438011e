/*
 * Works out how ffmpeg should encode an exact cut again. media_summary reduces yt-dlp's
 * information to the container, the kinds of stream and their rates; ffmpeg_encoders lists what
 * the given ffmpeg can encode, from a cache shared by all runs. reencode_args picks codec
 * arguments from both, and downloader_args_text joins them into one value for yt-dlp. An empty
 * argument list is a valid answer, and callers have to expect it.
 */
#include "tools/runs/video/reencode.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/text/text.hpp"
#include "tools/helpers/captured_run.hpp"
#include "tools/runs/format_labels.hpp"

namespace kzo::tools {

namespace {

// Null for a non-object, a missing key or a value that isn't text. The pointer leads into `value`,
// so it is valid only as long as that is.
const std::string* text_of(const json::Value& value, std::string_view key) {
    const json::Value* found = value.is_object() ? value.find(key) : nullptr;
    return found ? found->if_string() : nullptr;
}

// A rate counts only as a JSON number above 0.
std::optional<double> rate_of(const json::Value& format, std::string_view key) {
    const json::Value* found = format.is_object() ? format.find(key) : nullptr;
    if (!found || !found->is_number()) return std::nullopt;
    std::optional<double> rate = found->as_f64();
    // Written as a negation so that NaN is refused as well.
    if (!rate || !(*rate > 0)) return std::nullopt;
    return rate;
}

bool audio_only_container(std::string_view container) {
    for (std::string_view c : {"m4a", "mp3", "ogg", "oga", "wav", "aac", "mka", "opus", "flac", "weba"})
        if (container == c) return true;
    return false;
}

bool has(const std::vector<std::string>& encoders, std::string_view name) {
    return std::find(encoders.begin(), encoders.end(), name) != encoders.end();
}

// The fallback is clamped like a computed value, and the fraction is cut off. With audio_args'
// numbers, 200 kbit/s gives "250k", 128 gives 160 and so "192k", 300 gives 375 and so "320k", and
// no rate gives "192k".
std::string kbits(std::optional<double> rate, double factor, double fallback, double low, double high) {
    double value = rate ? *rate * factor : fallback;
    return fmt::format("{}k", static_cast<std::uint64_t>(std::clamp(value, low, high)));
}

void add_format(MediaSummary& summary, const json::Value& format) {
    const std::string* vcodec = text_of(format, "vcodec");
    const std::string* acodec = text_of(format, "acodec");
    bool video = vcodec && *vcodec != "none";
    bool audio = acodec && *acodec != "none";
    // A codec of "none" says the stream is absent, while a missing field says nothing. With both
    // missing, audio is assumed, and video too unless the container is an audio one.
    if (!vcodec && !acodec) {
        audio = true;
        video = !audio_only_container(summary.container);
    }
    if (video) {
        summary.has_video = true;
        // The first format that states a rate sets it; later ones don't overwrite it.
        if (!summary.video_rate) summary.video_rate = rate_of(format, "vbr");
        // tbr covers everything in the format, so it stands for the video rate only when there is
        // no audio in it. The audio branch below mirrors this.
        if (!summary.video_rate && !audio) summary.video_rate = rate_of(format, "tbr");
    }
    if (audio) {
        summary.has_audio = true;
        if (!summary.audio_rate) summary.audio_rate = rate_of(format, "abr");
        if (!summary.audio_rate && !video) summary.audio_rate = rate_of(format, "tbr");
    }
}

// Lists by program path, with the mutex guarding the map. An entry isn't dropped, so an ffmpeg
// replaced under the same path keeps its old list until the program ends.
struct EncoderCache {
    std::mutex mutex;
    std::map<std::filesystem::path, std::vector<std::string>> lists;
};

EncoderCache& encoder_cache() {
    static EncoderCache cache;
    return cache;
}

std::vector<std::string> video_args(const MediaSummary& s, const std::vector<std::string>& encoders) {
    // WebM doesn't take H.264, so VP9 is tried first for it. "-b:v 0" belongs with "-crf": without
    // it libvpx-vp9 treats the quality as bound by a bitrate.
    if ((s.container == "webm" || s.container == "weba") && has(encoders, "libvpx-vp9"))
        return {"-c:v",    "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                "-row-mt", "1",          "-crf",      "28",       "-b:v",      "0"};
    if (has(encoders, "libx264"))
        return {"-c:v", "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt", "yuv420p"};
    if (has(encoders, "libopenh264")) {
        // This encoder is steered by bitrate here, so the source's rate is doubled to limit the
        // loss of a second encoding. 2500 kbit/s gives "5000k", with "10000k" as peak and buffer;
        // an unknown rate gives "1000k".
        double rate = std::clamp(s.video_rate ? *s.video_rate * 2 : 1000.0, 1000.0, 60000.0);
        auto whole = static_cast<std::uint64_t>(rate);
        std::string twice = fmt::format("{}k", whole * 2);
        return {"-c:v",     "libopenh264", "-pix_fmt", "yuv420p", "-b:v", fmt::format("{}k", whole),
                "-maxrate", twice,         "-bufsize", twice};
    }
    if (has(encoders, "mpeg4")) return {"-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p"};
    return {};
}

std::vector<std::string> audio_args(const MediaSummary& s, const std::vector<std::string>& encoders) {
    const std::string& c = s.container;
    std::string rate = kbits(s.audio_rate, 1.25, 192, 192, 320);
    if (c == "mp3" && has(encoders, "libmp3lame")) return {"-c:a", "libmp3lame", "-q:a", "2"};
    // These containers usually hold lossless sound, for which a bitrate means nothing.
    if (c == "flac" || c == "wav") return {};
    if (c == "webm" || c == "weba" || c == "opus" || c == "ogg" || c == "oga") {
        if (has(encoders, "libopus")) return {"-c:a", "libopus", "-b:a", rate};
        // No fall through to AAC: WebM and Ogg files don't take it.
        return {};
    }
    if (has(encoders, "aac")) return {"-c:a", "aac", "-b:a", rate};
    return {};
}

bool plain_argument(std::string_view a) {
    // An empty argument counts as not plain, so it is written as "" and not lost in the joined
    // text.
    if (a.empty()) return false;
    for (char c : a) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::string_view("-_:.+/").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

}  // namespace

MediaSummary media_summary(const json::Value& info) {
    MediaSummary summary;
    // Must come before the formats are added: add_format reads the container when codecs are
    // missing. Lower case is what the container comparisons expect.
    if (const std::string* ext = text_of(info, "ext")) summary.container = platform::to_ascii_lower(*ext);
    const json::Value* requested = info.is_object() ? info.find("requested_formats") : nullptr;
    if (const json::Elements* formats = requested ? requested->if_array() : nullptr) {
        for (const json::Value& format : *formats) add_format(summary, format);
    } else {
        add_format(summary, info);
    }
    return summary;
}

std::vector<std::string> ffmpeg_encoders(const std::filesystem::path& ffmpeg) {
    EncoderCache& cache = encoder_cache();
    {
        std::lock_guard lock(cache.mutex);
        // Returns a copy made under the lock, so the caller holds no reference into the shared
        // map.
        if (auto found = cache.lists.find(ffmpeg); found != cache.lists.end()) return found->second;
    }
    // The lock is not held while ffmpeg runs: two runs may both ask, the later store wins.
    HelperCommand command = helper_command(ffmpeg);
    command.args = {"-hide_banner", "-encoders"};
    auto out = run_captured(command, "ffmpeg", std::chrono::seconds(20));
    // A failed run or an empty list is not stored, so the next call asks ffmpeg again.
    if (!out) return {};
    std::vector<std::string> names = encoder_names(platform::lossy_utf8(*out));
    if (!names.empty()) {
        std::lock_guard lock(cache.mutex);
        cache.lists[ffmpeg] = names;
    }
    return names;
}

std::vector<std::string> reencode_args(const MediaSummary& summary,
                                       const std::vector<std::string>& encoders) {
    std::vector<std::string> args;
    // Arguments are added only for the kinds of stream present, so a sound-only download gets no
    // video codec.
    if (summary.has_video) args = video_args(summary, encoders);
    if (summary.has_audio) {
        std::vector<std::string> audio = audio_args(summary, encoders);
        args.insert(args.end(), audio.begin(), audio.end());
    }
    return args;
}

// Spaces part the arguments, so one that holds a space or another unlisted character is quoted,
// with backslashes and quotes escaped. {"-c:a", "aac", "-b:a", "192k"} is all plain and becomes
// `ffmpeg_o:-c:a aac -b:a 192k`.
std::string downloader_args_text(const std::vector<std::string>& args) {
    std::string joined;
    for (const std::string& a : args) {
        if (!joined.empty()) joined += ' ';
        if (plain_argument(a)) {
            joined += a;
            continue;
        }
        joined += '"';
        for (char c : a) {
            if (c == '\\' || c == '"') joined += '\\';
            joined += c;
        }
        joined += '"';
    }
    // The prefix tells yt-dlp to place the arguments before ffmpeg's output file, where codec
    // options must stand.
    return fmt::format("{}:{}", "ffmpeg_o", joined);
}

std::string format_clock(std::uint32_t seconds, bool hours_always) {
    // Minutes wrap at 60 because the hours are written apart: 3907 s is 1 h, 65 % 60 = 5 min and 7
    // s, so "1:05:07".
    std::uint32_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (seconds < 3600 && !hours_always) return fmt::format("{}:{:02}", seconds / 60, s);
    return fmt::format("{}:{:02}:{:02}", h, m, s);
}

}  // namespace kzo::tools
