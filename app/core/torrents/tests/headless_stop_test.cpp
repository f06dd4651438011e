// A stop while magnets' file lists are being looked up, as a service manager sends it: the headless server
// and the window program end on SIGTERM within seconds (a look-up waits minutes for peers that never come),
// the magnets are in the saved list, and the next start looks them up again.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <thread>

#include "app/core/torrents/tests/lab_names.hpp"
#include "app/core/torrents/tests/silent_tracker.hpp"
#include "ipc/answers.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/installed.hpp"
#include "testing/lab_server_fixture.hpp"
#include "testing/xvfb_display.hpp"
#include "torrent/tests/seeded_swarm.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

using namespace lab_names;

KZO_IN_FRESH_NETWORK_NAMESPACE();

using testing::SilentTracker;

class StopWithLookUps : public kzo::testing::LabServerFixture {
  protected:
    StopWithLookUps() : LabServerFixture("stop") {}

    void SetUp() override {
        LabServerFixture::SetUp();
        if (set_up_stopped()) return;
        tracker = std::make_unique<SilentTracker>();
        ASSERT_NE(tracker->port(), 0);
    }

    // A torrent nobody has, announced to the silent tracker.
    std::string magnet(int n) const { return unseeded_magnet("5eed", n, tracker->port()); }

    // `count` magnets added and their look-ups under way (the session started for them).
    void add_magnets(int count) {
        for (int n = 1; n <= count; ++n) {
            auto added = cli({"add", magnet(n), "-o", downloads.string()});
            ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
        }
        ASSERT_TRUE(eventually(
            [&] {
                return log_text().find("torrents: listening") != std::string::npos ||
                       log_text().find("torrents: not listening") != std::string::npos;
            },
            60s))
            << log_text();
        // The look-ups have their session: give them a moment to be waiting for peers.
        std::this_thread::sleep_for(1s);
    }

    // SIGTERM to the program, which must end by itself, well before a service manager gives up.
    void stop_within_seconds(kzo::testing::ServerProcess& program) {
        ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
        const bool ended = eventually([&] { return !program.running(); }, 10s);
        ASSERT_TRUE(ended) << "still running 10 s after SIGTERM\n" << log_text();
        ASSERT_TRUE(program.wait_status());
        EXPECT_TRUE(WIFEXITED(*program.wait_status()) && WEXITSTATUS(*program.wait_status()) == 0)
            << kzo::testing::describe_wait_status(*program.wait_status());
    }

    void expect_magnets_kept(int count) {
        const std::string list = platform::read_file(data / "downloads.json").value_or("");
        for (int n = 1; n <= count; ++n)
            EXPECT_NE(list.find("nowhere" + std::to_string(n)), std::string::npos) << list;
    }

    void stop_headless_with(int count) {
        ASSERT_NO_FATAL_FAILURE(start_with_api());
        ASSERT_NO_FATAL_FAILURE(add_magnets(count));
        ASSERT_NO_FATAL_FAILURE(stop_within_seconds(*server));
        EXPECT_NE(server->log().find("Stopping: the list is saved."), std::string::npos) << server->log();
        expect_magnets_kept(count);
    }

    std::unique_ptr<SilentTracker> tracker;
};

TEST_F(StopWithLookUps, TheHeadlessServerEndsOnSigtermWithinSecondsDuringOneLookUp) {
    stop_headless_with(1);
}

// Each look-up held the session's stop for its own three minutes, one after the other.
TEST_F(StopWithLookUps, TheHeadlessServerEndsOnSigtermWithinSecondsDuringTwoLookUps) {
    stop_headless_with(2);
}

TEST_F(StopWithLookUps, TheWindowProgramEndsOnSigtermWithinSecondsDuringTwoLookUps) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto display = kzo::testing::XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    auto window = start_window(display->name());
    ASSERT_TRUE(window) << window.error();
    ASSERT_NO_FATAL_FAILURE(add_magnets(2));
    // The window program's magnets open Add torrent: the first is looked up there, the second waits for it.
    ASSERT_TRUE(eventually(
        [&] {
            return log_text().find("Add torrent is open: a torrent waits (1 waiting)") != std::string::npos;
        },
        30s))
        << log_text();
    ASSERT_NO_FATAL_FAILURE(stop_within_seconds(*window));
    // Nothing was chosen: the list keeps neither.
    const std::string list = platform::read_file(data / "downloads.json").value_or("");
    EXPECT_EQ(list.find("nowhere"), std::string::npos) << list;
}

class KeptLookUps : public kzo::testing::LabServerFixture, protected torrent::testing::SeededSwarm {
  protected:
    KeptLookUps() : LabServerFixture("kept", Lab::Swarms) {}
    void SetUp() override {
        KZO_SKIP_WITHOUT_SWARM();
        LabServerFixture::SetUp();
    }
    // The magnet added while no tracker answers, then the server stopped: the list keeps it.
    void keep_magnet(const std::string& link) {
        ASSERT_NO_FATAL_FAILURE(start_with_api());
        ASSERT_EQ(cli({"add", link, "-o", downloads.string()}).exit_code, 0);
        ASSERT_TRUE(
            eventually([&] { return log_text().find("torrents: listening") != std::string::npos; }, 60s))
            << log_text();
        ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
        ASSERT_TRUE(eventually([&] { return !server->running(); }, 10s)) << log_text();
    }
};

// Stopped while no tracker answered, the magnet waits in the list; started again with its seed there, the
// program looks it up once more and downloads it, and the waiting item makes way for the torrent.
TEST_F(KeptLookUps, AMagnetKeptAtTheStopIsLookedUpAgainAndDownloadedAtTheNextStart) {
    const fs::path share = home.path() / "seed" / "share";
    fs::create_directories(share);
    const std::string payload = kzo::testing::random_bytes(300000, 7);
    ASSERT_TRUE(platform::write_text_file(share / "a.bin", payload));
    auto made = torrent::make_torrent_of(share);
    ASSERT_TRUE(made) << made.error();
    const std::string link =
        "magnet:?xt=urn:btih:" + made->info_hash + "&dn=share&tr=" + torrent::testing::kLabAnnounce;
    ASSERT_NO_FATAL_FAILURE(keep_magnet(link));
    EXPECT_NE(platform::read_file(data / "downloads.json").value_or("").find(made->info_hash),
              std::string::npos);

    auto opened =
        torrent::testing::open_swarm(*this, share, home.path() / "share.torrent", home.path() / "tracker");
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_EQ(hash, made->info_hash);
    auto second = start_server();
    ASSERT_TRUE(second) << second.error();
    ASSERT_TRUE(wait_for_endpoint(second->pid())) << second->log();
    ASSERT_TRUE(eventually(
        [&] {
            auto done = row_where([](const ipc::DownloadInfo& d) { return d.status == "Complete"; });
            return done && platform::read_file(downloads / "a.bin").value_or("") == payload;
        },
        90s))
        << line_of(cli({"status"})) << "\n"
        << log_text();
    auto list = status();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->downloads.size(), 1u) << line_of(cli({"status"}));
    second->stop();
}

// Looked up again while its files are in the folder already, the kept magnet comes back as a failed download
// saying so in the interface language of that start, while the program's log says it in English.
TEST_F(KeptLookUps, AKeptMagnetWhoseFilesAreThereComesBackSayingSoInTheInterfaceLanguage) {
    const fs::path share = home.path() / "seed" / "share";
    fs::create_directories(share);
    ASSERT_TRUE(platform::write_text_file(share / "a.bin", kzo::testing::random_bytes(300000, 8)));
    auto made = torrent::make_torrent_of(share);
    ASSERT_TRUE(made) << made.error();
    const std::string link =
        "magnet:?xt=urn:btih:" + made->info_hash + "&dn=share&tr=" + torrent::testing::kLabAnnounce;
    ASSERT_NO_FATAL_FAILURE(keep_magnet(link));
    // The torrent of one file keeps it as "a.bin" in the folder.
    ASSERT_TRUE(platform::write_text_file(downloads / "a.bin", "the user's own file"));

    auto opened =
        torrent::testing::open_swarm(*this, share, home.path() / "share.torrent", home.path() / "tracker");
    ASSERT_TRUE(opened) << opened.error();
    auto second = start_server({}, {"LANGUAGE=de"});
    ASSERT_TRUE(second) << second.error();
    ASSERT_TRUE(wait_for_endpoint(second->pid())) << second->log();
    std::optional<ipc::DownloadInfo> failed;
    ASSERT_TRUE(eventually(
        [&] {
            failed = row_where([](const ipc::DownloadInfo& d) { return d.status == "Error"; });
            return failed.has_value();
        },
        90s))
        << line_of(cli({"status"})) << "\n"
        << log_text();
    EXPECT_EQ(failed->error.value_or(""), "seine Dateien sind schon in " + downloads.string());
    EXPECT_NE(log_text().find(": its files are already in " + downloads.string()), std::string::npos)
        << log_text();
    EXPECT_EQ(platform::read_file(downloads / "a.bin").value_or(""), "the user's own file");
    second->stop();
}

}  // namespace
}  // namespace kzo::app
