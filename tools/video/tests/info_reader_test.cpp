/*
 * Feeds JSON descriptions of a video to the reader and checks the fields that come out or the
 * words of the refusal. Most tests go through two helpers, one that expects a readable description
 * and one that wraps a few members into a video with a single format. Two kinds of bad input are
 * kept apart: some odd values are merely ignored, while a wrong type or a duplicate field refuses
 * the whole description. The last tests cover subtitle tracks and language codes, which are also
 * called directly.
 */
#include "tools/video/info_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/reader.hpp"

namespace kzo::tools {
namespace {

// Reports a refusal with its words as a failed expectation and then goes on with an empty video,
// so one bad text does not end the test. The error is only touched when there is one.
VideoInfo read(std::string_view text) {
    auto info = parse_video_info(text);
    EXPECT_TRUE(info) << text << ": " << (info ? "" : read_refusal_text(info.error()));
    return info.value_or(VideoInfo{});
}

// One format from a video that has `video_members` and one format of `format_members`.
Format one_format(std::string_view format_members, std::string_view video_members = "\"duration\": 10") {
    // Supplies the format_id that the reader demands and adds the comma only when more members
    // follow. The video members must not be empty, because a comma always comes after them.
    const std::string text = "{" + std::string(video_members) + ", \"formats\": [{\"format_id\": \"1\"" +
                             (format_members.empty() ? "" : ", ") + std::string(format_members) + "}]}";
    VideoInfo info = read(text);
    EXPECT_EQ(info.formats.size(), 1u) << text;
    // The expectation above does not stop the test, so an empty list must be caught before front()
    // is called.
    return info.formats.empty() ? Format{} : info.formats.front();
}

TEST(VideoInfoReader, TitleOnlyGivesAnEmptyVideo) {
    const VideoInfo info = read(R"( {"title": "Talk", "formats": []} )");
    EXPECT_EQ(info.title, "Talk");
    EXPECT_TRUE(info.formats.empty());
    EXPECT_TRUE(info.subtitles.empty());
    EXPECT_FALSE(info.duration);
    EXPECT_TRUE(info.requested_formats.empty());
    // An absent title and a null one both become "video", but an empty text is a title and stays
    // empty.
    EXPECT_EQ(read("{}").title, "video");
    EXPECT_EQ(read(R"({"title": null})").title, "video");
    EXPECT_EQ(read(R"({"title": ""})").title, "");
}

TEST(VideoInfoReader, TopLevelObjectIsItsOwnFormatWhenItHasAnAddress) {
    const VideoInfo one = read(R"({"url": "https://media.test/a.mp4", "format_id": "0", "ext": "mp4"})");
    ASSERT_EQ(one.formats.size(), 1u);
    EXPECT_EQ(one.formats[0].id, "0");
    EXPECT_EQ(one.formats[0].ext, "mp4");
    // Without a format_id, or with an empty address, the top level simply gives no format. Inside
    // the formats list a missing format_id refuses the description instead.
    EXPECT_TRUE(read(R"({"url": "https://media.test/a.mp4", "ext": "mp4"})").formats.empty());
    EXPECT_TRUE(read(R"({"url": "", "format_id": "0"})").formats.empty());
    // A bad member of the top level spoils only the second reading.
    EXPECT_TRUE(read(R"({"url": "https://media.test/a", "format_id": "0", "height": 1.5})").formats.empty());
}

// Both texts are JSON members without braces, the first placed in the format and the second in the
// video. An unknown size goes with approx set to true.
struct SizeCase {
    const char* format;
    const char* video;
    std::optional<std::uint64_t> size;
    bool approx;
};

TEST(VideoInfoReader, SizesAreExactAnnouncedOrEstimated) {
    const SizeCase cases[] = {
        {R"("filesize": 0, "filesize_approx": 1000)", "\"duration\": 10", 1000, true},
        {R"("filesize": 2048.9)", "\"duration\": 10", 2048, false},
        {R"("filesize": 5000, "filesize_approx": 1000)", "\"duration\": 10", 5000, false},
        {R"("tbr": 128)", "\"duration\": 10", 160000, true},
        {R"("tbr": 128)", "\"duration\": 10, \"direct\": true", std::nullopt, true},
        {R"("tbr": 128)", "\"duration\": 0", std::nullopt, true},
        {R"("tbr": 0)", "\"duration\": 10", std::nullopt, true},
        {R"("filesize": -5, "filesize_approx": "12")", "\"duration\": null", std::nullopt, true},
        {R"("filesize": 0.5)", "\"duration\": null", std::nullopt, true},
        {R"("filesize": 1e30)", "\"duration\": null", 18446744073709551615u, false},
        {R"("tbr": 1e300)", "\"duration\": 1e10", 18446744073709551615u, true},
        {R"("filesize": 18446744073709551615)", "\"duration\": null", 18446744073709551615u, false},
    };
    for (const SizeCase& c : cases) {
        const Format f = one_format(c.format, c.video);
        EXPECT_EQ(f.size, c.size) << c.format << " / " << c.video;
        EXPECT_EQ(f.approx, c.approx) << c.format << " / " << c.video;
    }
}

TEST(VideoInfoReader, FormatFieldsFollowTheirRules) {
    EXPECT_FALSE(one_format(R"("fps": 0)").fps);
    EXPECT_EQ(one_format(R"("fps": 29.97)").fps, 29.97);
    EXPECT_EQ(one_format(R"("height": 1080)").height, 1080u);
    // Only the exact lower-case "none" takes the picture or sound away, so "None" leaves video
    // true. The text itself is kept in acodec either way.
    const Format none = one_format(R"("vcodec": "None", "acodec": "none")");
    EXPECT_TRUE(none.video);
    EXPECT_FALSE(none.audio);
    EXPECT_EQ(none.acodec, "none");
    const Format bare = one_format("");
    // Codecs that are not mentioned count as present, so a bare format is taken to have both
    // picture and sound.
    EXPECT_TRUE(bare.video && bare.audio);
    EXPECT_EQ(bare.ext, "");
    // The plain range is stored as no range at all, so later code sees a value only for something
    // other than sdr.
    EXPECT_FALSE(one_format(R"("dynamic_range": "sdr")").range);
    EXPECT_EQ(one_format(R"("dynamic_range": "HDR10")").range, "HDR10");
    EXPECT_TRUE(one_format(R"("protocol": "m3u8_native")").hls);
    EXPECT_TRUE(one_format(R"("protocol": "m3u8")").hls);
    EXPECT_FALSE(one_format(R"("protocol": "https")").hls);
    EXPECT_EQ(one_format(R"("language": " pt-BR ")").language, "pt-BR");
    EXPECT_FALSE(one_format(R"("language": "und")").language);
    // Ranking numbers are kept as given, including negative ones, since a preference below zero
    // still has a meaning for the order.
    const Format ranks = one_format(
        R"("tbr": 1.5, "language_preference": -1, "quality": 3, "audio_channels": 2, "preference": -10)");
    EXPECT_EQ(ranks.tbr, 1.5);
    EXPECT_EQ(ranks.language_preference, -1.0);
    EXPECT_EQ(ranks.quality, 3.0);
    EXPECT_EQ(ranks.channels, 2.0);
    EXPECT_EQ(ranks.preference, -10.0);
}

// Only the literal true drops a format. The text "maybe" neither drops it nor refuses the
// description, and the others keep their order.
TEST(VideoInfoReader, DrmFormatsAreDroppedOnlyWhenCertain) {
    const VideoInfo info = read(R"({"formats": [{"format_id": "a", "has_drm": true},
        {"format_id": "b", "has_drm": "maybe"}, {"format_id": "c", "has_drm": false}, {"format_id": "d"}]})");
    ASSERT_EQ(info.formats.size(), 3u);
    EXPECT_EQ(info.formats[0].id, "b");
    EXPECT_EQ(info.formats[1].id, "c");
    EXPECT_EQ(info.formats[2].id, "d");
}

// Each case pins the exact words, which name the offending field or the kind of element. A height
// of 1080.0 is refused although its value is whole, because a count must be written without a
// fraction.
TEST(VideoInfoReader, NamesWhatIsWrongInADamagedDescription) {
    struct Case {
        const char* text;
        std::string words;
    };
    const Case cases[] = {
        {"[]", "the video is not an object"},
        {R"({"title": "a", "title": "b"})", "duplicate field \"title\""},
        {R"({"title": 5})", "\"title\" is not a text"},
        {R"({"duration": "10"})", "\"duration\" is not a number"},
        {R"({"direct": 1})", "\"direct\" is not true or false"},
        {R"({"formats": {}})", "\"formats\" is not a list"},
        {R"({"formats": [{"ext": "mp4"}]})", "a format has no \"format_id\""},
        {R"({"formats": [{"format_id": 7}]})", "\"format_id\" is not a text"},
        {R"({"formats": [{"format_id": "1", "height": 1080.0}]})", "\"height\" is not a 32-bit count"},
        {R"({"formats": [{"format_id": "1"}, 3]})", "a format is not an object"},
        {R"({"subtitles": {"en": {}}})", "a subtitle language is not a list"},
        {R"({"subtitles": {"en": [{"name": 3}]}})", "\"name\" is not a text"},
        {R"({"subtitles": {"en": ["x"]}})", "a subtitle is not an object"},
        {R"({"automatic_captions": []})", "\"automatic_captions\" is not an object"},
    };
    for (const Case& c : cases) {
        auto info = parse_video_info(c.text);
        ASSERT_FALSE(info) << c.text;
        EXPECT_EQ(read_refusal_text(info.error()), c.words) << c.text;
    }
    // Text that is no JSON at all keeps the JSON reader's own error.
    const std::string broken = R"({"title": "a"} x)";
    // The object is complete and a stray "x" follows it, so this is a JSON error and not a field
    // error. The json member of the error is what tells the two apart.
    auto info = parse_video_info(broken);
    ASSERT_FALSE(info);
    EXPECT_TRUE(info.error().json);
    EXPECT_EQ(read_refusal_text(info.error()), json::parse(broken).error().text());
}

// Here only the refusal matters, not its words. The height bounds are tried from both sides: -1 is
// below zero and 4294967296 is one more than 32 bits can hold. A duplicate is refused inside a
// format as well as at the top level.
TEST(VideoInfoReader, RefusesDamagedDescriptions) {
    const char* bad[] = {
        "",
        "[]",
        R"({"title": "a"} x)",
        R"({"title": "a", "title": "b"})",
        R"({"title": 5})",
        R"({"duration": "10"})",
        R"({"direct": 1})",
        R"({"formats": {}})",
        R"({"formats": [{"ext": "mp4"}]})",
        R"({"formats": [{"format_id": 7}]})",
        R"({"formats": [{"format_id": "1", "height": 1080.0}]})",
        R"({"formats": [{"format_id": "1", "height": -1}]})",
        R"({"formats": [{"format_id": "1", "height": 4294967296}]})",
        R"({"formats": [{"format_id": "1", "fps": "30"}]})",
        R"({"formats": [{"format_id": "1", "ext": "mp4", "ext": "webm"}]})",
        R"({"formats": [{"format_id": "1"}, 3]})",
        R"({"subtitles": {"en": {}}})",
        R"({"subtitles": {"en": [{"name": 3}]}})",
        R"({"subtitles": {"en": ["x"]}})",
        R"({"automatic_captions": []})",
    };
    for (const char* text : bad) EXPECT_FALSE(parse_video_info(text)) << text;
    // The 200 brackets are balanced, so the depth of nesting alone causes the refusal.
    std::string deep(200, '[');
    EXPECT_FALSE(parse_video_info("{\"x\": " + deep + std::string(200, ']') + "}"));
}

// The format_id of the video is split at "+" and each part is trimmed, so " 137 + 140 " gives
// "137" and "140". A trailing "+" leaves an empty last part and is not an error. Without an
// address the same member does not make the video a format of its own.
TEST(VideoInfoReader, TopLevelMembers) {
    const VideoInfo info = read(R"({"format_id": " 137 + 140 ", "language": "en", "direct": true,
        "extractor_key": "generic", "duration": 12.5})");
    EXPECT_EQ(info.requested_formats, (std::vector<std::string>{"137", "140"}));
    EXPECT_EQ(info.language, "en");
    EXPECT_TRUE(info.direct);
    EXPECT_TRUE(info.generic_page);
    EXPECT_FALSE(info.needs_js_runtime);
    EXPECT_EQ(info.duration, 12.5);
    EXPECT_EQ(read(R"({"format_id": "18"})").requested_formats, std::vector<std::string>{"18"});
    EXPECT_EQ(read(R"({"format_id": "1+"})").requested_formats, (std::vector<std::string>{"1", ""}));
    EXPECT_TRUE(read(R"({"extractor_key": "HTML5MediaEmbed"})").generic_page);
    EXPECT_FALSE(read(R"({"extractor_key": "Youtube"})").generic_page);
}

// A track without a usable name takes its key, as "en" does for a name of blanks. Languages with
// an empty list are left out, and so are live_chat and danmaku, which hold chat and not subtitles.
// Sorting goes by the name and not the key, which puts "en" before "German".
TEST(VideoInfoReader, SubtitleTracksAreNamedAndSorted) {
    const VideoInfo info = read(R"({"subtitles": {"de": [{"name": "German"}], "en": [{"name": "  "}],
        "live_chat": [{}], "fr": [], "danmaku": [{"name": "x"}]},
        "automatic_captions": {"b": [{}, {"name": "Zulu"}], "a": [{"name": "zulu"}], "c": [{"name": null}]}})");
    EXPECT_EQ(info.subtitles, (std::vector<SubtitleTrack>{{"en", "en"}, {"de", "German"}}));
    // Equal lower-cased names keep the order of their keys; later entries name a track without a name.
    EXPECT_EQ(info.automatic_captions,
              (std::vector<SubtitleTrack>{{"c", "c"}, {"a", "zulu"}, {"b", "Zulu"}}));
    // The lower-cased forms decide, not the bytes as given ("É" is below "é").
    EXPECT_EQ(subtitle_tracks(RawSubtitles{{"x", {RawSub{"Émile"}}}, {"y", {RawSub{"éa"}}}}),
              (std::vector<SubtitleTrack>{{"y", "éa"}, {"x", "Émile"}}));
    EXPECT_TRUE(subtitle_tracks(std::nullopt).empty());
}

// Blanks at the ends are trimmed and the case is kept. A code must start with an ASCII letter and
// may have 24 characters but not 25. The placeholders "und" and "none" mean no language, whatever
// their case.
TEST(LanguageCodes, NormalizeAndPrimary) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {" pt-BR ", "pt-BR"},
        {"en", "en"},
        {"zh_Hant", "zh_Hant"},
        {"und", std::nullopt},
        {"NONE", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"1en", std::nullopt},
        {"en US", std::nullopt},
        {"en.US", std::nullopt},
        {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},
        {"abcdefghijklmnopqrstuvwxy", std::nullopt},
        {"é", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_language(text), expected) << text;
    EXPECT_EQ(primary_language("pt-BR"), "pt");
    EXPECT_EQ(primary_language("EN"), "en");
    // The code is cut at the first "-" or "_" and lower-cased, so both separators may occur in one
    // code.
    EXPECT_EQ(primary_language("zh_Hant-TW"), "zh");
}

}  // namespace
}  // namespace kzo::tools
