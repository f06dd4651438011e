// The console's public tracker list: fetched from a list served on loopback when the cache is due, kept
// otherwise; what the torrent then gets and what the cache file holds afterwards.
#include "cli/torrent/public_list.hpp"

#include <gtest/gtest.h>

#include "cli/command_settings.hpp"
#include "cli/download_request.hpp"
#include "testing/http_test_server.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/public_trackers.hpp"

namespace kzo::cli {
namespace {

constexpr std::uint64_t kNow = 1'700'000'000;
const std::vector<std::string> kOld = {"udp://old.example.org:1337/announce"};
const std::vector<std::string> kServed = {"udp://a.example.org:1337/announce",
                                          "http://b.example.org:80/announce"};

TEST(PublicTrackerList, FetchedWhenDueAndKeptOtherwise) {
    auto server = testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    auto body = [](std::string text) {
        testing::TestReply reply;
        reply.body = std::move(text);
        return reply;
    };
    (*server)->route("/list.txt", body(kServed[0] + "\n# a comment\n" + kServed[1] + "\n"));
    (*server)->route("/none.txt", body("# nothing here\n"));
    (*server)->route("/big.txt", body(std::string(kPublicListLimit + 1, 'x')));
    struct Case {
        const char* what;
        const char* path;
        std::optional<std::uint64_t> tried;  // the cache's last try; none: no cache file
        std::vector<std::string> trackers;   // given back and kept in the cache
        std::size_t hits;
    };
    const std::vector<Case> cases = {
        {"no cache yet", "/list.txt", std::nullopt, kServed, 1},
        {"a day after the last try", "/list.txt", kNow - 86'400, kServed, 1},
        {"tried an hour ago", "/list.txt", kNow - 3'600, kOld, 0},
        {"a list with no tracker", "/none.txt", kNow - 86'400, kOld, 1},
        {"missing on the server", "/gone.txt", kNow - 86'400, kOld, 1},
        {"too large", "/big.txt", kNow - 86'400, kOld, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir data("public-list");
        const std::filesystem::path folder = data.path() / "torrents";
        const std::string address = (*server)->url(c.path);
        if (c.tried) {
            ASSERT_TRUE(torrent::write_public_trackers({address, kOld, *c.tried, *c.tried}, folder));
        }
        const std::size_t before = (*server)->hits(c.path);
        const std::vector<std::string> given =
            refresh_public_trackers(address, folder, cli_download_options(CliNetwork{}, 1), kNow);
        EXPECT_EQ(given, c.trackers);
        EXPECT_EQ((*server)->hits(c.path) - before, c.hits);
        const torrent::PublicTrackerCache cache = torrent::read_public_trackers(folder);
        EXPECT_EQ(cache.trackers, c.trackers);
        EXPECT_EQ(cache.tried, c.hits ? kNow : *c.tried);
        // Nothing of the fetch is left beside the cache.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
        EXPECT_EQ(entries, 1u);
    }
}

}  // namespace
}  // namespace kzo::cli
