// The RSS feeds window in the real window program under a private X display, with its feeds served on
// loopback: a feed being read shows "…" until its answer comes, then its title and articles; a feed the
// server does not have says why it could not be read; Download... hands the article's torrent to the Add
// torrent window; a rule made in the window and the feeds' reads are in rss.json, written when Escape closes
// the window.

#include <filesystem>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/rss_store.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr const char* kFeed =
    "<?xml version='1.0'?><rss version='2.0'><channel><title>Lab shows</title>"
    "<item><title>Show S01E01 1080p</title><guid>1</guid>"
    "<enclosure url='http://127.0.0.1:9/1.torrent' length='1024' type='application/x-bittorrent'/></item>"
    "<item><title>Show S01E02 1080p</title><guid>2</guid>"
    "<enclosure url='http://127.0.0.1:9/2.torrent' length='2048' type='application/x-bittorrent'/></item>"
    "</channel></rss>";

// rss.json with feeds of these addresses, never read (so the start reads them), ids from 1.
void write_feeds(const std::filesystem::path& data, const std::vector<std::string>& urls) {
    model::RssStore store = model::default_rss_store();
    for (const std::string& url : urls) {
        model::Feed feed;
        feed.id = store.feeds.size() + 1;
        feed.url = url;
        store.feeds.push_back(std::move(feed));
    }
    store.next_id = store.feeds.size() + 1;
    std::filesystem::create_directories(data);
    ASSERT_TRUE(platform::write_text_file(data / "rss.json", *model::write_rss_store(store)));
}

// The feeds' server: one feed, held until released, and a missing one.
std::expected<std::unique_ptr<kzo::testing::HttpTestServer>, std::string> feed_server() {
    auto server = kzo::testing::HttpTestServer::start();
    if (!server) return server;
    (*server)->route("/shows.xml",
                     kzo::testing::reply(200, kFeed, {{"Content-Type", "application/rss+xml"}}));
    kzo::testing::TestReply missing;
    missing.status = 404;
    (*server)->route("/gone.xml", missing);
    // The first reading waits on the server until the test has seen the row say so.
    (*server)->hold("/shows.xml");
    return server;
}

TEST_F(WindowProgram, TheRssWindowShowsFeedsAsTheyAreReadAndSavesWhatItEdits) {
    auto server = feed_server();
    ASSERT_TRUE(server) << server.error();
    auto& s = **server;
    write_feeds(data, {s.url("/shows.xml"), s.url("/gone.xml")});

    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    send_show(data / "ipc.json", "rss");
    const std::string reading = "list-item \"" + s.url("/shows.xml") + " \u2026\"";
    ASSERT_TRUE(eventually([&] { return access("rss").find(reading) != std::string::npos; }, 60s, 100ms))
        << access("rss") << log_text();
    s.release("/shows.xml");
    ASSERT_TRUE(eventually(
        [&] {
            const std::string tree = access("rss");
            return tree.find("list-item \"Lab shows\"") != std::string::npos &&
                   tree.find("list-item \"Show S01E02 1080p\"") != std::string::npos;
        },
        60s, 100ms))
        << access("rss") << log_text();
    ASSERT_TRUE(wait_for_window("RSS feeds", true, 30s)) << program->log();
    const std::string id = windows_titled("RSS feeds", true).front();

    ASSERT_TRUE(click_node("rss", id, "list-item \"" + s.url("/gone.xml") + "\""));
    EXPECT_TRUE(eventually([&] { return access("rss").find("Could not be read: ") != std::string::npos; },
                           30s, 100ms))
        << access("rss");

    ASSERT_TRUE(click_node("rss", id, "list-item \"Lab shows\""));
    ASSERT_TRUE(eventually([&] { return middle_of("rss", "list-item \"Show S01E01 1080p\"").has_value(); },
                           30s, 100ms));
    ASSERT_TRUE(click_node("rss", id, "list-item \"Show S01E01 1080p\""));
    ASSERT_TRUE(
        eventually([&] { return access("rss").find("button \"Download...\" disabled") == std::string::npos; },
                   30s, 100ms))
        << access("rss");
    ASSERT_TRUE(click_node("rss", id, "button \"Download...\""));
    EXPECT_TRUE(eventually(
        [&] { return access("add-torrent").find("http://127.0.0.1:9/1.torrent") != std::string::npos; }, 30s,
        100ms))
        << access("add-torrent") << log_text();

    // The Add torrent window stands over the RSS window: closed first.
    ASSERT_TRUE(wait_for_window("Add torrent", true, 30s)) << program->log();
    ASSERT_TRUE(
        display->run("xdotool", {"windowactivate", "--sync", windows_titled("Add torrent", true).front()}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Escape"}));
    ASSERT_TRUE(eventually([&] { return windows_titled("Add torrent", true).empty(); }, 30s, 100ms));
    ASSERT_TRUE(click_node("rss", id, "tab \"Download rules\""));
    ASSERT_TRUE(eventually([&] { return middle_of("rss", "button \"New rule\"").has_value(); }, 30s, 100ms))
        << access("rss");
    ASSERT_TRUE(click_node("rss", id, "button \"New rule\""));
    ASSERT_TRUE(eventually([&] { return access("rss").find("list-item \"New rule\"") != std::string::npos; },
                           30s, 100ms))
        << access("rss");
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Escape"}));
    ASSERT_TRUE(eventually([&] { return windows_titled("RSS feeds", true).empty(); }, 30s, 100ms))
        << "Escape closes it";
    exit_program(*program);

    const auto saved = model::read_rss_store(platform::read_file(data / "rss.json").value_or(""));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->feeds.size(), 2u);
    EXPECT_EQ(saved->feeds[0].title, "Lab shows");
    EXPECT_EQ(saved->feeds[0].articles.size(), 2u);
    EXPECT_TRUE(saved->feeds[1].error);
    ASSERT_EQ(saved->rules.size(), 1u);
    EXPECT_EQ(saved->rules[0].name, "New rule");
    EXPECT_EQ(saved->rules[0].id, 3u);
    EXPECT_EQ(saved->next_id, 4u);
}

}  // namespace
}  // namespace kzo::window::start_testing
