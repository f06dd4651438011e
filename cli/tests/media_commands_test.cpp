// The playlist and gallery commands as a user runs them: the program's command line against Debian's
// yt-dlp reading an RSS feed on nginx, and a scripted stand-in for gallery-dl; and the small rules the
// commands print by.
#include "cli/media_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/tests/run_support.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/in_language.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"
#include "testing/video_clips.hpp"
#include "tools/helpers/finders.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(MediaCommandRules, RangesLinesAndFolderNames) {
    // The range's last number is the first plus the count less one, so 3 and 2 give 4; without a
    // count the end stays open. The last two checks hold the edges of the unsigned type: plain
    // wrapping arithmetic would turn UINT64_MAX - 1 with 5 into 2, and 0 with 0 into UINT64_MAX.
    EXPECT_EQ(item_range(3, 2), 4u);
    EXPECT_EQ(item_range(3, std::nullopt), std::nullopt);
    EXPECT_EQ(item_range(UINT64_MAX - 1, 5), UINT64_MAX - 1);
    EXPECT_EQ(item_range(0, 0), 0u);

    struct Case {
        tools::PlaylistEntry entry;
        const char* line;
    };
    // The number is right-aligned to six places and the length to eight after two spaces, so
    // titles line up up to 123456. The length drops its fraction and shows hours when there are
    // some: 3725.4 is 3600 + 2 * 60 + 5, so 1:02:05, while 65 is 1:05.
    const Case cases[] = {
        {{3725.4, "https://v.test/a", "Long one", 7, false}, "     7   1:02:05  Long one  https://v.test/a"},
        {{65, "https://v.test/b", "Short", 12, true},
         "    12      1:05  Short  https://v.test/b  (unavailable)"},
        {{std::nullopt, "https://v.test/c", "No length", 123456, false},
         "123456     --:--  No length  https://v.test/c"},
    };
    for (const Case& c : cases) EXPECT_EQ(playlist_entry_line(c.entry), c.line);
    // The entry numbered 12 is marked unavailable and drops out, which leaves two of the three.
    EXPECT_EQ(keep_available_entries({cases[0].entry, cases[1].entry, cases[2].entry}).size(), 2u);

    struct Folder {
        const char* address;
        const char* name;
    };
    const Folder folders[] = {
        {"https://www.www.pics.example/category/Sunset:_at_sea/", "pics.example - Sunset_ at sea"},
        {"https://pics.example/", "pics.example"},
        {"https://pics.example/a/Caf%C3%A9_%FF", "pics.example - Café \xEF\xBF\xBD"},
    };
    for (const Folder& f : folders) {
        auto url = net::Url::parse(f.address);
        ASSERT_TRUE(url) << f.address;
        EXPECT_EQ(gallery_folder_name(*url), f.name) << f.address;
    }
    EXPECT_EQ(gallery_dl_too_old_text("1.19.0", "/opt/gdl"),
              "your gallery-dl 1.19.0 (/opt/gdl) is too old: KZO needs 1.20.0 or newer");
    // 1.20.0 is the oldest version accepted, so the boundary itself yields no text.
    EXPECT_FALSE(gallery_dl_too_old_text("1.20.0", "/opt/gdl"));
}

// playlist-get's downloads, each video through the given run: names kept free, failures counted.
TEST(PlaylistGet, EachAvailableVideoOnceIntoTheListsFolder) {
    testing::TempDir out("playlist-out");
    // Two videos share a title to force a name clash, and the second entry is unavailable, so
    // three runs are expected from four entries.
    std::vector<tools::PlaylistEntry> listed = {
        {std::nullopt, "https://v.test/1", "Same", 1, false},
        {std::nullopt, "https://v.test/2", "Gone", 2, true},
        {std::nullopt, "https://v.test/3", "Same", 3, false},
        {std::nullopt, "https://v.test/4", "Bad: one", 4, false},
    };
    PlaylistGet command;
    command.output = out.path();
    command.format = "mp3:192";
    std::vector<PlaylistVideo> asked;
    // Stands in for yt-dlp and records each request. The result has two levels: a ProcError means
    // the program could not be run at all, while a run that ended badly is still a VideoProgress,
    // with RunFailed as its outcome. The command treats the two differently, as the later part of
    // this test shows.
    const PlaylistVideoRunner runner =
        [&](const PlaylistVideo& video) -> std::expected<tools::VideoProgress, tools::ProcError> {
        asked.push_back(video);
        tools::VideoProgress end;
        if (video.address.ends_with("/4")) {
            end.outcome = tools::RunFailed{engine::RunError::Words{"yt-dlp failed: \"gone\""}};
        } else {
            const fs::path file = video.folder / (video.stem + ".mp3");
            std::ofstream(file) << "x";  // the next free name is searched against it
            end.outcome = tools::RunDone{file};
        }
        return end;
    };
    std::ostringstream o, e;
    std::istringstream in;
    CommandIo io{o, e, in, std::nullopt};
    // The false asks for text lines; the calls further down pass true for JSON lines.
    auto outcome =
        download_playlist_videos(listed, std::string("My: list"), command, {"/y/yt-dlp", std::nullopt},
                                 CommandSettings{}, false, io, runner);
    ASSERT_FALSE(outcome);
    // One failed video makes the whole command fail although two were saved. The total is 3, the
    // available videos, not the 4 listed. The escapes around it are Unicode direction isolates,
    // which belong to the message and must be matched too.
    EXPECT_EQ(outcome.error().message, "1 of \u20663\u2069 videos failed");
    const fs::path folder = out.path() / "My_ list";
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].stem, "Same");
    // Same.mp3 exists by the time the third entry is named, so the free name is "Same (1)". This
    // works because names are picked one video at a time, after the run before has left its file.
    EXPECT_EQ(asked[1].stem, "Same (1)");
    EXPECT_EQ(asked[2].stem, "Bad_ one");
    EXPECT_EQ(asked[0].folder, folder);
    EXPECT_EQ(asked[0].selector, "mp3:192");
    // Progress counts the videos tried, so the entry listed as number 3 is shown as [2/3]. The
    // failure line keeps the title as the feed gave it, "Bad: one", though the file's stem had its
    // colon replaced.
    EXPECT_EQ(o.str(), "[1/3] saved " + (folder / "Same.mp3").string() + "\n[2/3] saved " +
                           (folder / "Same (1).mp3").string() +
                           "\n[3/3] failed: Bad: one (Failed(\"yt-dlp failed: \\\"gone\\\"\"))\n");

    // A run that cannot start ends the command at once; the JSON lines carry the list's numbers.
    std::ostringstream jo;
    CommandIo json_io{jo, e, in, std::nullopt};
    // The first run ends as stopped, which is reported as that video's failure and lets the list
    // go on. The second cannot start, so its error becomes the command's own and the third video
    // is not tried.
    int runs = 0;
    auto stopped = download_playlist_videos(
        listed, std::nullopt, command, {"/y/yt-dlp", std::nullopt}, CommandSettings{}, true, json_io,
        [&](const PlaylistVideo&) -> std::expected<tools::VideoProgress, tools::ProcError> {
            if (++runs == 2)
                return std::unexpected(
                    tools::ProcError{tools::ProcErrorKind::Start, "yt-dlp", "no such file"});
            tools::VideoProgress end;
            end.outcome = tools::RunStopped{};
            return end;
        });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message, "could not start yt-dlp: no such file");
    // Just the first video has a line: the error that ended the command is returned, not printed
    // here.
    EXPECT_EQ(jo.str(), "{\"error\":\"Stopped\",\"event\":\"failed\",\"index\":1}\n");
    // A list without a title gets the folder name "playlist", and the folder is there even though
    // no video was saved.
    EXPECT_TRUE(fs::is_directory(out.path() / "playlist"));

    // The console words the run's failure in its language.
    const auto german = kzo::testing::worded_in("de", [&] {
        std::ostringstream quiet;
        CommandIo german_io{quiet, e, in, std::nullopt};
        return download_playlist_videos(
            listed, std::nullopt, command, {"/y/yt-dlp", std::nullopt}, CommandSettings{}, true, german_io,
            [](const PlaylistVideo&) -> std::expected<tools::VideoProgress, tools::ProcError> {
                return std::unexpected(
                    tools::ProcError{tools::ProcErrorKind::Start, "yt-dlp", "no such file"});
            });
    });
    ASSERT_FALSE(german);
    EXPECT_EQ(german.error().message, "yt-dlp konnte nicht gestartet werden: no such file");
}

// A video of the list that a stopped playlist-get left unfinished goes on under its own name.
TEST(PlaylistGet, AStoppedVideosNameIsTakenUp) {
    testing::TempDir out("playlist-out");
    const fs::path folder = out.path() / "list";
    // The pieces folder and the part file beside it mark Clip.mp4 as begun but unfinished.
    // Done.mp4 has neither, so it is a finished file whose name is taken.
    fs::create_directories(folder / "Clip.mp4.kzo.pieces");
    std::ofstream(folder / "Clip.mp4.kzo.part") << "x";
    std::ofstream(folder / "Done.mp4") << "x";
    const std::vector<tools::PlaylistEntry> listed = {{std::nullopt, "https://v.test/1", "Clip", 1, false},
                                                      {std::nullopt, "https://v.test/2", "Done", 2, false}};
    PlaylistGet command;
    command.output = out.path();
    std::vector<std::string> stems;
    const PlaylistVideoRunner runner =
        [&](const PlaylistVideo& video) -> std::expected<tools::VideoProgress, tools::ProcError> {
        stems.push_back(video.stem);
        // Both a name taken up again and a newly chosen one must reach the runner with a lock set.
        EXPECT_TRUE(video.lock);
        tools::VideoProgress end;
        end.outcome = tools::RunDone{video.folder / (video.stem + ".mp4")};
        return end;
    };
    std::ostringstream o, e;
    std::istringstream in;
    CommandIo io{o, e, in, std::nullopt};
    ASSERT_TRUE(download_playlist_videos(listed, std::string("list"), command, {"/y/yt-dlp", std::nullopt},
                                         CommandSettings{}, false, io, runner));
    // Clip keeps its name so that its download can go on, while Done has to step aside to "Done
    // (1)" and leave the finished file alone.
    EXPECT_EQ(stems, (std::vector<std::string>{"Clip", "Done (1)"}));
}

using test::CliRun;

class MediaCommands : public test::ProgramCliTest {
  protected:
    MediaCommands() : ProgramCliTest("media") {}
};

TEST_F(MediaCommands, PlaylistInfoListsAnRssFeedThroughYtdlp) {
    KZO_SKIP_WITHOUT_VIDEO_TOOLS(false);
    auto server = testing::NginxServer::start();
    ASSERT_TRUE(server) << server.error();
    std::string items;
    // Naming std::pair once is enough: it fixes the element type, with both strings decayed to
    // pointers, and the other braces convert to it.
    for (const auto& [name, title] :
         {std::pair{"a.mp4", "First clip"}, {"b.mp4", "Second"}, {"c.mp4", "Third"}}) {
        const std::string url = server->url(std::string("/") + name);
        items += std::string("<item><title>") + title + "</title><link>" + url + "</link><enclosure url=\"" +
                 url + "\" type=\"video/mp4\" length=\"10\"/><guid>" + name + "</guid></item>\n";
        ASSERT_TRUE(platform::write_text_file(server->root() / name, "not really a video"));
    }
    ASSERT_TRUE(platform::write_text_file(server->root() / "feed.xml",
                                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss "
                                          "version=\"2.0\"><channel><title>Test feed</title><link>" +
                                              server->base_url() + "/</link><description>d</description>\n" +
                                              items + "</channel></rss>\n"));

    // The entries go to standard output and the summary to standard error, so the list can be
    // piped on by itself. The feed gives no lengths, hence the --:-- column.
    const CliRun plain = run({"playlist-info", server->url("/feed.xml")});
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    EXPECT_NE(plain.out.find("     1     --:--  First clip  " + server->url("/a.mp4")), std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("     3     --:--  Third  " + server->url("/c.mp4")), std::string::npos)
        << plain.out;
    EXPECT_NE(plain.err.find("Test feed: 3 listed of 3\n"), std::string::npos) << plain.err;

    // Starting at 2 with a count of 1 ends the range at 2 + 1 - 1 = 2. The entry keeps its number
    // in the feed, and the total still says 3 while one is listed.
    const CliRun json =
        run({"--json", "playlist-info", server->url("/feed.xml"), "--from", "2", "--count", "1"});
    ASSERT_EQ(json.status, 0) << json.out << json.err;
    // yt-dlp may carry data of its own after the link ("#__youtubedl_smuggle=..."): the link is its.
    const std::string first = json.out.substr(0, json.out.find('\n') + 1);
    EXPECT_TRUE(first.starts_with(
        R"({"duration":null,"index":2,"title":"Second","unavailable":false,"url":")" + server->url("/b.mp4")))
        << json.out;
    // With --json the summary is the last line of standard output rather than text on standard
    // error.
    EXPECT_EQ(json.out.substr(first.size()), R"({"capped":false,"listed":1,"title":"Test feed","total":3})"
                                             "\n");

    const CliRun missing = run({"playlist-info", server->url("/none.xml")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("404"), std::string::npos) << missing.err;
}

// playlist-get runs each listed video through yt-dlp to its end: the three clips of a feed are saved, byte
// for byte, into the feed's folder below the output folder, and the command says so per video.
TEST_F(MediaCommands, PlaylistGetSavesEachVideoOfAnRssFeed) {
    KZO_SKIP_WITHOUT_VIDEO_TOOLS();
    auto server = testing::NginxServer::start();
    ASSERT_TRUE(server) << server.error();
    auto made = testing::make_clip(server->root(), {"a.mp4"},
                                   {.seconds = 1, .size = "64x48", .video_codec = "mpeg4", .sound = false});
    ASSERT_TRUE(made) << made.error();
    // Three copies of one clip let a single read of a.mp4 serve for comparing all the saved files.
    ASSERT_TRUE(fs::copy_file(server->root() / "a.mp4", server->root() / "b.mp4"));
    ASSERT_TRUE(fs::copy_file(server->root() / "a.mp4", server->root() / "c.mp4"));
    std::string items;
    for (const auto& [name, title] :
         {std::pair{"a.mp4", "First clip"}, {"b.mp4", "Second"}, {"c.mp4", "Third"}}) {
        const std::string url = server->url(std::string("/") + name);
        items += std::string("<item><title>") + title + "</title><link>" + url + "</link><enclosure url=\"" +
                 url + "\" type=\"video/mp4\"/><guid>" + name + "</guid></item>\n";
    }
    ASSERT_TRUE(platform::write_text_file(
        server->root() / "feed.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
        "<title>Test feed</title><link>" +
            server->base_url() + "/</link><description>d</description>\n" + items + "</channel></rss>\n"));
    testing::TempDir out("media-out");
    const CliRun got = run({"playlist-get", server->url("/feed.xml"), "-o", out.path().string()});
    ASSERT_EQ(got.status, 0) << got.out << got.err;
    const auto clip = platform::read_file(server->root() / "a.mp4");
    ASSERT_TRUE(clip);
    std::size_t saved = 0;
    // The walk counts each regular file below the output folder, so a leftover part file would
    // break the count of three as well as the comparison.
    for (const auto& entry : fs::recursive_directory_iterator(out.path())) {
        if (!entry.is_regular_file()) continue;
        ++saved;
        EXPECT_EQ(platform::read_file(entry.path()).value_or(""), *clip) << entry.path();
    }
    EXPECT_EQ(saved, 3u) << got.out << got.err;
    for (const char* step : {"[1/3] saved ", "[2/3] saved ", "[3/3] saved "})
        EXPECT_NE(got.out.find(step), std::string::npos) << got.out << got.err;
}

// playlist-get fetches each video's file itself, over the connections asked (-c): a second connection asks
// for a range, which yt-dlp alone never does for a whole file.
TEST_F(MediaCommands, PlaylistGetFetchesEachVideoOverTheConnectionsAsked) {
    KZO_SKIP_WITHOUT_VIDEO_TOOLS();
    testing::NginxOptions slow;
    slow.rate_limit = 40000;  // bytes per second and connection: a second connection comes in time
    auto server = testing::NginxServer::start(slow);
    ASSERT_TRUE(server) << server.error();
    auto made =
        testing::make_clip(server->root(), {"-q:v", "2", "a.mp4"},
                           {.seconds = 2, .size = "1280x720", .video_codec = "mpeg4", .sound = false});
    ASSERT_TRUE(made) << made.error();
    // At 40000 bytes per second, more than 80000 bytes keep one connection busy for over two
    // seconds. A smaller clip could be finished before another connection joins, and the check for
    // a range would then fail for no fault of the command.
    ASSERT_GT(fs::file_size(server->root() / "a.mp4"), 80000u);
    const std::string url = server->url("/a.mp4");
    ASSERT_TRUE(platform::write_text_file(
        server->root() / "feed.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Big</title><link>" +
            server->base_url() + "/</link><description>d</description>\n<item><title>Clip</title><link>" +
            url + "</link><enclosure url=\"" + url +
            "\" type=\"video/mp4\"/><guid>a</guid></item>\n</channel></rss>\n"));
    testing::TempDir out("media-out");
    const CliRun got = run({"playlist-get", server->url("/feed.xml"), "-o", out.path().string(), "-c", "4"});
    ASSERT_EQ(got.status, 0) << got.out << got.err;
    // The two fallbacks differ on purpose: if neither file could be read, equal ones would let the
    // comparison pass.
    EXPECT_EQ(platform::read_file(out.path() / "Big" / "Clip.mp4").value_or(""),
              platform::read_file(server->root() / "a.mp4").value_or("-"));
    const std::string access = server->access_log();
    // 206 is the HTTP status for partial content; a request for the whole file would be logged
    // with 200.
    EXPECT_NE(access.find("\"GET /a.mp4 HTTP/1.1\" 206 "), std::string::npos) << access;
}

TEST_F(MediaCommands, GalleryGetSavesIntoAFolderNamedAfterTheGallery) {
    const fs::path program = home_.path() / "bin" / "gallery-dl";
    fs::create_directories(program.parent_path());
    fs::create_symlink(std::string(KZO_TEST_BIN_DIR) + "/kzo_fake_gallery_dl", program);
    // The script lies beside the link, under the link's name. It answers the two kinds of run
    // apart: the info run succeeds silently, and the download run writes a four-byte a.jpg, prints
    // its path and adds a warning.
    ASSERT_TRUE(
        platform::write_text_file(program.string() + ".script",
                                  "[info]\nexit 0\n[download]\n"
                                  "file a.jpg aaaa\nout {dest}/a.jpg\nerr WARNING: slow site\nexit 0\n"));
    tools::Programs programs;
    programs.gallery_dl = tools::InstalledText{"1.25.3", program.string()};
    ASSERT_TRUE(tools::write_programs(data_.path() / "tools", programs));
    const fs::path out = home_.path() / "out";

    const CliRun plain = run({"gallery-get", "https://www.pics.example/c/Red_boats", "-o", out.string()});
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    const fs::path folder = out / "pics.example - Red boats";
    EXPECT_EQ(plain.out, "saved into " + folder.string() + "\n");
    EXPECT_EQ(platform::read_file(folder / "a.jpg").value_or(""), "aaaa");
    // The leading line break checks that the summary starts a line of its own after earlier output
    // on standard error.
    EXPECT_NE(plain.err.find("\ngallery-dl saved 1 file (0 already there)\n"), std::string::npos)
        << plain.err;

    // The same gallery goes into the same folder again; the 4 bytes reported are the length of
    // "aaaa".
    const CliRun json = run({"--json", "gallery-get", "https://www.pics.example/c/Red_boats", "-o",
                             out.string(), "--limit", "5"});
    ASSERT_EQ(json.status, 0) << json.out << json.err;
    EXPECT_EQ(json.out, "{\"bytes\":4,\"folder\":\"" + folder.string() + "\"}\n");

    // The new script has no download section: the info run already refuses the address with exit
    // code 64, and the command must stop there with its own wording and status 1, not the tool's.
    ASSERT_TRUE(platform::write_text_file(program.string() + ".script",
                                          "[info]\nerr ERROR: Unsupported URL 'x'\nexit 64\n"));
    const CliRun refused = run({"gallery-get", "https://pics.example/x", "-o", out.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("gallery-dl can't read this address"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace kzo::cli
