// Playlist listings: the range, the JSON lines and the entries they make (fuzzed with random lines), runs
// of a scripted stand-in yt-dlp (failures, the 20,001st entry, a stop, an overlong line) and Debian's
// yt-dlp listing an RSS feed of MP4s on nginx.

#include "tools/runs/playlist_listing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "testing/eventually.hpp"
#include "testing/file_text.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/finders.hpp"

namespace kzo::tools {
namespace {

using kzo::testing::read_file;
using kzo::testing::write_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PlaylistRange, FromAndTo) {
    EXPECT_EQ(playlist_range(0, std::nullopt), "1:");
    EXPECT_EQ(playlist_range(51, 30), "51:51");
    EXPECT_EQ(playlist_range(3, 10), "3:10");
    EXPECT_EQ(playlist_range(1, 1), "1:1");
}

TEST(RawEntry, ReadsObjectsAndArraysAndRefusesWhatDoesNotFit) {
    auto object = read_raw_entry(
        R"( {"id":"a","url":"u","webpage_url":"w","title":"t","duration":1.5,"playlist_index":2,)"
        R"("playlist_count":9,"playlist_title":"p","availability":"public","other":{"x":[1]}} )");
    ASSERT_TRUE(object);
    EXPECT_EQ(*object, (RawEntry{"a", "u", "w", "t", 1.5, 2, 9, "p", "public"}));
    auto array = read_raw_entry(R"(["a",null,"w",null,3,2,null,null,null])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->id, "a");
    EXPECT_FALSE(array->url);
    EXPECT_EQ(array->webpage_url, "w");
    EXPECT_EQ(array->duration, 3.0);
    EXPECT_EQ(array->playlist_index, 2u);
    EXPECT_FALSE(array->availability);
    EXPECT_TRUE(read_raw_entry(R"({"title":null})"));
    for (const char* bad : {R"({"title":5})", R"({"playlist_index":-1})", R"({"playlist_index":1.5})",
                            R"({"playlist_count":"3"})", R"({"duration":"3"})", R"({"id":"a","id":"b"})",
                            R"(["a"])", "not json", R"("text")", "", R"({"url":"x")"})
        EXPECT_FALSE(read_raw_entry(bad)) << bad;
}

TEST(PlaylistEntry, LinksTitlesPositionsAndAvailability) {
    std::uint64_t next = 5;
    auto entry = [&](std::string_view json) {
        auto raw = read_raw_entry(json);
        EXPECT_TRUE(raw) << json;
        return raw ? playlist_entry_of(*raw, next) : std::nullopt;
    };
    EXPECT_FALSE(entry(R"({"url":"/watch?v=1"})"));
    EXPECT_FALSE(entry(R"({"url":"ytsearch:cats"})"));
    EXPECT_FALSE(entry(R"({"url":"HTTP://h.example/x"})"));
    EXPECT_FALSE(entry(R"({"id":"only an id"})"));
    EXPECT_EQ(next, 5u);

    auto first = entry(R"({"url":"https://h.example/u","webpage_url":"https://h.example/w","title":" A "})");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->link, "https://h.example/w");
    EXPECT_EQ(first->title, "A");
    EXPECT_EQ(first->position, 5u);
    EXPECT_FALSE(first->duration);

    EXPECT_EQ(entry(R"({"id":"id1","url":"http://h.example/1","title":"   "})")->title, "id1");
    EXPECT_EQ(entry(R"({"url":"http://h.example/2","title":" \t"})")->title, "http://h.example/2");
    auto indexed = entry(R"({"url":"http://h.example/7","duration":0,"playlist_index":7})");
    EXPECT_EQ(indexed->position, 7u);
    EXPECT_EQ(indexed->duration, 0.0);
    auto after = entry(R"({"url":"http://h.example/8","duration":-1})");
    EXPECT_EQ(after->position, 8u);
    EXPECT_FALSE(after->duration);
    EXPECT_EQ(entry(R"({"url":"http://h.example/9"})")->position, 9u);
    auto negative_zero = entry(R"({"url":"http://h.example/z","duration":-0.0})");
    ASSERT_TRUE(negative_zero->duration);
    EXPECT_FALSE(std::signbit(*negative_zero->duration));

    EXPECT_TRUE(entry(R"({"url":"http://h.example/p","title":"[Private video]"})")->unavailable);
    EXPECT_TRUE(entry(R"({"url":"http://h.example/p","title":"[Deleted video]"})")->unavailable);
    EXPECT_TRUE(entry(R"({"url":"http://h.example/p","availability":"needs_auth"})")->unavailable);
    EXPECT_FALSE(entry(R"({"url":"http://h.example/p","availability":"public"})")->unavailable);

    std::uint64_t top = 0;
    auto last = playlist_entry_of(
        *read_raw_entry(R"({"url":"http://h/m","playlist_index":18446744073709551615})"), top);
    EXPECT_EQ(last->position, UINT64_MAX);
    EXPECT_EQ(top, UINT64_MAX);
}

// Whatever bytes a line holds, reading it neither crashes nor makes an entry without a web link or title.
TEST(PlaylistLineFuzz, RandomLinesAreReadSafely) {
    std::mt19937 random(11);
    const std::string pieces[] = {"{",
                                  "}",
                                  "[",
                                  "]",
                                  ",",
                                  ":",
                                  "\"url\"",
                                  "\"title\"",
                                  "\"playlist_index\"",
                                  "\"duration\"",
                                  "\"http://h/x\"",
                                  "null",
                                  "-1",
                                  "1e308",
                                  "0.5",
                                  "\"\\u0000\"",
                                  "\xff\xfe",
                                  "  ",
                                  "\"id\"",
                                  "18446744073709551615",
                                  "\"[Private video]\"",
                                  "true"};
    std::uint64_t next = 1;
    for (int i = 0; i < 30000; ++i) {
        std::string line;
        const std::size_t count = random() % 24;
        for (std::size_t k = 0; k < count; ++k) line += pieces[random() % std::size(pieces)];
        if (i % 7 == 0) line = R"({"url":"http://h/)" + line + "\"}";
        if (i % 5 == 0) {
            // A good line with a few bytes changed.
            line = R"({"id":"x","url":"https://h/v","title":" t ","duration":12.5,"playlist_index":3,)"
                   R"("playlist_count":9,"playlist_title":"p","availability":"public"})";
            for (int k = 0; k < 3; ++k) line[random() % line.size()] = static_cast<char>(random() % 256);
        }
        auto raw = read_raw_entry(line);
        if (!raw) continue;
        if (auto entry = playlist_entry_of(*raw, next)) {
            EXPECT_TRUE(entry->link.starts_with("http://") || entry->link.starts_with("https://"));
            EXPECT_FALSE(entry->title.empty());
            if (entry->duration) {
                EXPECT_GE(*entry->duration, 0);
            }
        }
    }
}

// The stand-in linked as "yt-dlp", its script beside it.
class FakeListing : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = dir_.path() / "bin" / "yt-dlp";
        fs::create_directories(program_.parent_path());
        fs::create_symlink(std::string(KZO_TEST_BIN_DIR) + "/kzo_fake_gallery_dl", program_);
    }

    void script(const std::string& body) {
        write_file(program_.string() + ".script", "version 2023.03.04\n" + body);
    }

    std::vector<std::string> listing_args() const {
        std::vector<std::string> last;
        std::istringstream in(read_file(program_.string() + ".calls"));
        std::string line;
        std::vector<std::string> run;
        while (std::getline(in, line)) {
            if (line == "run") run.clear();
            if (line.starts_with("arg\t")) run.push_back(line.substr(4));
            if (line == "end" && std::ranges::find(run, "--version") == run.end()) last = run;
        }
        return last;
    }

    ListingSnapshot until_finished(ListingHandle& handle, std::chrono::seconds limit = 30s) {
        EXPECT_TRUE(testing::eventually([&] { return playlist_listing_ended(handle); }, limit));
        return playlist_listing_snapshot(handle);
    }

    testing::TempDir dir_{"listing"};
    fs::path program_;
};

TEST_F(FakeListing, AFailureAfterThirtyEntriesKeepsThem) {
    script(
        "count 30 {\"url\":\"https://v.example/{i}\",\"title\":\"Clip {i}\",\"playlist_count\":40}\n"
        "err ERROR: [site] the rest is gone\nexit 1\n");
    auto handle = start_playlist_listing(program_, "https://v.example/list", {}, 51, 30, RunSettings{});
    ASSERT_TRUE(handle) << fmt_proc_error(handle.error());
    const ListingSnapshot end = until_finished(*handle);
    EXPECT_TRUE(end.finished);
    EXPECT_FALSE(end.capped);
    EXPECT_EQ(end.listed, 30u);
    EXPECT_EQ(end.total, 40u);
    ASSERT_TRUE(end.error);
    EXPECT_EQ(fmt_proc_error(*end.error), "yt-dlp failed: [site] the rest is gone");
    const auto entries = playlist_entries_from(*handle, 0);
    ASSERT_EQ(entries.size(), 30u);
    EXPECT_EQ(entries[0].position, 51u);
    EXPECT_EQ(entries[29].position, 80u);
    EXPECT_EQ(entries[29].title, "Clip 30");
    EXPECT_EQ(playlist_entries_from(*handle, 28).size(), 2u);
    EXPECT_TRUE(playlist_entries_from(*handle, 30).empty());
    const auto args = listing_args();
    const std::vector<std::string> start = {"--flat-playlist",  "--lazy-playlist", "-j",
                                            "--playlist-items", "51:51",           "--no-warnings"};
    ASSERT_GE(args.size(), start.size() + 2);
    EXPECT_TRUE(std::equal(start.begin(), start.end(), args.begin()));
    EXPECT_EQ(args[args.size() - 2], "--");
    EXPECT_EQ(args.back(), "https://v.example/list");
    EXPECT_EQ(std::ranges::find(args, "--js-runtimes"), args.end());
}

TEST_F(FakeListing, TheEntryPastTheLimitEndsTheListingWithoutAnError) {
    script(
        "count 20001 {\"url\":\"https://v.example/{i}\",\"playlist_title\":\"  \"}\n"
        "out {\"url\":\"https://v.example/x\",\"playlist_title\":\"Late title\"}\n"
        "sleep 30000\nexit 3\n");
    const auto began = std::chrono::steady_clock::now();
    auto handle =
        start_playlist_listing(program_, "https://v.example/list", {}, 1, std::nullopt, RunSettings{});
    ASSERT_TRUE(handle);
    const ListingSnapshot end = until_finished(*handle);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
    EXPECT_TRUE(end.capped);
    EXPECT_TRUE(end.finished);
    EXPECT_EQ(end.listed, kMaxListedEntries);
    EXPECT_FALSE(end.error);
    EXPECT_FALSE(end.title);
    EXPECT_EQ(playlist_entries_from(*handle, 0).back().position, 20000u);
}

TEST_F(FakeListing, AStopFinishesAtOnceWithoutAnError) {
    script("out {\"url\":\"https://v.example/1\"}\nsleep 30000\nexit 1\n");
    auto handle =
        start_playlist_listing(program_, "https://v.example/list", {}, 1, std::nullopt, RunSettings{});
    ASSERT_TRUE(handle);
    ASSERT_TRUE(testing::eventually([&] { return playlist_listing_snapshot(*handle).listed == 1; }));
    stop_playlist_listing(*handle);
    EXPECT_TRUE(playlist_listing_snapshot(*handle).finished);
    const ListingSnapshot end = until_finished(*handle, 10s);
    EXPECT_FALSE(end.error);
    EXPECT_EQ(end.listed, 1u);
}

TEST_F(FakeListing, OverlongAndBrokenLinesAreReadPast) {
    script(
        "long 300000\nout {\"url\":\"https://v.example/a\",\"title\":\"\\xff bad\"}\nout {nope\n"
        "out {\"url\":\"https://v.example/b\"}\nexit 0\n");
    auto handle =
        start_playlist_listing(program_, "https://v.example/list", {}, 4, std::nullopt, RunSettings{});
    ASSERT_TRUE(handle);
    const ListingSnapshot end = until_finished(*handle);
    EXPECT_FALSE(end.error);
    const auto entries = playlist_entries_from(*handle, 0);
    ASSERT_EQ(entries.size(), 2u);
    // Bytes that are not UTF-8 become replacement characters, as in every helper line.
    EXPECT_EQ(entries[0].title, "\xEF\xBF\xBD bad");
    EXPECT_EQ(entries[0].position, 4u);
    EXPECT_EQ(entries[1].link, "https://v.example/b");
    EXPECT_EQ(entries[1].position, 5u);
}

TEST_F(FakeListing, AnAddressWithALineBreakIsRefused) {
    script("exit 0\n");
    auto handle =
        start_playlist_listing(program_, "https://v.example/a\nb", {}, 1, std::nullopt, RunSettings{});
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error().kind, ProcErrorKind::BadArgument);
    auto missing = start_playlist_listing(dir_.path() / "nothing-here", "https://v.example/a", {}, 1,
                                          std::nullopt, RunSettings{});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ProcErrorKind::Start);
}

// Debian's yt-dlp reads an RSS feed of MP4s that nginx serves.
TEST(RealYtdlpListing, AnRssFeedOfVideos) {
    auto found = find_on_path("yt-dlp");
    if (!found || !testing::NginxServer::installed()) GTEST_SKIP() << "yt-dlp or nginx is not installed";
    auto server = testing::NginxServer::start();
    ASSERT_TRUE(server) << server.error();
    std::string items;
    const std::pair<std::string, std::string> clips[] = {
        {"a.mp4", "First clip"}, {"b.mp4", "  "}, {"c.mp4", "Third"}};
    for (const auto& [name, title] : clips) {
        const std::string url = server->url("/" + name);
        items += "<item><title>" + title + "</title><link>" + url + "</link><enclosure url=\"" + url +
                 "\" type=\"video/mp4\" length=\"10\"/><guid>" + name + "</guid></item>\n";
        write_file(server->root() / name, "not really a video");
    }
    write_file(
        server->root() / "feed.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Test feed</title>"
        "<link>" +
            server->base_url() + "/</link><description>d</description>\n" + items + "</channel></rss>\n");
    auto handle =
        start_playlist_listing(found->exe, server->url("/feed.xml"), {}, 2, std::nullopt, RunSettings{});
    ASSERT_TRUE(handle) << fmt_proc_error(handle.error());
    ASSERT_TRUE(testing::eventually([&] { return playlist_listing_ended(*handle); }, 60s));
    const ListingSnapshot end = playlist_listing_snapshot(*handle);
    EXPECT_FALSE(end.error) << fmt_proc_error(*end.error);
    EXPECT_EQ(end.total, 3u);
    EXPECT_EQ(end.title, "Test feed");
    const auto entries = playlist_entries_from(*handle, 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].position, 2u);
    EXPECT_TRUE(entries[0].link.starts_with(server->url("/b.mp4"))) << entries[0].link;
    EXPECT_EQ(entries[0].title, entries[0].link);
    EXPECT_EQ(entries[1].title, "Third");
    EXPECT_EQ(entries[1].position, 3u);
}

}  // namespace
}  // namespace kzo::tools
