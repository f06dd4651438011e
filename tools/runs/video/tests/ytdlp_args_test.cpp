/*
 * Checks the text and list builders around a video download: format options, yt-dlp argument
 * lists, subtitle warnings, the rewrites for chapters and live streams, cover addresses and
 * failure texts. The tests feed literal input straight to the functions, and many compare a whole
 * list, so a changed order fails as surely as a changed value. The lists built for one step are
 * input to the next, which is why the live and chapter tests use the same argument spellings as
 * the builders. The one state shared with the process is an environment variable, set and removed
 * within its own test.
 */
#include "tools/runs/video/ytdlp_args.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tools/runs/video/subtitle_retry.hpp"
#include "tools/runs/video/video_attempt.hpp"
#include "tools/runs/video/video_driver.hpp"
#include "tools/runs/video/video_run.hpp"

namespace kzo::tools {
namespace {

using Args = std::vector<std::string>;

// The part before the colon must be a known lower-case name and the rest must suit it. For mp3
// that is a bitrate: 320 becomes "320K", 0 stays bare and 300 is refused. For opus and flac it is
// a language filter, tried first with "ba/b" behind it, so a video without that language still
// gives sound.
TEST(AudioFormat, ReadsTheConversionsAndNothingElse) {
    struct Case {
        std::string option;
        std::optional<AudioFormat> expected;
    };
    const std::vector<Case> cases = {
        {"mp3:320", AudioFormat{"ba/b", "320K", "mp3"}},
        {"mp3:0", AudioFormat{"ba/b", "0", "mp3"}},
        {"mp3:300", std::nullopt},
        {"mp3:", std::nullopt},
        {"opus:[language=de]", AudioFormat{"ba[language=de]/ba/b", std::nullopt, "opus"}},
        {"flac:[language^=pt]", AudioFormat{"ba[language^=pt]/ba/b", std::nullopt, "flac"}},
        {"opus:[height=720]", std::nullopt},
        {"Opus:", std::nullopt},
        {"bv*+ba/b", std::nullopt},
    };
    // The option is streamed into the message because the cases share this one assertion.
    for (const Case& c : cases) EXPECT_EQ(parse_audio_format(c.option), c.expected) << c.option;
}

// One sound-only alternative is enough: "bv*+ba/ba" counts because its fallback is "ba", while
// "bv*+ba/b" doesn't. An ending can decide it too, in capitals as well: "bv" counts with M4A but
// not with mp4.
TEST(AudioFormat, SoundOnlyOptionsAndEndings) {
    EXPECT_TRUE(check_format_option("ba", ""));
    EXPECT_TRUE(check_format_option("bv*+ba/ba", ""));
    EXPECT_TRUE(check_format_option("flac:", ""));
    EXPECT_TRUE(check_format_option("bv", "M4A"));
    EXPECT_FALSE(check_format_option("bv", "mp4"));
    EXPECT_FALSE(check_format_option("bv*+ba/b", ""));
}

// A generic single-file alternative is written twice, first with the filter that passes over HLS
// and then as it was, so a video offered only as HLS still matches. Alternatives that merge with
// "+" stay as they are.
TEST(FormatWithoutFfmpeg, GenericAlternativesTryWithoutHlsFirst) {
    EXPECT_EQ(format_without_ffmpeg("bv*+ba/b"), "bv*+ba/b[protocol!*=m3u8]/b");
    EXPECT_EQ(format_without_ffmpeg("best[height<=720]/bestvideo+bestaudio"),
              "best[height<=720][protocol!*=m3u8]/best[height<=720]/bestvideo+bestaudio");
    // A selector that already filters by protocol is left alone.
    EXPECT_EQ(format_without_ffmpeg("b[protocol=https]"), "b[protocol=https]");
}

TEST(SubtitleArgs, LanguagesConversionAndEmbedding) {
    // No languages means no arguments, whatever the second parameter says.
    EXPECT_TRUE(subtitle_args(Subs{}, true).empty());
    EXPECT_EQ(subtitle_args(Subs{{"all"}, false, false}, false),
              (Args{"--write-subs", "--sub-langs", "all,-live_chat", "--sub-format", "srt/vtt/best",
                    "--ignore-errors"}));
    // The embedding list carries no "--write-subs". live_args_of relies on knowing this: when it
    // takes "--embed-subs" out, it has to put "--write-subs" in.
    EXPECT_EQ(subtitle_args(Subs{{"en", "all"}, true, false}, true),
              (Args{"--sub-langs", "en,all", "--sub-format", "srt/best", "--convert-subs", "srt",
                    "--embed-subs", "--ignore-errors"}));
    EXPECT_EQ(subtitle_args(Subs{{"de"}, true, true}, true).front(), "--write-auto-subs");
}

// yt-dlp reads a percent sign in an output template as the start of a field, so one from a folder
// or file name has to be doubled: the stem "50%" appears as "50%%" in each list that names the
// output.
TEST(RunArgs, DownloadListInOrderWithPercentDoubled) {
    RunArgsInput in;
    in.folder = "/videos";
    in.stem = "50%";
    EXPECT_EQ(output_template("/a%b", "c%"), "/a%%b/c%%.%(ext)s");
    in.format_option = "bv*+ba/b";
    in.rate_limit = 1000;
    in.ffmpeg = "/opt/ff/ffmpeg";
    in.subs = Subs{{"en"}, false, false};
    in.request_args = {"--referer", "https://a.example/"};
    in.embed_chapters = true;
    in.split_chapters = true;
    RunArgLists lists = build_run_args(in);
    const Args& d = lists.download;
    // Stops the test here when the list is too short, since the next line reads four elements from
    // its start.
    ASSERT_GE(d.size(), 4u);
    EXPECT_EQ(Args(d.begin(), d.begin() + 4), (Args{"-f", "bv*+ba/b", "-o", "/videos/50%%.%(ext)s"}));
    // Index of an argument's first occurrence; an option's value stands one place after it.
    auto at = [&](std::string_view a) { return std::find(d.begin(), d.end(), a) - d.begin(); };
    EXPECT_EQ(d[static_cast<std::size_t>(at("--limit-rate") + 1)], "1000");
    EXPECT_LT(at("--write-subs"), at("--embed-chapters"));
    EXPECT_LT(at("--embed-chapters"), at("--split-chapters"));
    EXPECT_LT(at("--split-chapters"), at("--referer"));
    // This pair and "--split-chapters" are what drop_chapter_args later takes out for a video with
    // fewer than two chapters.
    EXPECT_EQ(d[static_cast<std::size_t>(at("-P") + 1)], "chapter:/videos");
    // The folder is passed, not the program: yt-dlp then looks for both ffmpeg and ffprobe in it.
    EXPECT_EQ(d[static_cast<std::size_t>(at("--ffmpeg-location") + 1)], "/opt/ff");
    // The same "-o" as the download's puts subtitles fetched by a separate call beside the video
    // under the same stem.
    EXPECT_EQ(lists.subtitles, (Args{"-o", "/videos/50%%.%(ext)s", "--no-playlist", "--referer",
                                     "https://a.example/", "--ffmpeg-location", "/opt/ff"}));
    EXPECT_EQ(Args(lists.formats.begin(), lists.formats.begin() + 5),
              (Args{"-f", "bv*+ba/b", "-o", "/videos/50%%.%(ext)s", "--no-playlist"}));
}

// The languages stay set through both halves, so it is the conversion, and then the cut, that
// keeps "--write-subs" out.
TEST(RunArgs, AudioConversionAndCutLeaveSubtitlesOut) {
    RunArgsInput in;
    in.folder = "/v";
    in.stem = "a";
    in.format_option = "mp3:192";
    in.subs = Subs{{"en"}, false, false};
    RunArgLists audio = build_run_args(in);
    // Element 1 is the value of "-f": the selector read from the option, not the text "mp3:192",
    // which yt-dlp wouldn't understand.
    EXPECT_EQ(audio.download[1], "ba/b");
    auto has = [](const Args& a, std::string_view x) { return std::find(a.begin(), a.end(), x) != a.end(); };
    EXPECT_TRUE(has(audio.download, "192K"));
    EXPECT_FALSE(has(audio.download, "--write-subs"));
    in.format_option = "b";
    // From second 90 to second 150, which yt-dlp takes as the section "*90-150".
    in.part = Part{90, 150, true};
    RunArgLists cut = build_run_args(in);
    EXPECT_TRUE(has(cut.download, "*90-150"));
    EXPECT_TRUE(has(cut.download, "--force-keyframes-at-cuts"));
    EXPECT_FALSE(has(cut.download, "--write-subs"));
}

// A title is limited to 200 bytes, and its " - " is written only when the chapter has one. A stem
// of 225 characters leaves no room for it, so only the two-digit section number keeps the chapter
// files apart.
TEST(RunArgs, ChapterTemplateDropsItsTitleWithoutRoom) {
    EXPECT_EQ(chapter_template("/v", "a%", true),
              "chapter:a%% - %(section_number)02d%(section_title& - {}|).200B.%(ext)s");
    EXPECT_EQ(chapter_template("/v", std::string(225, 'x'), true),
              "chapter:" + std::string(225, 'x') + " - %(section_number)02d.%(ext)s");
}

TEST(PathRoom, StemAndWholePathLimits) {
    // Both sides of each limit are tested: a stem of 188 fits and 189 doesn't. In the second pair
    // the joined path decides: 189 for the folder, 1 for the slash and 2 for "ab" make 192, and
    // one more is too long.
    EXPECT_TRUE(path_has_room("/v", std::string(188, 's'), true));
    EXPECT_FALSE(path_has_room("/v", std::string(189, 's'), true));
    EXPECT_TRUE(path_has_room("/" + std::string(188, 'f'), "ab", false));  // 192 units joined
    EXPECT_FALSE(path_has_room("/" + std::string(189, 'f'), "ab", false));
}

// A language is reported once, with the first reason given: "gone" wins over "other" for de,
// stripped of its extra colon and spaces. Too many requests, in either letter case, is told by an
// absent reason. A warning without the closing quote names no language and is passed over.
TEST(SubtitleFailures, LanguagesReasonsAndTooManyRequests) {
    const Args warnings = {"Unable to download video subtitles for 'en': HTTP Error 429: Too Many Requests",
                           "Unable to download video subtitles for 'de':: gone ",
                           "Unable to download video subtitles for 'de': other",
                           "Unable to download video subtitles for 'fr: no quote",
                           "Unable to download video subtitles for 'es': TOO MANY REQUESTS",
                           "something else"};
    EXPECT_EQ(subtitle_failures(warnings),
              (std::vector<SubtitleFailure>{{"en", std::nullopt}, {"de", "gone"}, {"es", std::nullopt}}));
}

TEST(SubtitleFailures, RetryWaitFromTheEnvironment) {
    // A leading plus is accepted. A letter, a minus sign or a number too big for 64 bits gives the
    // default of 20 s, and 99999 is held to one hour.
    const std::vector<std::pair<const char*, std::uint64_t>> cases = {
        {"0", 0},       {"+7", 7}, {"12a", 20}, {"-1", 20}, {"", 20}, {"123456789012345678901", 20},
        {"99999", 3600}};
    for (const auto& [value, expected] : cases) {
        ::setenv("KZO_SUBS_RETRY_SECS", value, 1);
        EXPECT_EQ(subs_retry_secs(), expected) << value;
    }
    ::unsetenv("KZO_SUBS_RETRY_SECS");
    // Without the variable the default holds too; removing it also keeps later tests in this
    // process from seeing the last value.
    EXPECT_EQ(subs_retry_secs(), 20u);
}

TEST(SubtitleFailures, NamesFromTheInformation) {
    auto info = json::parse(
        R"({"subtitles":{"en":[{"name":"  "}]},"automatic_captions":{"de":[{"name":" German "}]}})");
    ASSERT_TRUE(info);
    // A name of blanks counts as none, so the language code stands in, as it does for a language
    // the information doesn't list.
    EXPECT_EQ(subtitle_name(*info, "en"), "en");
    EXPECT_EQ(subtitle_name(*info, "de"), "German");
    EXPECT_EQ(subtitle_name(*info, "fr"), "fr");
}

TEST(AttemptArgs, LiveListAndChapters) {
    bool embed = false;
    Args live =
        live_args_of({"-f", "b", "--embed-subs", "--fixup", "detect_or_warn", "--embed-chapters"}, embed);
    EXPECT_TRUE(embed);
    // "--write-subs" takes the place of "--embed-subs", "--fixup" goes together with its value,
    // and the closing options are added at the end.
    EXPECT_EQ(live, (Args{"-f", "b", "--write-subs", "--fixup", "never", "-k", "--no-embed-subs",
                          "--no-embed-chapters", "--no-embed-metadata", "--no-embed-thumbnail",
                          "--no-embed-info-json", "--no-sponsorblock", "--no-remove-chapters"}));
    Args args = {"--split-chapters", "-P", "chapter:/v", "-o",
                 "/v/a.%(ext)s",     "-o", "chapter:x",  "--split-chapters"};
    Args two = args;
    drop_chapter_args(two, 2);
    EXPECT_EQ(two, args);
    drop_chapter_args(args, 1);
    // The "-o" whose value doesn't start with "chapter:" stays. So does the second
    // "--split-chapters", as only the first one is removed.
    EXPECT_EQ(args, (Args{"-o", "/v/a.%(ext)s", "--split-chapters"}));
}

TEST(AttemptArgs, CoverSourcesBestFirstOnce) {
    auto info = json::parse(R"({"thumbnail":"https://i.example/b.jpg","thumbnails":[
        {"url":"https://i.example/a.jpg","preference":-1,"width":1920,"height":1080},
        {"url":"https://i.example/b.jpg","preference":0,"width":100,"height":100},
        {"url":"https://i.example/c.jpg","preference":0,"width":640,"height":480},
        {"url":"ftp://i.example/d.jpg","preference":5},{"url":"/relative.jpg"},{"url":"data:image/png;base64,AA"},{"nourl":1}]})");
    ASSERT_TRUE(info);
    // "thumbnail" leads whatever its rank, and its second mention is dropped. Of those left, c has
    // preference 0 and goes before a with -1, though a is the larger picture. The ftp entry has
    // the highest preference but isn't http(s).
    EXPECT_EQ(cover_sources_of(*info),
              (Args{"https://i.example/b.jpg", "https://i.example/c.jpg", "https://i.example/a.jpg"}));
}

TEST(DriverText, UnreachableServerFailures) {
    for (std::string_view text :
         {"Failed to resolve 'rr3---sn-abc.googlevideo.com'", "[Errno -2] getaddrinfo failed",
          "Unable to connect to proxy", "Read timed out.", "[Errno 111] Connection refused",
          "Max retries exceeded with url"})
        EXPECT_TRUE(is_unreachable_failure(text)) << text;
    // A status code means a server did answer, so this isn't a failure to reach one.
    EXPECT_FALSE(is_unreachable_failure("HTTP Error 403: Forbidden"));
    EXPECT_FALSE(is_unreachable_failure("connection refused"));  // as yt-dlp writes them, letter case counts
}

}  // namespace
}  // namespace kzo::tools
