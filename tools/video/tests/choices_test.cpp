/*
 * Fixes the exact list of quality choices that add_height_choices builds from a video's formats:
 * labels, order, selectors, sizes and estimates. Most tests describe formats with a compact table
 * row, turn it into a Format and compare the result with and without ffmpeg. The first test walks
 * through one realistic video in full, and the later ones each change a single condition, such as
 * missing heights, silent formats or ids that cannot be written in a selector.
 */
#include "tools/video/choices.hpp"

#include <gtest/gtest.h>

#include "tools/video/codec_ranks.hpp"

namespace kzo::tools {
namespace {

// Filled by position, so the order of the fields matters to each row below. An empty brace means
// unknown, which is different from the codec text "none", meaning the stream is absent.
struct Spec {
    const char* id;
    const char* ext;
    std::optional<std::uint32_t> height;
    std::optional<double> fps;
    std::optional<std::string> vcodec;
    std::optional<std::string> acodec;
    std::optional<std::string> range;
    std::optional<std::uint64_t> size;
};

Format make(const Spec& s, bool approx = false) {
    Format f;
    f.id = s.id;
    f.ext = s.ext;
    f.height = s.height;
    f.fps = s.fps;
    f.vcodec = s.vcodec;
    f.acodec = s.acodec;
    // An unknown codec also differs from "none", so a row with empty codecs counts as having both
    // picture and sound.
    f.video = s.vcodec != "none";
    f.audio = s.acodec != "none";
    f.range = s.range;
    f.size = s.size;
    // Without a size there is nothing exact to report, so the format is approximate whatever the
    // argument says.
    f.approx = approx || !s.size;
    return f;
}

std::vector<std::string> labels(const std::vector<Choice>& choices) {
    std::vector<std::string> out;
    for (const Choice& c : choices) out.push_back(c.label);
    return out;
}

// Both sound formats have the same quality value, and the silent video formats overlap in height,
// codec and range, so grouping and pairing are exercised together. Only format 18 carries its own
// sound.
VideoInfo worked_example() {
    VideoInfo info;
    info.duration = 100;
    Format a140 = make({"140", "m4a", {}, {}, "none", "mp4a.40.2", {}, 1600000});
    a140.quality = 3;
    a140.tbr = 129.5;
    Format a251 = make({"251", "webm", {}, {}, "none", "opus", {}, 1500000});
    a251.quality = 3;
    a251.tbr = 121.8;
    info.formats = {a140,
                    a251,
                    make({"18", "mp4", 360, 30, "avc1.42001E", "mp4a.40.2", {}, 9000000}),
                    make({"701", "mp4", 2160, 60, "av01.0.13M.10", "none", "HDR10", 400000000}),
                    make({"337", "webm", 2160, 60, "vp09.02.51.10", "none", "HDR10", 500000000}),
                    make({"315", "webm", 2160, 60, "vp9", "none", {}, 450000000}),
                    make({"299", "mp4", 1080, 60, "avc1.64002A", "none", {}, 100000000}),
                    make({"136", "mp4", 720, 30, "avc1.4D401F", "none", {}, 50000000}, true)};
    return info;
}

TEST(QualityChoices, WorkedExample) {
    const std::vector<Choice> list = add_height_choices(worked_example(), true);
    // The checks below index into the list, so a wrong length has to end the test first.
    ASSERT_EQ(list.size(), 16u);
    EXPECT_EQ(labels(list), (std::vector<std::string>{
                                "2160p MP4 \u00b7 AV1 \u00b7 60 fps \u00b7 HDR",
                                "Most compatible (H.264 + AAC) \u00b7 1080p",
                                "2160p MP4 \u00b7 VP9 \u00b7 60 fps \u00b7 HDR",
                                "2160p MP4 \u00b7 VP9 \u00b7 60 fps \u00b7 SDR",
                                "1080p MP4 \u00b7 H.264 \u00b7 60 fps",
                                "720p MP4 \u00b7 H.264 \u00b7 30 fps",
                                "360p MP4 \u00b7 H.264 \u00b7 30 fps",
                                "Audio only original WEBM",
                                "Audio only original M4A",
                                "Audio only MP3 VBR",
                                "Audio only MP3 320 kbps",
                                "Audio only MP3 256 kbps",
                                "Audio only MP3 192 kbps",
                                "Audio only MP3 128 kbps",
                                "Audio only OPUS",
                                "Audio only FLAC",
                            }));
    // The first alternative names the exact formats; the later ones loosen step by step, dropping
    // the codec, then the merge. The codec filter uses the text before the first dot, here "av01".
    EXPECT_EQ(list[0].selector,
              "701+251/bv*[height=2160][vcodec^=av01]+ba/bv*[height=2160]+ba/b[height=2160]");
    // The sum of both parts: 400000000 for the picture and 1500000 for sound format 251.
    EXPECT_EQ(list[0].size, 401500000u);
    EXPECT_FALSE(list[0].approx);
    EXPECT_EQ(list[0].range, "HDR");
    // This entry pairs with the AAC format 140 instead of 251, hence 100000000 + 1600000 =
    // 101600000 below.
    EXPECT_EQ(
        list[1].selector,
        "299+140/bv[vcodec^=avc][height<=1080]+ba[acodec^=mp4a]/b[vcodec^=avc][acodec^=mp4a][height<=1080]");
    EXPECT_EQ(list[1].size, 101600000u);
    EXPECT_EQ(list[1].fps, 60u);
    EXPECT_EQ(list[1].codec, "H.264");
    EXPECT_EQ(list[2].selector,
              "337+251/bv*[height=2160][vcodec^=vp09]+ba/bv*[height=2160]+ba/b[height=2160]");
    EXPECT_EQ(list[3].selector,
              "315+251/bv*[height=2160][vcodec^=vp9]+ba/bv*[height=2160]+ba/b[height=2160]");
    EXPECT_EQ(list[4].selector,
              "299+251/bv*[height=1080][vcodec^=avc1]+ba/bv*[height=1080]+ba/b[height=1080]");
    EXPECT_TRUE(list[5].approx);
    // Format 18 already has sound, so no second id is added and its own size is reported
    // unchanged.
    EXPECT_EQ(list[6].selector, "18/bv*[height=360][vcodec^=avc1]+ba/bv*[height=360]+ba/b[height=360]");
    EXPECT_EQ(list[6].size, 9000000u);
    EXPECT_EQ(list[6].ext, "mp4");
    EXPECT_EQ(list[7].selector, "251/ba");
    EXPECT_EQ(list[7].ext, "webm");
    // Rates are rounded to the nearest whole number: 121.8 gives 122, and 129.5 for the other
    // format gives 130.
    EXPECT_EQ(list[7].kbps, 122u);
    EXPECT_EQ(list[8].selector, "140/ba");
    EXPECT_EQ(list[8].kbps, 130u);
    // Estimates are seconds times kbps times 125, the bytes per second in one kbps. For 100
    // seconds at 320 kbps that is 4000000 bytes. The variable-rate MP3 is counted as 245 kbps and
    // FLAC as 900, while Opus has the same size as the source format 251.
    const std::pair<std::size_t, std::uint64_t> conversions[] = {{9, 100 * 245 * 125},
                                                                 {10, 100 * 320 * 125},
                                                                 {13, 100 * 128 * 125},
                                                                 {14, 1500000},
                                                                 {15, 100 * 900 * 125}};
    for (const auto& [at, size] : conversions) {
        EXPECT_EQ(list[at].size, size) << list[at].label;
        EXPECT_TRUE(list[at].approx) << list[at].label;
    }
    EXPECT_EQ(list[9].selector, "mp3:0");
    EXPECT_EQ(list[11].selector, "mp3:256");
    EXPECT_EQ(list[11].kbps, 256u);
    EXPECT_EQ(list[14].selector, "opus:");
    EXPECT_EQ(list[15].selector, "flac:");
}

// Without ffmpeg nothing can be merged or converted, so the silent video formats and the MP3, OPUS
// and FLAC entries all disappear, and the fallbacks use "b" rather than "bv*" with "ba".
TEST(QualityChoices, WithoutFfmpegOnlyFormatsWithSound) {
    VideoInfo info = worked_example();
    const std::vector<Choice> list = add_height_choices(info, false);
    // 18 is the one height with sound; it is also the most compatible one, so that entry is not repeated.
    EXPECT_EQ(labels(list),
              (std::vector<std::string>{"360p MP4 \u00b7 H.264 \u00b7 30 fps", "Audio only original WEBM",
                                        "Audio only original M4A"}));
    EXPECT_EQ(list[0].selector, "18/b[height=360][vcodec^=avc1]/b[height=360]");
}

TEST(QualityChoices, AudioOnlyAndSilentPages) {
    VideoInfo audio_only;
    audio_only.formats = {make({"140", "m4a", {}, {}, "none", "mp4a.40.2", {}, 1000}),
                          make({"139", "m4a", {}, {}, "none", "mp4a.40.5", {}, 500})};
    // Both formats are M4A, and only one entry is made for that container, represented by 140.
    EXPECT_EQ(labels(add_height_choices(audio_only, false)),
              std::vector<std::string>{"Audio only original M4A"});
    const std::vector<Choice> with = add_height_choices(audio_only, true);
    // One original entry, five MP3 variants, OPUS and FLAC make eight.
    ASSERT_EQ(with.size(), 8u);
    EXPECT_EQ(with[0].selector, "140/ba");
    EXPECT_FALSE(with[1].size) << "no duration, no estimate";

    VideoInfo silent;
    silent.formats = {make({"137", "mp4", 1080, 25, "avc1.640028", "none", {}, 1000})};
    EXPECT_TRUE(add_height_choices(silent, false).empty());
    const std::vector<Choice> merged = add_height_choices(silent, true);
    ASSERT_EQ(merged.size(), 1u) << "no sound: no conversions and no most compatible merge";
    // There is no sound format to name, so the first alternative is the bare id, though the
    // fallbacks still ask for sound.
    EXPECT_EQ(merged[0].selector, "137/bv*[height=1080][vcodec^=avc1]+ba/bv*[height=1080]+ba/b[height=1080]");
}

// The two formats differ only in container and size. Without ffmpeg the container is part of the
// group, giving two entries; with it they form one, labelled MP4 even though the WEBM format 43
// supplies the id.
TEST(QualityChoices, ContainersSplitGroupsOnlyWithoutFfmpeg) {
    VideoInfo info;
    info.formats = {make({"22", "mp4", 720, 30, "vp9", "opus", {}, 10}),
                    make({"43", "webm", 720, 30, "vp9", "opus", {}, 20})};
    EXPECT_EQ(
        labels(add_height_choices(info, false)),
        (std::vector<std::string>{"720p WEBM \u00b7 VP9 \u00b7 30 fps", "720p MP4 \u00b7 VP9 \u00b7 30 fps"}))
        << "the larger size first";
    const std::vector<Choice> one = add_height_choices(info, true);
    EXPECT_EQ(one[0].label, "720p MP4 \u00b7 VP9 \u00b7 30 fps");
    EXPECT_TRUE(one[0].selector.starts_with("43/")) << "the larger one stands for the group";
}

// "mp4" is a word with its own meaning in selectors and "a*b" contains a star, so neither id is
// written out and the selectors consist of filters alone. The size is then marked approximate
// although it is known. A frame rate of 0.4 rounds to zero and is left out of both label and
// field.
TEST(QualityChoices, RatesRangesAndReservedIds) {
    VideoInfo info;
    info.formats = {make({"mp4", "mp4", 480, 0.4, "h264", "aac", {}, 100}),
                    make({"a*b", "mp4", 240, 30, "vp8", "vorbis", "HLG", 100}),
                    make({"dv", "mp4", 240, 30, "dvh1", "ac-3", "DV", 100})};
    const std::vector<Choice> list = add_height_choices(info, false);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].label, "480p MP4 \u00b7 H.264");
    EXPECT_EQ(list[0].selector, "b[height=480][vcodec^=h264]/b[height=480]");
    EXPECT_TRUE(list[0].approx);
    EXPECT_FALSE(list[0].fps);
    // The same format as most compatible: without a writable id its selector differs, so it is listed.
    EXPECT_EQ(list[1].label, "Most compatible (H.264 + AAC) \u00b7 480p");
    EXPECT_EQ(list[1].selector, "b[vcodec^=avc][acodec^=mp4a][height<=480]");
    EXPECT_TRUE(list[1].approx);
    EXPECT_EQ(list[2].label, "240p MP4 \u00b7 VP8 \u00b7 30 fps \u00b7 HDR");
    EXPECT_EQ(list[2].selector, "b[height=240][vcodec^=vp8]/b[height=240]");
    EXPECT_EQ(list[3].label, "240p MP4 \u00b7 H.265 \u00b7 30 fps \u00b7 Dolby Vision");
}

// With no heights the entries are named by container and rate, higher rate first: 800.5 rounds to
// 801 and 300.4 to 300. The two FLV formats have nothing to tell them apart and give one entry.
// The M4A format is left out despite its unknown codecs, because its extension is one for sound.
TEST(QualityChoices, ProgressiveWithoutHeight) {
    VideoInfo info;
    Format low = make({"low", "mp4", {}, {}, {}, {}, {}, 10});
    low.tbr = 300.4;
    Format high = make({"high", "mp4", {}, {}, {}, {}, {}, 20});
    high.tbr = 800.5;
    Format a = make({"a", "flv", {}, {}, {}, {}, {}, {}});
    Format b = make({"b", "flv", {}, {}, {}, {}, {}, {}});
    info.formats = {low, high, a, b, make({"m", "m4a", {}, {}, {}, {}, {}, {}})};
    EXPECT_EQ(labels(add_height_choices(info, false)),
              (std::vector<std::string>{"MP4 801 kbps", "MP4 300 kbps", "FLV"}));
}

// An id is refused when it is empty, contains a space or star, or is a reserved selector word in
// any letter case, such as "BEST". Dots, hyphens and underscores are allowed.
TEST(QualityChoices, Helpers) {
    const std::pair<const char*, bool> ids[] = {
        {"137", true},   {"hls-1080p", true}, {"a.b_c", true}, {"", false},    {"mp4", false},
        {"BEST", false}, {"b*", false},       {"a*", false},   {"m4v", false}, {"dash 1", false}};
    for (const auto& [id, plain] : ids) EXPECT_EQ(is_plain_format_id(id), plain) << id;
    EXPECT_EQ(compatible_fallback_selector(true, 720),
              "bv[vcodec^=avc][height<=720]+ba[acodec^=mp4a]/b[vcodec^=avc][acodec^=mp4a][height<=720]");
    // Without ffmpeg the merged alternative is dropped, and without a height so is the limit.
    EXPECT_EQ(compatible_fallback_selector(false, std::nullopt), "b[vcodec^=avc][acodec^=mp4a]");
    EXPECT_TRUE(is_audio_extension("WEBA"));
    EXPECT_FALSE(is_audio_extension("webm"));
}

}  // namespace
}  // namespace kzo::tools
