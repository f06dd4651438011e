// The video commands: the quality choice, the subtitle request, free names and the no-format failure as
// tables; and `video-info` and `video-get` as a user runs them, through the program's command line against
// Debian's yt-dlp and ffmpeg reading an MP4 on nginx.
#include "cli/video_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "cli/runner.hpp"
#include "cli/tests/run_support.hpp"
#include "engine/paths/claims.hpp"
#include "platform/files/file_lock.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/nginx_server.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/temp_dir.hpp"
#include "testing/video_clips.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

tools::Format format(std::string id, std::optional<std::uint32_t> height, bool video, bool audio,
                     std::string ext = "mp4", std::string vcodec = "vp9", std::string acodec = "opus") {
    tools::Format f;
    f.id = std::move(id);
    f.ext = std::move(ext);
    f.height = height;
    f.video = video;
    f.audio = audio;
    if (video) f.vcodec = std::move(vcodec);
    if (audio) f.acodec = std::move(acodec);
    return f;
}

tools::Choice choice(std::string label, std::string selector, std::optional<std::uint32_t> height,
                     std::string ext = "mp4") {
    tools::Choice c;
    c.label = std::move(label);
    c.selector = std::move(selector);
    c.height = height;
    c.ext = std::move(ext);
    return c;
}

// The tallest picture comes without sound: joining needs ffmpeg.
const std::vector<tools::Format> kApart = {format("137", 1080, true, false), format("140", {}, false, true)};
// One progressive format carries the tallest picture.
const std::vector<tools::Format> kJoined = {format("22", 720, true, true), format("18", 360, true, true)};
const std::vector<tools::Format> kH264 = {format("18", 360, true, true, "mp4", "avc1.42001E", "mp4a.40.2")};

const std::vector<tools::Choice> kThree = {choice("1080p", "137+140", 1080), choice("480p", "135+140", 480),
                                           choice("360p", "18", 360), choice("MP3", "mp3:320", {}, "mp3")};

std::optional<QualityChoice> height(std::uint32_t h) {
    return QualityChoice{QualityChoice::Form::Height, h};
}
const std::optional<QualityChoice> kCompatible = QualityChoice{QualityChoice::Form::Compatible, 0};

TEST(VideoQuality, PicksByHeightOrRefusesWithWhy) {
    struct Case {
        const char* name;
        std::vector<tools::Format> formats;
        std::vector<tools::Choice> choices;
        std::optional<QualityChoice> quality;
        bool ffmpeg;
        std::string selector;  // empty: a NoFormat with `why`
        bool nearest;
        std::string why;
    };
    const std::vector<tools::Choice> sound_first = {choice("Sound", "ba", {}, "m4a"),
                                                    choice("1080p", "137", 1080)};
    const std::vector<Case> cases = {
        {"lower height", kApart, kThree, height(720), true, "135+140", true, ""},
        {"exact height", kApart, kThree, height(480), true, "135+140", false, ""},
        {"smallest above",
         kApart,
         {choice("1440p", "a", 1440), choice("1080p", "b", 1080)},
         height(720),
         true,
         "b",
         true,
         ""},
        {"best", kApart, kThree, std::nullopt, true, "137+140", false, ""},
        {"compatible never by height",
         kApart,
         {choice("Most compatible (H.264 + AAC) \u00b7 360p", "c", 360), choice("240p", "d", 240)},
         height(720),
         true,
         "d",
         true,
         ""},
        {"sound first without ffmpeg", kApart, sound_first, std::nullopt, false, "", false,
         "its pictures come apart from their sound, and joining them needs ffmpeg (install-ffmpeg); -f ba "
         "downloads the sound alone"},
        {"picture first without ffmpeg", kApart, kThree, std::nullopt, false, "137+140", false, ""},
        {"sound first, sound joined", kJoined, sound_first, std::nullopt, false, "ba", false, ""},
        {"height taken even if sound", kApart, sound_first, height(720), false, "137", true, ""},
        {"no known height",
         kJoined,
         {choice("Sound", "ba", {}, "m4a")},
         height(720),
         true,
         "",
         false,
         "no video of a known height on that page to take 720p from"},
        {"nothing", {}, {}, std::nullopt, true, "", false, "no video this can download on that page"},
        {"compatible absent", kJoined, kThree, kCompatible, true, "", false,
         "no H.264 video with AAC sound on that page, the most compatible quality (nothing is converted)"},
        {"compatible without ffmpeg", kApart, kThree, kCompatible, false, "", false,
         "no H.264 video with AAC sound to give without ffmpeg: its pictures come apart from their sound, "
         "and "
         "joining them needs ffmpeg (install-ffmpeg)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pick = choose_video_quality(c.formats, c.choices, c.quality, c.ffmpeg);
        if (c.selector.empty()) {
            ASSERT_FALSE(pick);
            EXPECT_EQ(pick.error().why, c.why);
            EXPECT_EQ(pick.error().formats, c.formats);
            // Sound conversions are not listed among the choices a failure offers.
            for (const tools::Choice& listed : pick.error().choices) EXPECT_NE(listed.selector, "mp3:320");
            continue;
        }
        ASSERT_TRUE(pick) << pick.error().why;
        EXPECT_EQ(pick->selector, c.selector);
        EXPECT_EQ(pick->nearest, c.nearest);
    }
    auto compatible = choose_video_quality(kH264, {}, kCompatible, false);
    ASSERT_TRUE(compatible) << compatible.error().why;
    EXPECT_TRUE(compatible->compatible);
    EXPECT_FALSE(compatible->nearest);
    EXPECT_EQ(compatible->height, 360u);
}

// With two sound languages the list is the original one's: its sound track, and selectors that ask for
// that language first; with one language nothing is narrowed.
TEST(VideoChoices, TheOriginalSoundLanguageWhenThereAreSeveral) {
    auto sound = [](std::string id, std::optional<std::string> language) {
        tools::Format f = format(std::move(id), {}, false, true, "m4a", "", "mp4a.40.2");
        f.tbr = 128;
        f.size = 1000;
        f.language = std::move(language);
        return f;
    };
    struct Case {
        const char* name;
        std::optional<std::string> video_language;
        std::vector<tools::Format> formats;
        std::string best;   // the first choice's selector
        std::string sound;  // the sound-only choice's selector
    };
    const tools::Format picture = format("299", 1080, true, false, "mp4", "avc1.64002A");
    const std::vector<Case> cases = {
        {"original German",
         "de",
         {sound("a-de", "de"), sound("a-en", "en"), picture},
         "299+a-de/bv*[height=1080][vcodec^=avc1]+ba[language=de]/bv*[height=1080][vcodec^=avc1]+ba/"
         "bv*[height=1080]+ba[language=de]/bv*[height=1080]+ba/b[height=1080]",
         "a-de/ba[language=de]/ba"},
        {"original English",
         "en-US",
         {sound("a-de", "de"), sound("a-en", "en"), picture},
         "299+a-en/bv*[height=1080][vcodec^=avc1]+ba[language=en]/bv*[height=1080][vcodec^=avc1]+ba/"
         "bv*[height=1080]+ba[language=en]/bv*[height=1080]+ba/b[height=1080]",
         "a-en/ba[language=en]/ba"},
        {"one language",
         "de",
         {sound("a-de", "de"), picture},
         "299+a-de/bv*[height=1080][vcodec^=avc1]+ba/bv*[height=1080]+ba/b[height=1080]",
         "a-de/ba"},
    };
    for (const Case& c : cases) {
        tools::VideoInfo info;
        info.language = c.video_language;
        info.formats = c.formats;
        const std::vector<tools::Choice> choices = page_choices(info, true);
        ASSERT_FALSE(choices.empty()) << c.name;
        EXPECT_EQ(choices.front().selector, c.best) << c.name;
        const auto sound_only = std::ranges::find_if(
            choices, [](const tools::Choice& x) { return x.label.starts_with("Audio only original"); });
        ASSERT_NE(sound_only, choices.end()) << c.name;
        EXPECT_EQ(sound_only->selector, c.sound) << c.name;
        // What video-get hands yt-dlp without --format or --quality.
        const auto pick = choose_video_quality(info.formats, choices, std::nullopt, true);
        ASSERT_TRUE(pick) << c.name;
        EXPECT_EQ(pick->selector, c.best) << c.name;
    }
}

TEST(VideoQuality, ReportsThePickAsLineOrEvent) {
    struct Case {
        std::optional<QualityChoice> quality;
        std::string line;
        std::string event;
    };
    const std::vector<Case> cases = {
        {height(720), "720p isn't offered: downloading the nearest, 480p\n",
         R"({"asked":720,"event":"quality","format":"135+140","height":480,"label":"480p","nearest":true})"},
        {std::nullopt, "downloading 1080p\n",
         R"({"asked":null,"event":"quality","format":"137+140","height":1080,"label":"1080p","nearest":false})"},
        {kCompatible, "downloading Most compatible (H.264 + AAC) \u00b7 360p\n",
         R"({"asked":"compatible","event":"quality","format":"18/b[vcodec^=avc][acodec^=mp4a][height<=360]",)"
         R"("height":360,"label":"Most compatible (H.264 + AAC) )"
         "\u00b7"
         R"( 360p","nearest":false})"},
    };
    for (const Case& c : cases) {
        auto pick = choose_video_quality(c.quality == kCompatible ? kH264 : kApart, kThree, c.quality, false);
        ASSERT_TRUE(pick) << pick.error().why;
        std::ostringstream out, err, jout, jerr;
        std::istringstream in;
        CommandIo plain{out, err, in, std::nullopt}, json{jout, jerr, in, std::nullopt};
        report_quality(*pick, false, plain);
        report_quality(*pick, true, json);
        EXPECT_EQ(err.str(), c.line);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(jout.str(), c.event + "\n");
        EXPECT_EQ(jerr.str(), "");
    }
}

TEST(VideoSubtitles, RequestFromTheSubsOption) {
    struct Case {
        std::string subs;
        std::vector<std::string> langs;
    };
    const std::vector<Case> cases = {
        {"en, fr,,none", {"en", "fr"}},    {"NONE", {}}, {"none", {}}, {"All", {"all"}},
        {" pt-BR ,ALL", {"pt-BR", "all"}}, {"", {}},     {" , ", {}},
    };
    for (const Case& c : cases) {
        const tools::Subs subs = subtitle_request(c.subs, true, false);
        EXPECT_EQ(subs.langs, c.langs) << c.subs;
        EXPECT_TRUE(subs.automatic);
        EXPECT_FALSE(subs.embed);
    }
    EXPECT_TRUE(subtitle_request("en", false, true).embed);
}

TEST(VideoNames, FreeFileNameSkipsTakenStemsInAnyCase) {
    const engine::PathTables paths;
    struct Case {
        const char* name;
        std::vector<std::string> present;
        std::string free;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "Clip.mp4"},
        {"same name", {"Clip.mp4"}, "Clip (1).mp4"},
        {"part file in other case", {"clip.MP4.kzo.part"}, "Clip (1).mp4"},
        {"subtitle file", {"CLIP.en.vtt"}, "Clip (1).mp4"},
        {"a folder of the stem", {"clip/"}, "Clip (1).mp4"},
        {"two taken", {"Clip.webm", "clip (1).mp4"}, "Clip (2).mp4"},
        {"longer stem only", {"Clipper.mp4", "Clip1.mp4", "Clip (1)"}, "Clip.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir("free-name");
        for (const std::string& p : c.present) {
            if (p.ends_with('/'))
                fs::create_directory(dir.path() / p.substr(0, p.size() - 1));
            else
                ASSERT_TRUE(platform::write_text_file(dir.path() / p, "x"));
        }
        EXPECT_EQ(free_file_name(paths, dir.path(), "Clip.mp4"), dir.path() / c.free);
    }
    testing::TempDir dir("free-name");
    {
        // A name a running download holds is taken, and so is its stem for other endings.
        auto held = engine::claim_file_name(paths, dir.path() / "Clip.mkv");
        ASSERT_TRUE(held);
        EXPECT_EQ(free_file_name(paths, dir.path(), "Clip.mp4"), dir.path() / "Clip (1).mp4");
    }
    EXPECT_EQ(free_file_name(paths, dir.path(), "Clip.mp4"), dir.path() / "Clip.mp4");
    EXPECT_EQ(free_file_name(paths, dir.path() / "missing", "Clip.mp4"), dir.path() / "missing" / "Clip.mp4");
}

// What the program's list file says of the folder.
enum class Listed { NoFile, Here, Elsewhere, OtherEnding, ItsStream, ThroughLink, Damaged };

// A data folder's list file with one stopped video download saved as `dest`, fetching `parts`: as the
// window lists a download it paused, which holds no lock.
void list_video(const fs::path& data, const fs::path& dest, std::vector<fs::path> parts = {}) {
    model::Item item;
    item.id = 1;
    item.url = "https://v.test/watch";
    item.file_name = dest.filename().string();
    item.status = model::DownloadStatus::Stopped;
    item.dest = dest;
    item.video = model::VideoSpec{};
    item.video->parts = std::move(parts);
    auto written = testing::write_list_in(data, model::default_settings(), {&item}, 2);
    ASSERT_TRUE(written) << written.error();
}

// A data folder's list file, none for NoFile.
void write_listed(const fs::path& data, const fs::path& dir, Listed listed) {
    const fs::path elsewhere = data / "elsewhere" / "Clip.mp4";
    switch (listed) {
        case Listed::NoFile:
            return;
        case Listed::Here:
            return list_video(data, dir / "Clip.mp4");
        case Listed::Elsewhere:
            return list_video(data, elsewhere);
        case Listed::OtherEnding:
            return list_video(data, dir / "clip.webm");
        case Listed::ItsStream:
            return list_video(data, elsewhere, {dir / "Clip.f137.mp4"});
        case Listed::ThroughLink:
            fs::create_directory_symlink(dir, data / "link");
            return list_video(data, data / "link" / "Clip.mp4");
        case Listed::Damaged:
            ASSERT_TRUE(platform::write_text_file(data / "downloads.json", "{\"version\": 2, \"items\": [{"));
    }
}

TEST(VideoNames, AStoppedRunsNameIsTakenUpWhenNoOtherProcessHoldsIt) {
    const engine::PathTables paths;
    struct Case {
        const char* name;
        std::vector<std::string> present;
        bool held;  // another holder has the stem's lock
        std::string taken;
        Listed listed = Listed::NoFile;
    };
    const std::vector<Case> cases = {
        {"empty", {}, false, "Clip.mp4"},
        {"a stopped run's files",
         {"clip.MP4.kzo.part", "Clip.mp4.kzo.pieces/", "Clip.mp4.kzo.json"},
         false,
         "Clip.mp4"},
        {"a killed run's lock", {"Clip.mp4.kzo.pieces/", "Clip.kzo.lock"}, false, "Clip.mp4"},
        {"its streams' files",
         {"Clip.f137.mp4.kzo.pieces/", "Clip.f140.m4a.kzo.part", "Clip.f140.m4a.part"},
         false,
         "Clip.mp4"},
        {"a run going on", {"Clip.mp4.kzo.pieces/"}, true, "Clip (1).mp4"},
        {"a run just started", {}, true, "Clip (1).mp4"},
        {"the finished file", {"Clip.mp4"}, false, "Clip (1).mp4"},
        {"the finished file and a part", {"Clip.mp4", "Clip.mp4.kzo.part"}, false, "Clip (1).mp4"},
        {"another ending's part", {"Clip.mp3.kzo.part"}, false, "Clip (1).mp4"},
        {"a part of the stem alone", {"Clip.kzo.part"}, false, "Clip (1).mp4"},
        {"a subtitle beside", {"Clip.mp4.kzo.part", "Clip.en.vtt"}, false, "Clip (1).mp4"},
        {"the next one stopped", {"Clip.mp4", "Clip (1).mp4.kzo.part"}, false, "Clip (1).mp4"},
        // A paused download of the window's or the server's list holds no lock, yet its files are its own.
        {"a listed download's",
         {"Clip.mp4.kzo.part", "Clip.mp4.kzo.pieces/"},
         false,
         "Clip (1).mp4",
         Listed::Here},
        {"one listed in another folder",
         {"Clip.mp4.kzo.part", "Clip.mp4.kzo.pieces/"},
         false,
         "Clip.mp4",
         Listed::Elsewhere},
        {"one listed under another ending",
         {"Clip.mp4.kzo.pieces/"},
         false,
         "Clip (1).mp4",
         Listed::OtherEnding},
        {"a listed download's stream",
         {"Clip.f137.mp4.kzo.pieces/"},
         false,
         "Clip (1).mp4",
         Listed::ItsStream},
        {"one listed through a link", {"Clip.mp4.kzo.pieces/"}, false, "Clip (1).mp4", Listed::ThroughLink},
        {"a list that does not read", {"Clip.mp4.kzo.pieces/"}, false, "Clip (1).mp4", Listed::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir("video-name");
        testing::TempDir data("video-name-data");
        write_listed(data.path(), dir.path(), c.listed);
        const fs::path list = data.path() / "downloads.json";
        for (const std::string& p : c.present) {
            if (p.ends_with('/'))
                fs::create_directory(dir.path() / p.substr(0, p.size() - 1));
            else
                ASSERT_TRUE(platform::write_text_file(dir.path() / p, "x"));
        }
        // A lock of its own open file: held against this process too, as against another.
        std::optional<platform::FileLock> other;
        if (c.held) other.emplace(*platform::FileLock::try_lock(dir.path() / "Clip.kzo.lock"));
        const fs::path taken_path = dir.path() / c.taken;
        {
            const VideoName name = claim_video_name(paths, dir.path(), "Clip.mp4", list);
            EXPECT_EQ(name.path, taken_path);
            ASSERT_TRUE(name.lock);
            // Held: a second console run goes on to the next name.
            const VideoName second = claim_video_name(paths, dir.path(), "Clip.mp4", list);
            EXPECT_NE(second.path, name.path);
        }
        // Let go with the run: its lock file goes too.
        EXPECT_FALSE(fs::exists(dir.path() / (taken_path.stem().string() + ".kzo.lock")));
    }
}

TEST(VideoNoFormat, TextAndObject) {
    tools::Choice estimated = choice("720p", "22", 720);
    estimated.size = 12'939'428;
    estimated.approx = true;
    tools::Choice exact = choice("360p", "18", 360);
    exact.size = 1'048'576;
    struct Case {
        tools::NoFormat no_format;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"why", {estimated, exact}, kJoined},
         "why\nthe page offers (-f, or --quality with a height or compatible):\n  720p  ~12.34 MB    -f "
         "\"22\"\n"
         "  360p  1.00 MB    -f \"18\""},
        {{"why", {}, {}}, "why\nthe page lists no format"},
        {{"why", {}, kApart},
         "why\nthe page's formats (yt-dlp's IDs, for -f):\n  137 mp4 1080p, picture only\n  140 mp4, sound "
         "only"},
    };
    for (const Case& c : cases) {
        const CommandFailure failure = no_format_failure(c.no_format);
        EXPECT_EQ(failure.kind, CommandFailure::Kind::NoFormat);
        EXPECT_EQ(failure.message, c.text);
        std::ostringstream out, err;
        report_failure(failure, false, out, err);
        EXPECT_EQ(err.str(), "Error: " + c.text + "\n");
    }
    std::ostringstream out, err;
    report_failure(no_format_failure({"why", {exact}, kApart}), true, out, err);
    EXPECT_EQ(
        out.str(),
        R"({"choices":[{"approx":false,"codec":null,"format":"18","fps":null,"height":360,"label":"360p",)"
        R"("range":null,"size":1048576}],"error":"why","formats":[{"audio":false,"ext":"mp4","height":1080,)"
        R"("id":"137","video":true},{"audio":true,"ext":"mp4","height":null,"id":"140","video":false}]})"
        "\n");
    EXPECT_EQ(err.str(), "");
}

TEST(VideoOutcome, DebugForms) {
    EXPECT_EQ(video_outcome_text(tools::RunStopped{}), "Stopped");
    EXPECT_EQ(video_outcome_text(tools::RunRunning{}), "Running");
    EXPECT_EQ(video_outcome_text(tools::RunFailed{engine::RunError::Words{"a \"b\"\\\tc\r\n"}}),
              R"(Failed("a \"b\"\\\tc\r\n"))");
    EXPECT_EQ(video_outcome_text(tools::RunDone{"/d/x.mp4"}), R"(Done("/d/x.mp4"))");
}

using test::CliRun;

class VideoCommands : public test::ProgramCliTest {
  protected:
    VideoCommands() : ProgramCliTest("video") {}
    void SetUp() override {
        KZO_SKIP_WITHOUT_VIDEO_TOOLS();
        auto started = testing::NginxServer::start();
        ASSERT_TRUE(started) << started.error();
        server_.emplace(std::move(*started));
        auto made = testing::make_clip(server_->root(), {"clip.mp4"}, {.video_codec = "mpeg4"});
        ASSERT_TRUE(made) << made.error();
    }
    std::optional<testing::NginxServer> server_;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(VideoCommands, VideoGetSavesTheMp4ByteForByteThenUnderAFreeName) {
    testing::TempDir out("video-out");
    const std::string address = server_->url("/clip.mp4");
    const CliRun first = run({"video-get", address, "-o", out.path().string()});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    const auto clip = platform::read_file(server_->root() / "clip.mp4");
    ASSERT_TRUE(clip);
    EXPECT_EQ(first.out, "saved " + (out.path() / "clip.mp4").string() + "\n") << first.err;
    EXPECT_EQ(platform::read_file(out.path() / "clip.mp4").value_or(""), *clip);
    EXPECT_NE(first.err.find("downloading "), std::string::npos) << first.err;

    const CliRun second = run({"--json", "video-get", address, "-o", out.path().string()});
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(platform::read_file(out.path() / "clip (1).mp4").value_or(""), *clip);
    const std::vector<std::string> events = lines_of(second.out);
    ASSERT_GE(events.size(), 3u) << second.out;
    EXPECT_TRUE(events.front().starts_with(R"({"asked":null,"event":"quality",)")) << second.out;
    for (std::size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_TRUE(events[i].find(R"("event":"progress")") != std::string::npos ||
                    events[i].find(R"("event":"note")") != std::string::npos)
            << events[i];
    EXPECT_EQ(events.back(), R"({"event":"done","path":")" + (out.path() / "clip (1).mp4").string() +
                                 R"(","subtitle_problems":[],"subtitles":[]})");
}

// The count of a list is a plain number on the console: no isolating marks around it.
TEST_F(VideoCommands, VideoInfoOnAListTellsItsCount) {
    fs::copy_file(server_->root() / "clip.mp4", server_->root() / "other.mp4");
    ASSERT_TRUE(platform::write_text_file(server_->root() / "list.html",
                                          "<html><head><title>Two clips</title></head><body>"
                                          "<video src=\"clip.mp4\"></video><video src=\"other.mp4\"></video>"
                                          "</body></html>"));
    const CliRun plain = run({"video-info", server_->url("/list.html")});
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    EXPECT_EQ(plain.out, "Two clips: a list of videos, 2 videos; see playlist-info\n");
}

TEST_F(VideoCommands, VideoInfoListsTheChoicesAndFailuresReachTheUser) {
    const std::string address = server_->url("/clip.mp4");
    const CliRun plain = run({"video-info", address});
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    const std::vector<std::string> lines = lines_of(plain.out);
    ASSERT_GE(lines.size(), 2u) << plain.out;
    EXPECT_EQ(lines[0], "clip");
    EXPECT_TRUE(lines[1].starts_with("  ")) << plain.out;
    EXPECT_NE(lines[1].find("    -f \""), std::string::npos) << plain.out;
    // yt-dlp gives a direct file no size: the server's exact one is shown.
    const std::uintmax_t size = fs::file_size(server_->root() / "clip.mp4");
    char megabytes[32];
    std::snprintf(megabytes, sizeof megabytes, "  %.2f MB    -f", static_cast<double>(size) / 1048576.0);
    EXPECT_NE(lines[1].find(megabytes), std::string::npos) << plain.out;

    const CliRun json = run({"--json", "video-info", address});
    ASSERT_EQ(json.status, 0) << json.out << json.err;
    EXPECT_TRUE(json.out.starts_with(R"({"choices":[{"approx":false,)")) << json.out;
    EXPECT_NE(json.out.find("\"size\":" + std::to_string(size) + "}"), std::string::npos) << json.out;
    EXPECT_TRUE(
        json.out.ends_with(R"("declared":null,"needs_js_runtime":false,"subtitles":[],"title":"clip"})"
                           "\n"))
        << json.out;
    EXPECT_EQ(json.err, "");

    testing::TempDir out("video-out");
    const CliRun missing = run({"video-get", server_->url("/none.mp4"), "-o", out.path().string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Error: "), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("404"), std::string::npos) << missing.err;
    EXPECT_TRUE(fs::is_empty(out.path()));

    // A format the page lacks: yt-dlp's refusal becomes the no-format failure with the page's choices
    // (yt-dlp names the one format after the server's answer: the id is its).
    const CliRun absent = run({"video-get", address, "-f", "999", "-o", out.path().string()});
    EXPECT_EQ(absent.status, 1);
    EXPECT_NE(
        absent.err.find(std::string("Requested format is not available.\nthe page offers (-f, or --quality "
                                    "with a height or compatible):\n  MP4") +
                        megabytes),
        std::string::npos)
        << absent.err;
    EXPECT_EQ(absent.err.find("Use --list-formats"), std::string::npos) << absent.err;
    // With --format the quality is not chosen, so not told.
    EXPECT_EQ(absent.err.find("downloading "), std::string::npos) << absent.err;
    const CliRun absent_json = run({"--json", "video-get", address, "-f", "999", "-o", out.path().string()});
    EXPECT_EQ(absent_json.status, 1);
    const std::vector<std::string> events = lines_of(absent_json.out);
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(events.back().starts_with(R"({"choices":[{"approx":false,"codec":null,"format":")"))
        << absent_json.out;
    EXPECT_NE(events.back().find(R"("label":"MP4","range":null,"size":)" + std::to_string(size) +
                                 R"(}],"error":"yt-dlp failed: )"),
              std::string::npos)
        << absent_json.out;
    EXPECT_NE(
        events.back().find(R"(Requested format is not available.","formats":[{"audio":true,"ext":"mp4",)"
                           R"("height":null,"id":")"),
        std::string::npos)
        << absent_json.out;
    EXPECT_TRUE(events.back().ends_with(R"(","video":true}]})")) << absent_json.out;
    EXPECT_EQ(absent_json.out.find(R"("event":"quality")"), std::string::npos) << absent_json.out;
    // A direct file has no height to choose by.
    const CliRun tall = run({"video-get", address, "-q", "720p", "-o", out.path().string()});
    EXPECT_EQ(tall.status, 1);
    EXPECT_NE(tall.err.find("Error: no video of a known height on that page to take 720p from\n"),
              std::string::npos)
        << tall.err;
    EXPECT_TRUE(fs::is_empty(out.path()));

    const CliRun both = run({"video-get", address, "-f", "b", "-q", "720"});
    EXPECT_EQ(both.status, 2) << both.out << both.err;
}

// A stream in pieces served at 8 kB/s a connection under /slow/, at full speed under /hls/: a run stopped
// halfway leaves its pieces, and the next video-get of the page goes on with them under the same name.
class VideoResume : public test::ProgramCliTest {
  protected:
    VideoResume() : ProgramCliTest("video-resume") {}
    void SetUp() override {
        KZO_SKIP_WITHOUT_VIDEO_TOOLS();
        testing::NginxOptions options;
        options.extra_locations = "        location /slow/ { limit_rate 8k; }";
        auto started = testing::NginxServer::start(options);
        ASSERT_TRUE(started) << started.error();
        server_.emplace(std::move(*started));
        fs::create_directories(hls_folder());
        // The same files at either speed.
        fs::create_directory_symlink("hls", server_->root() / "slow");
        auto made = testing::make_clip(
            hls_folder(),
            {"-g", "10", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "master.m3u8"},
            {.seconds = kPieces});
        ASSERT_TRUE(made) << made.error();
        const CliRun full =
            run({"video-get", server_->url("/hls/master.m3u8"), "-o", reference_.path().string()});
        ASSERT_EQ(full.status, 0) << full.out << full.err;
        whole_ = platform::read_file(reference_.path() / "master.mp4").value_or("");
        ASSERT_FALSE(whole_.empty());
    }
    fs::path hls_folder() const { return server_->root() / "hls"; }

    // The console's video-get of the slow stream, left running.
    platform::Process start_slow(const fs::path& out) {
        platform::ProcessSpec spec;
        spec.program = (fs::path(KZO_BIN_DIR) / "kivodownloadmanager").string();
        spec.args = {"--cli", "video-get", server_->url("/slow/master.m3u8"), "-c", "2", "-o", out.string()};
        spec.environment = {
            {"KZO_DATA_DIR", data_.path().string()}, {"KZO_OFFSCREEN", "1"}, {"HOME", home_.path().string()}};
        auto started = platform::Process::start(spec);
        EXPECT_TRUE(started) << started.error().text;
        return std::move(*started);
    }

    // Pieces asked for at full speed: the stopped runs fetch theirs slowly, and nginx logs a request
    // only as it ends.
    std::size_t fast_piece_requests() const {
        const std::string access = server_->access_log();
        std::size_t n = 0;
        for (std::size_t at = access.find("GET /hls/master"); at != std::string::npos;
             at = access.find("GET /hls/master", at + 1))
            if (access.compare(access.find(' ', at + 4) - 3, 3, ".ts") == 0) ++n;
        return n;
    }

    static constexpr int kPieces = 10;
    std::optional<testing::NginxServer> server_;
    testing::TempDir reference_{"video-reference"};
    std::string whole_;
};

std::size_t pieces_on_disk(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().size() == 6 &&
            it->path().filename().string().find_first_not_of("0123456789") == std::string::npos)
            ++n;
    return n;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(VideoResume, TheNextVideoGetGoesOnWithAStoppedRunsPieces) {
    enum class Before { Terminated, Killed, OtherList, StillRunning, Listed };
    struct Case {
        const char* name;
        Before before;
        std::string saved;  // the name the second video-get saves under
        std::string note;   // what it tells
    };
    const std::vector<Case> cases = {
        {"stopped by SIGTERM", Before::Terminated, "master.mp4", "Resuming: "},
        {"killed", Before::Killed, "master.mp4", "Resuming: "},
        {"pieces of another list", Before::OtherList, "master.mp4",
         "pieces on disk were of another list (another quality, or the playlist changed): downloaded again"},
        {"the first still running", Before::StillRunning, "master (1).mp4", ""},
        {"stopped, and a download of the program's list", Before::Listed, "master (1).mp4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir out("video-resume-out");
        const fs::path pieces = out.path() / "master.mp4.kzo.pieces";
        std::optional<platform::Process> first;
        std::size_t kept = 0;
        if (c.before == Before::OtherList) {
            fs::create_directories(pieces);
            ASSERT_TRUE(platform::write_text_file(pieces / "list", "stream other\nelse0.ts\nelse1.ts"));
            ASSERT_TRUE(platform::write_text_file(pieces / "000000", "not this stream"));
            ASSERT_TRUE(platform::write_text_file(pieces / "000001", "nor this"));
        } else {
            first.emplace(start_slow(out.path()));
            for (int i = 0; i < 1200 && pieces_on_disk(pieces) < 2; ++i) std::this_thread::sleep_for(50ms);
            ASSERT_GE(pieces_on_disk(pieces), 2u);
            if (c.before == Before::Terminated || c.before == Before::Listed) first->terminate();
            if (c.before == Before::Killed) first->kill();
            if (c.before != Before::StillRunning) {
                ASSERT_TRUE(first->wait_for(60s));
                kept = pieces_on_disk(pieces);
                ASSERT_LT(kept, static_cast<std::size_t>(kPieces));
            }
        }
        if (c.before == Before::Listed) list_video(data_.path(), out.path() / "master.mp4");
        const std::size_t before = fast_piece_requests();
        const CliRun second = run({"video-get", server_->url("/hls/master.m3u8"), "-o", out.path().string()});
        ASSERT_EQ(second.status, 0) << second.out << second.err;
        EXPECT_EQ(second.out, "saved " + (out.path() / c.saved).string() + "\n") << second.err;
        EXPECT_TRUE(platform::read_file(out.path() / c.saved).value_or("") == whole_)
            << "not the whole video";
        EXPECT_NE(second.err.find(c.note), std::string::npos) << second.err;
        if (c.before == Before::StillRunning) {
            // The first run's files are its own: the second touched none of them.
            EXPECT_TRUE(fs::exists(pieces));
            EXPECT_TRUE(fs::exists(out.path() / "master.kzo.lock"));
            first->kill();
            continue;
        }
        if (c.before == Before::Listed) {
            // The listed download's pieces are left for it to go on with.
            EXPECT_EQ(pieces_on_disk(pieces), kept);
            fs::remove(data_.path() / "downloads.json");
            continue;
        }
        if (kept > 0) {
            EXPECT_NE(second.err.find("Resuming: " + std::to_string(kept) + " of 10 pieces on disk"),
                      std::string::npos)
                << second.err;
            EXPECT_EQ(fast_piece_requests() - before, kPieces - kept);
        }
        // Nothing of the stopped run stays beside the saved file.
        EXPECT_EQ(names_in(out.path()), std::vector<std::string>{"master.mp4"});
    }
}

}  // namespace
}  // namespace kzo::cli
