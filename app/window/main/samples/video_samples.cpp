/*
 * Supplies the ready-made contents the video window shows when it is opened by a sample's name.
 * Three answers are kept as JSON text; video_sample_json picks one, and video_sample_info sends it
 * through the parser and then sets the runtime mark on the result. The playlist does not meet the
 * parser: its record is built straight from a table. Nothing is kept between calls, so they may
 * come in any order.
 */
#include "app/window/main/samples/video_samples.hpp"

#include <array>

#include "app/window/base/window_namespace.hpp"
#include "tools/video/info_reader.hpp"

namespace kzo::window {

namespace {

// Neither picture format has sound ("acodec" is "none"), so a file with both must pair one with
// 140, the single sound-only entry: at height 1080 that comes to 412000000 + 29000000 = 441000000
// bytes.
constexpr std::string_view kAdaptive = R"json({
 "title": "A conference talk about download managers, recorded in Lisbon", "duration": 1830, "language": "en",
 "webpage_url": "https://video.example.org/talk",
 "formats": [
  {"format_id": "140", "ext": "m4a", "vcodec": "none", "acodec": "mp4a.40.2", "filesize": 29000000},
  {"format_id": "137", "ext": "mp4", "height": 1080, "vcodec": "avc1.640028", "acodec": "none",
   "filesize": 412000000},
  {"format_id": "136", "ext": "mp4", "height": 720, "vcodec": "avc1.4d401f", "acodec": "none",
   "filesize": 201000000}]})json";

// Four languages, each offered once as opus and once as mp4a, so a language alone does not settle
// which track is meant. A preference of 10 sets English apart from the rest at -1. Format 18
// carries its own sound, while 134 has the same height of 360 without any.
constexpr std::string_view kDubbed = R"json({
 "title": "A conference talk about download managers, recorded in Lisbon", "duration": 1830, "language": "en",
 "webpage_url": "https://video.example.org/talk",
 "formats": [
  {"format_id": "251-0", "ext": "webm", "vcodec": "none", "acodec": "opus", "language": "en",
   "language_preference": 10, "filesize_approx": 28000000},
  {"format_id": "251-1", "ext": "webm", "vcodec": "none", "acodec": "opus", "language": "de",
   "language_preference": -1, "filesize_approx": 28000000},
  {"format_id": "251-2", "ext": "webm", "vcodec": "none", "acodec": "opus", "language": "ar",
   "language_preference": -1, "filesize_approx": 28000000},
  {"format_id": "251-3", "ext": "webm", "vcodec": "none", "acodec": "opus", "language": "es",
   "language_preference": -1, "filesize_approx": 28000000},
  {"format_id": "140-0", "ext": "m4a", "vcodec": "none", "acodec": "mp4a.40.2", "language": "en",
   "language_preference": 10, "filesize": 29600000},
  {"format_id": "140-1", "ext": "m4a", "vcodec": "none", "acodec": "mp4a.40.2", "language": "de",
   "language_preference": -1, "filesize": 29600000},
  {"format_id": "140-2", "ext": "m4a", "vcodec": "none", "acodec": "mp4a.40.2", "language": "ar",
   "language_preference": -1, "filesize": 29600000},
  {"format_id": "140-3", "ext": "m4a", "vcodec": "none", "acodec": "mp4a.40.2", "language": "es",
   "language_preference": -1, "filesize": 29600000},
  {"format_id": "18", "ext": "mp4", "height": 360, "vcodec": "avc1.42001E", "acodec": "mp4a.40.2",
   "language": "en", "filesize": 61000000},
  {"format_id": "134", "ext": "mp4", "height": 360, "vcodec": "avc1.4d401e", "acodec": "none",
   "filesize": 31000000},
  {"format_id": "701", "ext": "mp4", "height": 2160, "fps": 60, "vcodec": "av01.0.13M.10.0.110.09.16.09.0",
   "acodec": "none", "dynamic_range": "HDR10", "filesize": 1951000000},
  {"format_id": "299", "ext": "mp4", "height": 1080, "fps": 60, "vcodec": "avc1.64002a", "acodec": "none",
   "filesize": 412000000},
  {"format_id": "136", "ext": "mp4", "height": 720, "vcodec": "avc1.4d401f", "acodec": "none",
   "filesize": 201000000}],
 "subtitles": {"de": [{"ext": "vtt", "name": "German"}]}})json";

// The "json" delimiter is needed here: "Portuguese (Portugal)" holds a closing bracket followed by
// a quote, which would end a plain raw string early. Three formats share height 2160 and differ in
// codec or range, so height alone does not identify one. English is found only among the automatic
// captions.
constexpr std::string_view kSubtitles = R"json({
 "title": "A conference talk about download managers, recorded in Lisbon", "duration": 1830, "language": "en",
 "webpage_url": "https://video.example.org/talk",
 "formats": [
  {"format_id": "140", "ext": "m4a", "vcodec": "none", "acodec": "mp4a.40.2", "filesize": 29600000},
  {"format_id": "251", "ext": "webm", "vcodec": "none", "acodec": "opus", "filesize": 27900000},
  {"format_id": "18", "ext": "mp4", "height": 360, "vcodec": "avc1.42001E", "acodec": "mp4a.40.2",
   "filesize": 61000000},
  {"format_id": "701", "ext": "mp4", "height": 2160, "fps": 60, "vcodec": "av01.0.13M.10.0.110.09.16.09.0",
   "acodec": "none", "dynamic_range": "HDR10", "filesize": 1951000000},
  {"format_id": "337", "ext": "webm", "height": 2160, "fps": 60, "vcodec": "vp09.02.51.10.01.09.16.09.00",
   "acodec": "none", "dynamic_range": "HDR10", "filesize": 2248000000},
  {"format_id": "315", "ext": "webm", "height": 2160, "fps": 60, "vcodec": "vp9", "acodec": "none",
   "dynamic_range": "SDR", "filesize": 1870000000},
  {"format_id": "299", "ext": "mp4", "height": 1080, "fps": 60, "vcodec": "avc1.64002a", "acodec": "none",
   "dynamic_range": "SDR", "filesize": 412000000},
  {"format_id": "136", "ext": "mp4", "height": 720, "vcodec": "avc1.4d401f", "acodec": "none",
   "dynamic_range": "SDR", "filesize_approx": 201000000}],
 "subtitles": {"de": [{"ext": "vtt", "name": "German"}],
               "pt-PT": [{"ext": "vtt", "name": "Portuguese (Portugal)"}],
               "ar": [{"ext": "vtt", "name": "Arabic"}]},
 "automatic_captions": {"en-orig": [{"ext": "vtt", "name": "English (Original)"}],
                        "en": [{"ext": "vtt", "name": "English"}]}})json";

}  // namespace

// The views point into string literals, so they stay valid for the whole run.
std::string_view video_sample_json(VideoSample sample) {
    switch (sample) {
        case VideoSample::Adaptive:
            return kAdaptive;
        case VideoSample::Dubbed:
            return kDubbed;
        case VideoSample::Subtitles:
            return kSubtitles;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new sample lacks its case.
    return kAdaptive;
}

std::optional<tools::VideoInfo> video_sample_info(VideoSample sample, bool needs_js_runtime) {
    auto info = tools::parse_video_info(video_sample_json(sample));
    if (!info) return std::nullopt;
    // The JSON text has no such mark, so it is written after parsing, over whatever the parser
    // left. Asking for it with Dubbed or Subtitles still gives false.
    info->needs_js_runtime = sample == VideoSample::Adaptive && needs_js_runtime;
    return std::move(*info);
}

PlaylistSample playlist_sample() {
    // Views instead of strings let the table be constexpr; strings are made as the entries are
    // copied out.
    struct Entry {
        std::string_view title;
        std::optional<std::uint32_t> duration;
        bool available;
    };
    // The size is fixed by hand: a row removed without lowering the 6 would leave a blank,
    // unavailable entry at the end.
    constexpr std::array<Entry, 6> kEntries{{
        {"Segmented downloads, explained", 754, true},
        {"Resuming a broken download", 512, true},
        {"Torrents and magnet links", 1103, true},
        {"A private video", std::nullopt, false},
        {"Queues and the scheduler", 689, true},
        {"Video pages and subtitles", 1460, true},
    }};
    PlaylistSample out{"https://video.example.org/playlist", "Download managers, a course", {}};
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        const Entry& e = kEntries[i];
        // Numbers count from 1 and include the unavailable entry: the private video at index 3
        // gets watch/4, the one after it watch/5.
        out.entries.push_back({"https://video.example.org/watch/" + std::to_string(i + 1),
                               std::string(e.title), e.duration, e.available});
    }
    return out;
}

}  // namespace kzo::window
