// RSS rules in the headless server as a user meets them: rss.json names a feed served on loopback and a
// rule; the server reads the feed at start, takes the new article the rule matches, fetches its .torrent,
// adds it to the list and downloads it from a lab seed. A feed read for the first time only records its
// articles, a second article of the same torrent is already in the list, and a torrent that cannot be
// fetched is "not added".
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/torrents/tests/lab_names.hpp"
#include "ipc/answers.hpp"
#include "model/list_file.hpp"
#include "model/rss_store.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/lab_server_fixture.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/tests/seeded_swarm.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_maker.hpp"
#include "torrent/trackers.hpp"

namespace kzo::app {
namespace {

using namespace lab_names;

KZO_IN_FRESH_NETWORK_NAMESPACE();

constexpr std::string_view kFsi = "\u2068";
constexpr std::string_view kPdi = "\u2069";

std::string iso(std::string_view text) {
    return std::string(kFsi) + std::string(text) + std::string(kPdi);
}

std::string item(const std::string& guid, const std::string& title, const std::string& enclosure) {
    return "<item><guid>" + guid + "</guid><title>" + title + "</title><enclosure url=\"" + enclosure +
           "\" type=\"application/x-bittorrent\"/></item>";
}

class HeadlessRss : public kzo::testing::LabServerFixture, protected torrent::testing::SeededSwarm {
  protected:
    HeadlessRss() : LabServerFixture("rss", Lab::Swarms) {}

    void SetUp() override {
        KZO_SKIP_WITHOUT_SWARM();
        LabServerFixture::SetUp();
        const fs::path share = home.path() / "seed" / "share";
        fs::create_directories(share / "extras");
        payload = kzo::testing::random_bytes(700000, 3);
        ASSERT_TRUE(platform::write_text_file(share / "episode.mkv", payload));
        ASSERT_TRUE(platform::write_text_file(share / "extras" / "notes.txt", "notes"));
        auto opened = torrent::testing::open_swarm(*this, share, home.path() / "share.torrent",
                                                   home.path() / "tracker");
        ASSERT_TRUE(opened) << opened.error();
        auto served = kzo::testing::HttpTestServer::start();
        ASSERT_TRUE(served) << served.error();
        web = std::move(*served);
    }

    std::optional<ipc::ListAnswer> list() { return status(); }
    std::optional<model::RssStore> saved_rss() {
        auto text = platform::read_file(data / "rss.json");
        if (!text) return std::nullopt;
        auto store = model::read_rss_store(*text);
        return store ? std::optional(std::move(*store)) : std::nullopt;
    }

    // Served on loopback: the feed read well before ("old" is seen), whose two new articles name the one
    // torrent and a third a .torrent that is gone, and a feed never read before. The rule takes "share".
    void serve_feeds_and_write_rules() {
        kzo::testing::TestReply torrent_reply;
        torrent_reply.body = torrent_bytes;
        torrent_reply.headers = {{"Content-Type", "application/x-bittorrent"}};
        web->route("/share.torrent", torrent_reply);
        const std::string magnet = torrent::magnet_link_of_torrent(torrent_bytes).value_or("");
        kzo::testing::TestReply shows;
        shows.body = "<rss version=\"2.0\"><channel><title>Lab shows</title>" +
                     item("old", "Share S01E01", web->url("/share.torrent")) +
                     item("new", "Share S01E02", web->url("/share.torrent")) +
                     item("again", "Share S01E03", magnet) +
                     item("gone", "Share S01E04", web->url("/gone.torrent")) +
                     item("news", "Weather", web->url("/share.torrent")) + "</channel></rss>";
        web->route("/shows.xml", shows);
        kzo::testing::TestReply first;
        first.body =
            "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>First time</title><entry><id>f1</id>"
            "<title>Share S09E09</title><link type=\"application/x-bittorrent\" href=\"" +
            web->url("/share.torrent") + "\"/></entry></feed>";
        web->route("/first.xml", first);

        model::RssStore store = model::default_rss_store();
        model::Feed feed;
        feed.id = 1;
        feed.url = web->url("/shows.xml");
        feed.good = true;
        feed.seen = {"old"};
        store.feeds.push_back(feed);
        feed = {};
        feed.id = 2;
        feed.url = web->url("/first.xml");
        store.feeds.push_back(feed);
        model::RssRule rule;
        rule.id = 3;
        rule.name = "Lab rule";
        rule.enabled = true;
        rule.must = "share";
        rule.folder = downloads.string();
        store.rules.push_back(rule);
        store.next_id = 4;
        fs::create_directories(data);
        ASSERT_TRUE(platform::write_text_file(data / "rss.json", model::write_rss_store(store).value()));
    }

    std::unique_ptr<kzo::testing::HttpTestServer> web;
    std::string payload;
};

TEST_F(HeadlessRss, ARuleAddsTheNewArticleItMatchesAndTheServerDownloadsIt) {
    ASSERT_NO_FATAL_FAILURE(serve_feeds_and_write_rules());
    ASSERT_NO_FATAL_FAILURE(start_with_api());

    // The one torrent is listed once and downloaded from the seed, byte for byte.
    std::optional<ipc::DownloadInfo> row;
    ASSERT_TRUE(eventually(
        [&] {
            auto answer = list();
            if (!answer || answer->downloads.size() != 1) return false;
            row = answer->downloads[0];
            return row->status == "Complete";
        },
        90s))
        << server->log() << log_text();
    EXPECT_NE(row->url.find(hash), std::string::npos) << row->url;
    EXPECT_EQ(platform::read_file(downloads / "share" / "episode.mkv").value_or(""), payload);
    EXPECT_EQ(platform::read_file(downloads / "share" / "extras" / "notes.txt").value_or(""), "notes");

    std::optional<model::RssStore> saved;
    ASSERT_TRUE(eventually(
        [&] {
            saved = saved_rss();
            return saved && saved->log.size() == 3 && saved->feeds.size() == 2 && saved->feeds[1].good;
        },
        30s))
        << platform::read_file(data / "rss.json").value_or("") << log_text();
    std::vector<std::string> lines;
    for (const auto& [time, text] : saved->log) lines.push_back(text);
    std::ranges::sort(lines);
    ASSERT_EQ(lines.size(), 3u);
    // Which of the two articles of the torrent came back first decides which one added it.
    const std::string by = ": added by " + iso("Lab rule");
    const std::string there = ": already in the list";
    const std::vector<std::string> first_two(lines.begin(), lines.begin() + 2);
    EXPECT_TRUE(
        first_two == (std::vector<std::string>{iso("Share S01E02") + by, iso("Share S01E03") + there}) ||
        first_two == (std::vector<std::string>{iso("Share S01E02") + there, iso("Share S01E03") + by}))
        << lines[0] << "\n"
        << lines[1];
    EXPECT_TRUE(lines[2].starts_with(iso("Share S01E04") + ": not added: ")) << lines[2];
    EXPECT_NE(lines[2].find("404"), std::string::npos) << lines[2];
    // The first reading of the other feed recorded its article and added nothing.
    EXPECT_EQ(saved->feeds[1].title, "First time");
    ASSERT_EQ(saved->feeds[1].articles.size(), 1u);
    EXPECT_EQ(saved->feeds[1].seen, (std::vector<std::string>{"f1"}));
    EXPECT_EQ(saved->feeds[0].seen.size(), 5u);
    EXPECT_EQ(saved->rules[0].done, (std::vector<std::string>{"S1E2", "S1E3", "S1E4"}));
    // The download's own log says what was added and names the rule and the feed.
    const std::string added_line = "Added by the RSS rule " + iso("Lab rule") + " from " + iso("Lab shows");
    EXPECT_TRUE(eventually(
        [&] {
            auto file = model::read_list_file(platform::read_file(data / "downloads.json").value_or(""));
            if (!file || file->items.size() != 1 || file->items[0].log.empty()) return false;
            const auto& log = file->items[0].log;
            return log.front().second == "Added from a torrent file" &&
                   std::ranges::any_of(log, [&](const auto& e) { return e.second == added_line; });
        },
        30s))
        << platform::read_file(data / "downloads.json").value_or("");
    server->stop();
}

}  // namespace
}  // namespace kzo::app
