// An assistant's magnet, through the real MCP server and a real headless program with a seed in the lab: its
// folder is checked where the torrent's files are made, not only at the add, so a folder swapped for a link
// to outside meanwhile fails the start with why and nothing is written outside; the folder put back, it runs.
#include <gtest/gtest.h>

#include <string>

#include "app/core/torrents/tests/lab_names.hpp"
#include "json/writer.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/lab_server_fixture.hpp"
#include "testing/program_settings/written_list.hpp"
#include "torrent/tests/seeded_swarm.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

using namespace lab_names;

KZO_IN_FRESH_NETWORK_NAMESPACE();

class AssistantTorrentFolder : public kzo::testing::LabServerFixture,
                               protected torrent::testing::SeededSwarm {
  protected:
    AssistantTorrentFolder() : LabServerFixture("assistant-torrent", Lab::Swarms) {}
    void SetUp() override {
        KZO_SKIP_WITHOUT_SWARM();
        LabServerFixture::SetUp();
        fs::create_directories(outside);
        auto written = kzo::testing::write_list_in(data, lab_settings());
        ASSERT_TRUE(written) << written.error();
    }
    // The automation API on, and the torrents finding peers in the lab only.
    static model::Settings lab_settings() {
        model::Settings settings;
        settings.automation_api = true;
        settings.torrent_dht = false;
        settings.torrent_upnp = false;
        settings.torrent_lsd = false;
        settings.torrent_public_trackers = false;
        return settings;
    }

    // The lab's seed sharing two files; the program started with the download folders given.
    void seed_and_start() {
        const fs::path share = home.path() / "seed" / "share";
        fs::create_directories(share);
        first = kzo::testing::random_bytes(200000, 21);
        second = kzo::testing::random_bytes(100000, 22);
        ASSERT_TRUE(platform::write_text_file(share / "a.bin", first));
        ASSERT_TRUE(platform::write_text_file(share / "b.bin", second));
        auto opened = torrent::testing::open_swarm(*this, share, home.path() / "share.torrent",
                                                   home.path() / "tracker");
        ASSERT_TRUE(opened) << opened.error();
        ASSERT_NO_FATAL_FAILURE(start_answering({"--downloads", downloads.string()}));
    }
    // An assistant's add of the lab's magnet into `folder`.
    kzo::testing::McpToolAnswer add_magnet(const fs::path& folder, bool later) {
        json::Writer w;
        w.begin_object();
        w.key("url");
        w.string_value("magnet:?xt=urn:btih:" + hash + "&dn=share&tr=" + torrent::testing::kLabAnnounce);
        w.key("folder");
        w.string_value(folder.string());
        w.key("later");
        w.bool_value(later);
        w.end_object();
        return call_mcp_tool("add_download", w.take_text());
    }

    fs::path outside = home.path() / "outside";
    std::string first, second;
};

TEST_F(AssistantTorrentFolder, AFolderSwappedForALinkOutsideAfterTheAddFailsTheStartAndWritesNothingThere) {
    ASSERT_NO_FATAL_FAILURE(seed_and_start());
    const fs::path asked = downloads / "Asked";
    fs::create_directories(asked);
    const kzo::testing::McpToolAnswer added = add_magnet(asked, true);
    ASSERT_FALSE(added.error) << added.text;
    // Its file list came and the torrent waits in the queue, its folder allowed.
    ASSERT_TRUE(
        eventually([&] { return log_text().find("added share (" + hash + ")") != std::string::npos; }, 90s))
        << shown();
    auto listed =
        row_where([&](const ipc::DownloadInfo& d) { return d.url.find(hash) != std::string::npos; });
    ASSERT_TRUE(listed) << shown();
    EXPECT_EQ(listed->status, "Queued");

    fs::rename(asked, asked.string() + "-aside");
    fs::create_directory_symlink(outside, asked);
    ASSERT_EQ(line_of(cli({"start", std::to_string(listed->id)})),
              R"({"done":[)" + std::to_string(listed->id) + R"(],"skipped":[]})");
    std::optional<ipc::DownloadInfo> failed;
    ASSERT_TRUE(eventually(
        [&] {
            failed = row(listed->url);
            return failed && failed->status == "Error";
        },
        60s))
        << shown();
    EXPECT_EQ(failed->error.value_or(""), "the folder must lie inside one of the app's download folders");
    EXPECT_TRUE(fs::is_empty(outside)) << fs::directory_iterator(outside)->path();

    // The folder back in its place, the same torrent runs there.
    fs::remove(asked);
    fs::rename(asked.string() + "-aside", asked);
    ASSERT_EQ(line_of(cli({"start", std::to_string(listed->id)})),
              R"({"done":[)" + std::to_string(listed->id) + R"(],"skipped":[]})");
    EXPECT_TRUE(eventually(
        [&] {
            auto done = row(listed->url);
            return done && done->status == "Complete";
        },
        90s))
        << shown();
    EXPECT_EQ(platform::read_file(asked / "share" / "a.bin").value_or(""), first);
    EXPECT_EQ(platform::read_file(asked / "share" / "b.bin").value_or(""), second);
    EXPECT_TRUE(fs::is_empty(outside));
    server->stop();
}

// Finished and shared, then its folder swapped for a link to outside while the program was off: the start's
// sharing run does not take it back into the session from there, so nothing is fetched into the folder
// outside.
TEST_F(AssistantTorrentFolder, AFinishedTorrentWhoseFolderBecameALinkOutsideIsNotSharedAgainAfterARestart) {
    model::Settings settings = lab_settings();
    settings.torrent_keep_sharing = true;
    ASSERT_TRUE(kzo::testing::write_list_in(data, settings));
    ASSERT_NO_FATAL_FAILURE(seed_and_start());
    const fs::path asked = downloads / "Asked";
    fs::create_directories(asked);
    const kzo::testing::McpToolAnswer added = add_magnet(asked, false);
    ASSERT_FALSE(added.error) << added.text;
    ASSERT_TRUE(eventually(
        [&] {
            auto done =
                row_where([&](const ipc::DownloadInfo& d) { return d.url.find(hash) != std::string::npos; });
            return done && done->status == "Complete";
        },
        90s))
        << shown();
    server->stop();

    fs::rename(asked, asked.string() + "-aside");
    fs::create_directory_symlink(outside, asked);
    ASSERT_NO_FATAL_FAILURE(start_answering({"--downloads", downloads.string()}));
    EXPECT_TRUE(eventually(
        [&] {
            const std::string log = log_text();
            const std::size_t line = log.find(hash + " is not shared again: the folder ");
            return line != std::string::npos &&
                   log.find("leads outside the app's download folders", line) != std::string::npos;
        },
        60s))
        << shown();
    EXPECT_TRUE(fs::is_empty(outside)) << fs::directory_iterator(outside)->path();
    server->stop();
    EXPECT_EQ(platform::read_file(fs::path(asked.string() + "-aside") / "share" / "a.bin").value_or(""),
              first);
}

}  // namespace
}  // namespace kzo::app
