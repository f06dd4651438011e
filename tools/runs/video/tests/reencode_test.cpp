/*
 * Checks the steps that lead to ffmpeg's re-encoding arguments. media_summary reads rates,
 * container and streams from yt-dlp's information, reencode_args chooses codecs and rates from
 * that summary and the encoders at hand, and downloader_args_text packs the result into one text.
 * Each step gets its own table of inputs, so none depends on the output of another.
 * ffmpeg_encoders runs against small shell scripts that count their starts, and then against the
 * real program if there is one.
 */
#include "tools/runs/video/reencode.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "json/reader.hpp"
#include "testing/temp_dir.hpp"
#include "tools/runs/tests/media_fixtures.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// value() throws on text that is not JSON, so a slip in a table fails the test instead of being
// compared as an empty value.
json::Value parsed(std::string_view text) {
    return json::parse(text).value();
}

TEST(MediaSummary, WhatTheFormatsHold) {
    struct Case {
        std::string json;
        MediaSummary summary;
    };
    // The summary holds video rate, sound rate, container, has video, has sound. For separate
    // formats vbr 900 wins over tbr 1000, and tbr 2500 stands in where vbr is missing. A combined
    // file's tbr of 3000 is credited to neither stream, and a rate of 0 or one given as text does
    // not count. Without codec names the ending decides, so m4a is sound only, but an empty list
    // of formats means no streams at all.
    const Case cases[] = {
        {R"({"ext":"WEBM","requested_formats":[{"vcodec":"vp9","acodec":"none","vbr":900,"tbr":1000},)"
         R"({"vcodec":"none","acodec":"opus","abr":160}]})",
         {900.0, 160.0, "webm", true, true}},
        {R"({"ext":"mp4","requested_formats":[{"vcodec":"avc1","acodec":"none","tbr":2500},)"
         R"({"vcodec":"none","acodec":"mp4a","tbr":128}]})",
         {2500.0, 128.0, "mp4", true, true}},
        {R"({"ext":"mp4","vcodec":"avc1","acodec":"mp4a","tbr":3000,"vbr":0,"abr":"128"})",
         {std::nullopt, std::nullopt, "mp4", true, true}},
        {R"({"ext":"m4a"})", {std::nullopt, std::nullopt, "m4a", false, true}},
        {R"({"ext":"mp4","tbr":700})", {std::nullopt, std::nullopt, "mp4", true, true}},
        {R"({"ext":"mp3","tbr":192})", {std::nullopt, 192.0, "mp3", false, true}},
        {R"({"ext":"mp4","requested_formats":[]})", {std::nullopt, std::nullopt, "mp4", false, false}},
        {R"({"vcodec":"none","acodec":"none"})", {std::nullopt, std::nullopt, "", false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(media_summary(parsed(c.json)), c.summary) << c.json;
}

TEST(ReencodeArgs, CodecsFromTheContainerAndTheEncoders) {
    // Holds every encoder the expectations name, so a row using it shows the first choice, and
    // rows with a shorter list show what comes next.
    const Args all = {"libvpx-vp9", "libx264", "libopenh264", "mpeg4", "libmp3lame", "libopus", "aac"};
    struct Case {
        std::string name;
        MediaSummary summary;
        Args encoders;
        Args args;
    };
    // For openh264 the video rate is doubled, 2500 to 5000k, but 40000 stops at 60000k and no rate
    // gives 1000k; maxrate and bufsize are twice the result. For aac, 300 gives 320k, while 64,
    // 128 and no rate give 192k. An empty list means that no codec is set, as for flac or when no
    // fitting encoder exists.
    const Case cases[] = {
        {"webm with vp9 and opus",
         {900.0, 160.0, "webm", true, true},
         {"libvpx-vp9", "libopus"},
         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1", "-crf", "28",
          "-b:v", "0", "-c:a", "libopus", "-b:a", "200k"}},
        {"webm without vp9 goes on to x264",
         {std::nullopt, std::nullopt, "webm", true, false},
         {"libx264"},
         {"-c:v", "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt", "yuv420p"}},
        {"mp4 audio 300", {std::nullopt, 300.0, "mp4", false, true}, all, {"-c:a", "aac", "-b:a", "320k"}},
        {"mp4 audio 64", {std::nullopt, 64.0, "mp4", false, true}, all, {"-c:a", "aac", "-b:a", "192k"}},
        {"mp4 no rate",
         {std::nullopt, std::nullopt, "mp4", false, true},
         all,
         {"-c:a", "aac", "-b:a", "192k"}},
        {"openh264 2500",
         {2500.0, std::nullopt, "mp4", true, true},
         {"libopenh264", "aac"},
         {"-c:v", "libopenh264", "-pix_fmt", "yuv420p", "-b:v", "5000k", "-maxrate", "10000k", "-bufsize",
          "10000k", "-c:a", "aac", "-b:a", "192k"}},
        {"openh264 40000",
         {40000.0, std::nullopt, "mp4", true, false},
         {"libopenh264"},
         {"-c:v", "libopenh264", "-pix_fmt", "yuv420p", "-b:v", "60000k", "-maxrate", "120000k", "-bufsize",
          "120000k"}},
        {"openh264 without a rate",
         {std::nullopt, std::nullopt, "mp4", true, false},
         {"libopenh264"},
         {"-c:v", "libopenh264", "-pix_fmt", "yuv420p", "-b:v", "1000k", "-maxrate", "2000k", "-bufsize",
          "2000k"}},
        {"mpeg4 last",
         {std::nullopt, std::nullopt, "mkv", true, false},
         {"mpeg4"},
         {"-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p"}},
        {"mp3 with lame",
         {std::nullopt, 128.0, "mp3", false, true},
         all,
         {"-c:a", "libmp3lame", "-q:a", "2"}},
        {"mp3 without lame takes aac",
         {std::nullopt, 128.0, "mp3", false, true},
         {"aac"},
         {"-c:a", "aac", "-b:a", "192k"}},
        {"flac copies", {std::nullopt, 900.0, "flac", false, true}, all, {}},
        {"ogg without opus", {std::nullopt, 96.0, "ogg", false, true}, {"aac"}, {}},
        {"no encoders", {1000.0, 128.0, "mp4", true, true}, {}, {}},
        {"nothing held", {}, all, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(reencode_args(c.summary, c.encoders), c.args) << c.name;
}

TEST(DownloaderArgsText, PlainArgumentsBareOthersQuoted) {
    EXPECT_EQ(
        downloader_args_text({"-c:v", "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt", "yuv420p"}),
        "ffmpeg_o:-c:v libx264 -preset fast -crf 18 -pix_fmt yuv420p");
    // Letters, digits and marks such as + / _ . stay bare, while blanks, =, commas and non-ASCII
    // letters bring quotes. Inside quotes a backslash and a quote each get a backslash. An empty
    // argument is written as a pair of quotes, since it would otherwise vanish.
    EXPECT_EQ(downloader_args_text({"a b", "x=1", "p,q", "é", "", "c\\d\"e", "k+1/2_z.3"}),
              "ffmpeg_o:\"a b\" \"x=1\" \"p,q\" \"é\" \"\" \"c\\\\d\\\"e\" k+1/2_z.3");
    EXPECT_EQ(downloader_args_text({}), "ffmpeg_o:");
}

TEST(FormatClock, MinutesOrHours) {
    // Hours appear from 3600 seconds on, or at any length when the second argument is true.
    EXPECT_EQ(format_clock(307, false), "5:07");
    EXPECT_EQ(format_clock(3599, false), "59:59");
    EXPECT_EQ(format_clock(3600, false), "1:00:00");
    EXPECT_EQ(format_clock(3907, false), "1:05:07");
    EXPECT_EQ(format_clock(65, true), "0:01:05");
    EXPECT_EQ(format_clock(0, false), "0:00");
    // The largest 32-bit value: 1193046 hours take 4294965600 seconds, and the remaining 1695 are
    // 28 minutes and 15 seconds.
    EXPECT_EQ(format_clock(4294967295u, false), "1193046:28:15");
}

TEST(FfmpegEncoders, TheRealListAndOneRunPerProgram) {
    testing::TempDir dir("encoders");
    // A stand-in that counts its runs and lists two encoders.
    const fs::path count = dir.path() / "runs";
    const fs::path fake = dir.path() / "ffmpeg";
    // The legend line above the dashes looks like an encoder and must not be listed, nor must the
    // last line, whose flags start with neither V nor A.
    std::ofstream(fake)
        << "#!/bin/sh\necho x >> '" << count.string()
        << "'\nprintf 'Encoders:\\n V..... = Video\\n ------\\n V....D libx264  H.264\\n A..... aac "
           " AAC\\n ..... bad\\n'\n";
    fs::permissions(fake, fs::perms::owner_all);
    EXPECT_EQ(ffmpeg_encoders(fake), (Args{"libx264", "aac"}));
    // The second call must be answered from memory, which the single line in the count file
    // proves.
    EXPECT_EQ(ffmpeg_encoders(fake), (Args{"libx264", "aac"}));
    std::ifstream in(count);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "x\n") << "the list is remembered";
    // A failing program gives nothing and is asked again next time.
    const fs::path broken = dir.path() / "broken-ffmpeg";
    // Writes to the same count file, so its two runs bring the total from one line to three.
    std::ofstream(broken) << "#!/bin/sh\necho x >> '" << count.string() << "'\nexit 1\n";
    fs::permissions(broken, fs::perms::owner_all);
    EXPECT_TRUE(ffmpeg_encoders(broken).empty());
    EXPECT_TRUE(ffmpeg_encoders(broken).empty());
    in = std::ifstream(count);
    all.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "x\nx\nx\n");

    auto ffmpeg = test::system_program("ffmpeg");
    // The script checks have already run by now, so only the look at the real list is skipped.
    if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
    Args real = ffmpeg_encoders(*ffmpeg);
    // These three encoders are part of ffmpeg itself and need no outside library, so an ordinary
    // build has them.
    for (const char* name : {"aac", "mpeg4", "flac"})
        EXPECT_NE(std::find(real.begin(), real.end(), name), real.end()) << name;
}

}  // namespace
}  // namespace kzo::tools
