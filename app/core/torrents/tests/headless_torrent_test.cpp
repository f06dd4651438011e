// Torrents in the headless server as a user meets them: `add` of a magnet link, looked up and downloaded
// from lab seeds through the tracker with its kept .torrent and ownership record; a foreign file at the
// destination declines the start at once; `delete` takes only the files the program made. The window program
// has the same torrents: a magnet handed to a running window through the command line downloads there, a
// file unticked in its Add torrent is never made, and its Yes to a half file there completes that file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <algorithm>
#include <thread>

#include "i18n/message_format.hpp"
#include "ipc/answers.hpp"
#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/netns.hpp"
#include "testing/places.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/torrent_lab.hpp"
#include "testing/xvfb_display.hpp"
#include "torrent/tests/seeded_swarm.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_maker.hpp"
#include "torrent/trackers.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kzo::testing::eventually;

std::string origin_of(const fs::path& file) {
    char buf[256];
    const ssize_t n = ::getxattr(file.c_str(), "user.xdg.origin.url", buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

KZO_IN_FRESH_NETWORK_NAMESPACE();

class HeadlessTorrents : public kzo::testing::ServerFixture, protected torrent::testing::SeededSwarm {
  protected:
    HeadlessTorrents() : ServerFixture("torrents") {}

    void SetUp() override {
        KZO_SKIP_WITHOUT_SWARM();
        fs::create_directories(downloads);
        // A folder of two files: one of 2 MiB and a byte, one small in a sub-folder.
        const fs::path share = home.path() / "seed" / "share";
        fs::create_directories(share / "sub");
        a = kzo::testing::random_bytes(a_size, 1);
        b = kzo::testing::random_bytes(1000, 2);
        ASSERT_TRUE(platform::write_text_file(share / "a.bin", a));
        ASSERT_TRUE(platform::write_text_file(share / "sub" / "b.bin", b));
        auto opened = torrent::testing::open_swarm(*this, share, home.path() / "share.torrent",
                                                   home.path() / "tracker", seed_limit);
        ASSERT_TRUE(opened) << opened.error();
        magnet = torrent::magnet_link_of_torrent(torrent_bytes).value_or("");
        ASSERT_NE(magnet.find(hash), std::string::npos);
    }

    std::optional<ipc::DownloadInfo> torrent_row() {
        return row_where([](const ipc::DownloadInfo& d) { return d.url.starts_with("magnet:"); });
    }
    // Once its file list came: the magnet's item has made way for the torrent's, whose size is known. (A
    // magnet still waiting is a torrent download too, of no size yet.)
    std::optional<ipc::DownloadInfo> added_torrent_row() {
        return row_where([](const ipc::DownloadInfo& d) { return d.kind == "torrent" && d.size; });
    }
    void start(std::optional<kzo::testing::ServerProcess>& server) {
        auto started = start_server();
        ASSERT_TRUE(started) << started.error();
        server.emplace(std::move(*started));
        ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
        ASSERT_EQ(line_of(cli({"api", "on"})), R"({"api":true})");
    }

    // The public tracker list `text` at /trackers.txt, and the list's settings fetching it from there with
    // `typed` before the address, as the user may have typed it.
    void serve_public_trackers(const std::string& text, const std::string& typed = "") {
        auto started = kzo::testing::HttpTestServer::start();
        ASSERT_TRUE(started) << started.error();
        lists = std::move(*started);
        lists->route("/trackers.txt", kzo::testing::reply(text));
        model::Settings settings = model::default_settings();
        settings.torrent_public_trackers = true;
        settings.torrent_public_trackers_url = typed + lists->url("/trackers.txt");
        auto written = kzo::testing::write_list_in(data, settings, {}, 1);
        ASSERT_TRUE(written) << written.error();
    }

    // `add` of the magnet into the downloads folder, watched until its row is Complete.
    void add_magnet_until_complete(kzo::testing::ServerProcess& server) {
        auto added = cli({"add", magnet, "-o", downloads.string()});
        ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
        ASSERT_TRUE(eventually(
            [&] {
                auto row = torrent_row();
                return row && row->status == "Complete";
            },
            90s))
            << server.log() << log_text();
    }

    std::size_t a_size = 2097153;
    std::uint64_t seed_limit = 0;
    std::string a, b, magnet;
    std::unique_ptr<kzo::testing::HttpTestServer> lists;
};

TEST_F(HeadlessTorrents, AMagnetIsLookedUpAddedDownloadedAndDeletedWithOnlyItsOwnFiles) {
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start(server));
    ASSERT_NO_FATAL_FAILURE(add_magnet_until_complete(*server));

    const fs::path folder = downloads / "share";
    EXPECT_EQ(platform::read_file(folder / "a.bin").value_or(""), a);
    EXPECT_EQ(platform::read_file(folder / "sub" / "b.bin").value_or(""), b);
    // Each file says where it came from, as a finished download's file does.
    for (const fs::path& file : {folder / "a.bin", folder / "sub" / "b.bin"})
        EXPECT_TRUE(eventually([&] { return origin_of(file) == "about:internet"; }, 10s)) << file;
    // The kept .torrent and the record of what the program made.
    EXPECT_TRUE(fs::exists(data / "torrents" / "files" / (hash + ".torrent")));
    // The list keeps the download's torrent part with its ownership token.
    std::string list;
    ASSERT_TRUE(eventually(
        [&] {
            list = platform::read_file(data / "downloads.json").value_or("");
            return list.find("\"token\"") != std::string::npos;
        },
        30s))
        << list;
    const std::size_t quote = list.find('"', list.find(':', list.find("\"token\"")));
    const std::string token = list.substr(quote + 1, 64);
    EXPECT_NE(list.find(hash), std::string::npos);
    const std::string record =
        platform::read_file(data / "torrents" / "ownership" / (token + ".json")).value_or("");
    EXPECT_NE(record.find("\"path\":\"a.bin\""), std::string::npos) << record;
    EXPECT_NE(record.find("\"path\":\"sub/b.bin\""), std::string::npos) << record;

    // Deleting takes the two files and the emptied sub-folder; a file the user put there stays.
    ASSERT_TRUE(platform::write_text_file(folder / "notes.txt", "mine"));
    const std::string id = std::to_string(torrent_row()->id);
    EXPECT_EQ(line_of(cli({"delete", id})), R"({"done":[)" + id + R"(],"skipped":[]})");
    // The record goes last, once the deletion is done.
    EXPECT_TRUE(
        eventually([&] { return !fs::exists(data / "torrents" / "ownership" / (token + ".json")); }, 30s))
        << log_text();
    EXPECT_FALSE(fs::exists(folder / "a.bin"));
    EXPECT_FALSE(fs::exists(folder / "sub"));
    EXPECT_EQ(platform::read_file(folder / "notes.txt").value_or(""), "mine");
    EXPECT_FALSE(torrent_row());
    server->stop();
}

// A finished torrent has left the engine while the session runs on: removing it from the list is quiet and
// leaves its files.
TEST_F(HeadlessTorrents, RemovingAFinishedTorrentKeepsItsFilesWithoutAWarning) {
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start(server));
    ASSERT_NO_FATAL_FAILURE(add_magnet_until_complete(*server));
    const std::string id = std::to_string(torrent_row()->id);
    EXPECT_EQ(line_of(cli({"remove", id})), R"({"done":[)" + id + R"(],"skipped":[]})");
    EXPECT_TRUE(
        eventually([&] { return !fs::exists(data / "torrents" / "files" / (hash + ".torrent")); }, 30s))
        << log_text();
    EXPECT_FALSE(torrent_row());
    server->stop();
    EXPECT_EQ(log_text().find("invalid torrent handle used"), std::string::npos) << log_text();
    EXPECT_EQ(platform::read_file(downloads / "share" / "a.bin").value_or(""), a);
    EXPECT_EQ(platform::read_file(downloads / "share" / "sub" / "b.bin").value_or(""), b);
}

// After a restart the finished torrent is in no session; deleting it still clears what the session kept.
TEST_F(HeadlessTorrents, ADeleteAfterARestartLeavesNoPieceMapBehind) {
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start(server));
    ASSERT_NO_FATAL_FAILURE(add_magnet_until_complete(*server));
    server->stop();
    ASSERT_TRUE(server->wait_status());
    const fs::path piece_map = data / "torrents" / "session" / (hash + ".bitv");
    ASSERT_TRUE(fs::exists(piece_map));

    server.reset();
    ASSERT_NO_FATAL_FAILURE(start(server));
    const std::string id = std::to_string(torrent_row()->id);
    EXPECT_EQ(line_of(cli({"delete", id})), R"({"done":[)" + id + R"(],"skipped":[]})");
    EXPECT_TRUE(eventually([&] { return !fs::exists(downloads / "share" / "a.bin"); }, 30s)) << log_text();
    EXPECT_TRUE(eventually([&] { return !fs::exists(piece_map); }, 30s)) << log_text();
    // The kept .torrent files go on the services' own thread, after the answer.
    EXPECT_TRUE(
        eventually([&] { return !fs::exists(data / "torrents" / "session" / (hash + ".torrent")); }, 30s));
    EXPECT_TRUE(
        eventually([&] { return !fs::exists(data / "torrents" / "files" / (hash + ".torrent")); }, 30s));
    server->stop();
}

TEST_F(HeadlessTorrents, AMagnetFromTheCommandLineDownloadsInTheWindowProgram) {
    KZO_SKIP_WITHOUT_XVFB(false);
    auto display = kzo::testing::XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    auto window = start_window(display->name());
    ASSERT_TRUE(window) << window.error();
    // The Torrents category's folder is there, so the window asks no create-folder question.
    fs::create_directories(home.path() / "Downloads" / "Torrents");
    auto added = cli({"add", magnet, "-o", downloads.string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    // The magnet opens Add torrent, which looks it up; its Download Now (enabled once the files are listed)
    // adds it into the Torrents category's folder, somewhere under the test's home.
    std::string id;
    ASSERT_TRUE(eventually(
        [&] {
            const auto found = display->run("xdotool", {"search", "--name", "^Add torrent$"});
            if (found && !found->empty()) id = found->substr(0, found->find('\n'));
            return !id.empty();
        },
        60s))
        << window->log() << log_text();
    fs::path folder;
    const auto arrived = [&] {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(home.path(), ec); !ec && it != fs::end(it);
             it.increment(ec))
            if (it->path().filename() == "a.bin" && it->path().parent_path().filename() == "share" &&
                !it->path().string().starts_with((home.path() / "seed").string()))
                folder = it->path().parent_path();
        return !folder.empty() && platform::read_file(folder / "a.bin").value_or("") == a &&
               platform::read_file(folder / "sub" / "b.bin").value_or("") == b;
    };
    ASSERT_TRUE(eventually(
        [&] {
            // Once clicked, the window closes and the files arrive later: look for them first.
            if (arrived()) return true;
            const auto g = display->run("xdotool", {"getwindowgeometry", "--shell", id});
            if (!g) return eventually(arrived, 1s);
            const auto value = [&](const std::string& key) {
                const auto at = g->find(key + "=");
                return at == std::string::npos ? -1 : std::atoi(g->c_str() + at + key.size() + 1);
            };
            // Download Now sits at (342, 490) of the content, under our own caption row when there is one.
            const int caption = value("HEIGHT") >= 512 + 32 ? 32 : 0;
            (void)display->run("xdotool", {"mousemove", std::to_string(value("X") + 342),
                                           std::to_string(value("Y") + caption + 490), "click", "1"});
            return arrived() || eventually(arrived, 1s);
        },
        90s))
        << window->log() << log_text();
    EXPECT_TRUE(fs::exists(data / "torrents" / "files" / (hash + ".torrent")));
    EXPECT_EQ(run_program({"/exit"}).exit_code, 0);
    EXPECT_TRUE(eventually([&] { return !window->running(); }, 30s)) << log_text();
    EXPECT_NE(platform::read_file(data / "downloads.json").value_or("").find(hash), std::string::npos);
}

// A file unticked in the real program's Add torrent (its row chosen with a click, Space) is never made,
// though its first bytes share a piece with the other file, which lands whole.
TEST_F(HeadlessTorrents, AFileUntickedInAddTorrentIsNeverWrittenAndTheOtherLandsWhole) {
    KZO_SKIP_WITHOUT_XVFB(true);
    auto display = kzo::testing::XvfbDisplay::start({.window_manager = true});
    ASSERT_TRUE(display) << display.error();
    const fs::path dump = home.path() / "dump";
    fs::create_directories(dump);
    auto window = start_window(display->name(), {"KZO_TEST_UI_DUMP=" + dump.string()});
    ASSERT_TRUE(window) << window.error();
    ASSERT_EQ(cli({"add", magnet, "-o", downloads.string()}).exit_code, 0);
    const auto access = [&] {
        return i18n::strip_isolates(platform::read_file(dump / "add-torrent.access.txt").value_or(""));
    };
    std::string id;
    ASSERT_TRUE(eventually(
        [&] {
            const auto found = display->run("xdotool", {"search", "--name", "^Add torrent$"});
            if (found && !found->empty()) id = found->substr(0, found->find('\n'));
            return !id.empty() && access().find("Selected: 2 files") != std::string::npos;
        },
        90s))
        << access() << log_text();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    const fs::path places = dump / "add-torrent.places.txt";
    ASSERT_TRUE(eventually(
        [&] {
            const auto row = kzo::testing::node_middle(places, "list-item \"b.bin");
            if (!row) return false;
            (void)display->run("xdotool", {"mousemove", "--window", id, std::to_string(row->first),
                                           std::to_string(row->second), "click", "1"});
            (void)display->run("xdotool", {"key", "space"});
            return eventually([&] { return access().find("Selected: 1 file,") != std::string::npos; }, 2s);
        },
        60s, 1s))
        << access();
    ASSERT_TRUE(eventually(
        [&] {
            const auto ids = display->run("xdotool", {"search", "--name", "^Add torrent$"});
            if (!ids || ids->empty()) return true;
            if (const auto button = kzo::testing::node_middle(places, "button \"Download Now\""))
                (void)display->run("xdotool", {"mousemove", "--window", id, std::to_string(button->first),
                                               std::to_string(button->second), "click", "1"});
            return false;
        },
        60s, 1s))
        << access() << log_text();
    const fs::path folder = downloads / "share";
    EXPECT_TRUE(eventually([&] { return platform::read_file(folder / "a.bin").value_or("") == a; }, 90s))
        << log_text();
    EXPECT_EQ(run_program({"/exit"}).exit_code, 0);
    EXPECT_TRUE(eventually([&] { return !window->running(); }, 30s)) << log_text();
    EXPECT_FALSE(fs::exists(folder / "sub" / "b.bin")) << "the unticked file is never made";
}

// A half file the program did not make at a torrent's destination: the real program asks, and its Yes
// ("Use existing torrent files") downloads into it, so the file ends as the seed's.
TEST_F(HeadlessTorrents, YesToUseExistingFilesCompletesAPartialFileInTheWindowProgram) {
    KZO_SKIP_WITHOUT_XVFB(true);
    auto display = kzo::testing::XvfbDisplay::start({.window_manager = true});
    ASSERT_TRUE(display) << display.error();
    const fs::path dump = home.path() / "dump";
    fs::create_directories(dump);
    auto window = start_window(display->name(), {"KZO_TEST_UI_DUMP=" + dump.string()});
    ASSERT_TRUE(window) << window.error();
    // Clicks the button of the window with that title until the window has gone (xdotool finds none).
    const auto press_until_gone = [&](const std::string& name, const std::string& title,
                                      const std::string& button) {
        const auto shown = [&] {
            const auto ids = display->run("xdotool", {"search", "--name", "^" + title + "$"});
            return ids && !ids->empty() ? ids->substr(0, ids->find('\n')) : std::string();
        };
        bool clicked = false;
        return eventually(
            [&] {
                const std::string id = shown();
                if (id.empty()) return clicked;
                const auto at =
                    kzo::testing::node_middle(dump / (name + ".places.txt"), "button \"" + button + "\"");
                if (!at) return false;
                clicked = display
                              ->run("xdotool", {"mousemove", "--window", id, std::to_string(at->first),
                                                std::to_string(at->second), "click", "1"})
                              .has_value();
                return clicked && eventually([&] { return shown().empty(); }, 2s);
            },
            90s, 1s);
    };
    ASSERT_EQ(cli({"add", magnet, "-o", downloads.string()}).exit_code, 0);
    ASSERT_TRUE(eventually(
        [&] {
            return i18n::strip_isolates(platform::read_file(dump / "add-torrent.access.txt").value_or(""))
                       .find("Selected: 2 files") != std::string::npos;
        },
        90s))
        << log_text();
    ASSERT_TRUE(press_until_gone("add-torrent", "Add torrent", "Later")) << log_text();
    const fs::path file = downloads / "share" / "a.bin";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(platform::write_text_file(file, a.substr(0, a.size() / 2)));
    ASSERT_EQ(line_of(cli({"api", "on"})), R"({"api":true})");
    const std::optional<ipc::DownloadInfo> row = torrent_row();
    ASSERT_TRUE(row) << log_text();
    ASSERT_EQ(row->status, "Queued") << "kept for later, not started";
    ASSERT_EQ(cli({"start", std::to_string(row->id)}).exit_code, 0);
    ASSERT_TRUE(press_until_gone("torrent-file-permission", "Use existing torrent files", "Yes"))
        << log_text();
    EXPECT_TRUE(eventually(
        [&] {
            return log_text().find("the user allowed the files that are there (" + file.string()) !=
                   std::string::npos;
        },
        30s))
        << log_text();
    EXPECT_TRUE(eventually(
        [&] {
            return platform::read_file(file).value_or("") == a &&
                   platform::read_file(downloads / "share" / "sub" / "b.bin").value_or("") == b;
        },
        90s))
        << log_text();
    EXPECT_EQ(run_program({"/exit"}).exit_code, 0);
    EXPECT_TRUE(eventually([&] { return !window->running(); }, 30s)) << log_text();
}

TEST_F(HeadlessTorrents, ATorrentWhoseFilesAreThereAndOneAlreadyListedAreRefusedWithTheirLogLines) {
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start(server));
    // Its files are in the folder already: looked up, logged, never added as a torrent; the magnet stays
    // listed saying why.
    const fs::path there = home.path() / "there";
    fs::create_directories(there / "share");
    ASSERT_TRUE(platform::write_text_file(there / "share" / "a.bin", "mine"));
    ASSERT_EQ(cli({"add", magnet, "-o", there.string()}).exit_code, 0);
    EXPECT_TRUE(eventually(
        [&] {
            return log_text().find("remote control: share: its files are already in " + there.string()) !=
                   std::string::npos;
        },
        90s))
        << log_text();
    const std::optional<ipc::DownloadInfo> refused = torrent_row();
    ASSERT_TRUE(refused) << log_text();
    EXPECT_EQ(refused->status, "Error");
    EXPECT_EQ(refused->error.value_or(""), "its files are already in " + there.string());
    EXPECT_EQ(refused->kind, "torrent");
    EXPECT_FALSE(refused->size) << "its file list was never taken";
    EXPECT_EQ(platform::read_file(there / "share" / "a.bin").value_or(""), "mine");

    ASSERT_EQ(cli({"add", magnet, "-o", downloads.string()}).exit_code, 0);
    ASSERT_TRUE(eventually([&] { return added_torrent_row().has_value(); }, 90s)) << log_text();
    // The same torrent again, wherever it is asked to go: the list keeps the one it has.
    ASSERT_EQ(cli({"add", magnet, "-o", there.string()}).exit_code, 0);
    EXPECT_TRUE(eventually(
        [&] { return log_text().find("share: this torrent is in the list already") != std::string::npos; },
        90s))
        << log_text();
    auto list = ipc::read_list_answer(line_of(cli({"status"})));
    ASSERT_TRUE(list);
    EXPECT_EQ(std::ranges::count_if(list->downloads,
                                    [](const ipc::DownloadInfo& d) { return d.kind == "torrent" && d.size; }),
              1);
    server->stop();
}

TEST_F(HeadlessTorrents, AForeignFileAtTheDestinationDeclinesTheStartAtOnceAndStaysUntouched) {
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start(server));
    ASSERT_EQ(cli({"add", magnet, "-o", downloads.string(), "--later"}).exit_code, 0);
    ASSERT_TRUE(eventually([&] { return added_torrent_row().has_value(); }, 60s)) << log_text();
    EXPECT_EQ(added_torrent_row()->status, "Queued");
    // Someone else's file appears where the torrent's would go; nobody can allow it without a window.
    const fs::path foreign = downloads / "share" / "sub" / "b.bin";
    fs::create_directories(foreign.parent_path());
    ASSERT_TRUE(platform::write_text_file(foreign, "someone else's"));
    const std::string id = std::to_string(torrent_row()->id);
    EXPECT_EQ(line_of(cli({"start", id})), R"({"done":[)" + id + R"(],"skipped":[]})");
    ASSERT_TRUE(eventually(
        [&] {
            auto row = torrent_row();
            return row && row->status == "Error";
        },
        60s))
        << log_text();
    EXPECT_EQ(platform::read_file(foreign).value_or(""), "someone else's");
    EXPECT_FALSE(fs::exists(downloads / "share" / "a.bin"));
    const std::string logged = log_text();
    EXPECT_NE(logged.find(foreign.string()), std::string::npos) << logged;
    EXPECT_NE(
        logged.find("The torrent was not started because permission to use existing files was declined."),
        std::string::npos)
        << logged;
    server->stop();
}

TEST_F(HeadlessTorrents, WithPublicTrackersOnTheServerFetchesTheListIntoTheTorrentsFolder) {
    ASSERT_NO_FATAL_FAILURE(
        serve_public_trackers("udp://tracker.example.org:1337/announce\nhttp://10.0.0.1/announce\n", " "));

    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start(server));
    const fs::path cache = data / "torrents" / "public-trackers.json";
    ASSERT_TRUE(eventually(
        [&] {
            return platform::read_file(cache).value_or("").find("tracker.example.org") != std::string::npos;
        },
        30s))
        << log_text();
    // Refused trackers are left out; the list is fetched once, not every pass.
    EXPECT_EQ(platform::read_file(cache).value_or("").find("10.0.0.1"), std::string::npos);
    EXPECT_TRUE(eventually(
        [&] {
            return log_text().find("public trackers: 1 from " + lists->url("/trackers.txt")) !=
                   std::string::npos;
        },
        10s))
        << log_text();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(lists->hits("/trackers.txt"), 1u);
    server->stop();
}

TEST_F(HeadlessTorrents, ANewTorrentGetsThePublicTrackerList) {
    ASSERT_NO_FATAL_FAILURE(serve_public_trackers("http://203.0.113.7:6969/announce\n"));

    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start(server));
    ASSERT_TRUE(
        eventually([&] { return log_text().find("public trackers: 1 from") != std::string::npos; }, 30s))
        << log_text();
    ASSERT_NO_FATAL_FAILURE(add_magnet_until_complete(*server));
    // The kept .torrent, which every start hands the engine, carries the public tracker after its own.
    const std::string kept =
        platform::read_file(data / "torrents" / "files" / (hash + ".torrent")).value_or("");
    EXPECT_NE(kept.find("http://203.0.113.7:6969/announce"), std::string::npos);
    EXPECT_NE(kept.find(torrent::testing::kLabAnnounce), std::string::npos);
    std::string list;
    EXPECT_TRUE(eventually(
        [&] {
            list = platform::read_file(data / "downloads.json").value_or("");
            return list.find(" tracker added from the public list") != std::string::npos;
        },
        30s))
        << list;
    // The version it received is recorded, so the next pass does not offer it again.
    const std::size_t recorded = list.find("\"public_list\":");
    ASSERT_NE(recorded, std::string::npos) << list;
    const std::size_t digit = list.find_first_not_of(" ", recorded + 14);
    EXPECT_NE(list.substr(digit, 2), "0,") << list;
    server->stop();
}

// Five pieces of 2 MiB from a seed held to 512 KiB/s: slow enough to stop the server midway, even when a
// loaded machine asks for the status only every few seconds.
class HeadlessTorrentRestart : public HeadlessTorrents {
  protected:
    HeadlessTorrentRestart() {
        a_size = 4 * 2097152 + 1;
        seed_limit = 1 << 19;
    }
    // Watched until its row is Complete: all its bytes counted and both files the seed's. The row as it
    // stood, the program's, the seed's and the tracker's logs when it does not finish.
    void finishes_whole(std::optional<ipc::DownloadInfo>& row) {
        ASSERT_TRUE(eventually(
            [&] {
                row = torrent_row();
                return row && row->status == "Complete";
            },
            90s))
            << (row ? row->status + " at " + std::to_string(row->downloaded) : "no row") << "\n"
            << log_text() << "\nthe seed:\n"
            << seed->log() << "\nthe tracker:\n"
            << tracker->log();
        EXPECT_EQ(row->downloaded, a.size() + b.size());
        EXPECT_EQ(platform::read_file(downloads / "share" / "a.bin").value_or(""), a);
        EXPECT_EQ(platform::read_file(downloads / "share" / "sub" / "b.bin").value_or(""), b);
    }
};

TEST_F(HeadlessTorrentRestart, SigtermMidwayThenARestartResumesWithoutFetchingKeptPiecesAgain) {
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start(server));
    ASSERT_EQ(cli({"add", magnet, "-o", downloads.string()}).exit_code, 0);
    std::optional<ipc::DownloadInfo> midway;
    ASSERT_TRUE(eventually(
        [&] {
            midway = torrent_row();
            return midway && midway->downloaded >= 2 * 2097152 + 500000;
        },
        90s))
        << log_text();
    // `status` shows the torrent under way: its bytes so far of its size, from its one seed.
    EXPECT_EQ(midway->status, "Downloading");
    EXPECT_EQ(midway->kind, "torrent");
    EXPECT_EQ(midway->size, a.size() + b.size());
    EXPECT_LT(midway->downloaded, a.size() + b.size());
    server->stop();
    ASSERT_TRUE(server->wait_status());
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0);
    // What the session kept: the pieces written, in its piece map.
    EXPECT_TRUE(fs::exists(data / "torrents" / "session" / (hash + ".bitv")));
    // The list was saved with the torrent stopped, not as still downloading.
    auto saved = model::read_list_file(platform::read_file(data / "downloads.json").value_or(""));
    ASSERT_TRUE(saved && saved->items.size() == 1);
    EXPECT_EQ(saved->items.front().status, model::DownloadStatus::Stopped);

    server.reset();
    ASSERT_NO_FATAL_FAILURE(start(server));
    auto row = torrent_row();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, "Stopped");
    const std::string id = std::to_string(row->id);
    EXPECT_EQ(line_of(cli({"start", id})), R"({"done":[)" + id + R"(],"skipped":[]})");
    ASSERT_NO_FATAL_FAILURE(finishes_whole(row));
    EXPECT_EQ(log_text().find("needs permission"), std::string::npos);
    server->stop();

    // The seed sent each byte about once: the pieces kept before the stop were not fetched again (the one
    // piece being written when the stop came may be sent again whole).
    seed->stop();
    const std::string said = seed->log();
    const std::size_t at = said.find("uploaded ");
    ASSERT_NE(at, std::string::npos) << said;
    const std::uint64_t sent = std::stoull(said.substr(at + 9));
    EXPECT_LE(sent, a.size() + b.size() + 2097152) << said;
}

// `status` shows a torrent under way at its speed (the answer's total too), and asking for it again and again
// takes nothing from the run: it goes on and completes with its files whole.
TEST_F(HeadlessTorrentRestart, StatusShowsTheSpeedOfATorrentUnderWayAndAskingChangesNothing) {
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start(server));
    ASSERT_EQ(cli({"add", magnet, "-o", downloads.string()}).exit_code, 0);
    auto torrent_in = [](const ipc::ListAnswer& list) -> std::optional<ipc::DownloadInfo> {
        for (const ipc::DownloadInfo& d : list.downloads)
            if (d.kind == "torrent") return d;
        return std::nullopt;
    };
    std::optional<ipc::ListAnswer> list;
    std::optional<ipc::DownloadInfo> row;
    ASSERT_TRUE(eventually(
        [&] {
            auto read = ipc::read_list_answer(line_of(cli({"status"})));
            if (read) list = *read;
            row = list ? torrent_in(*list) : std::nullopt;
            return row && row->status == "Downloading" && row->speed > 0;
        },
        60s))
        << (list ? ipc::write_list_answer(*list) : "no list") << log_text();
    EXPECT_GE(list->speed, row->speed);
    EXPECT_LT(row->downloaded, a.size() + b.size());
    // Asked again at once: the same torrent, still under way, no bytes lost.
    auto again = ipc::read_list_answer(line_of(cli({"status"})));
    ASSERT_TRUE(again);
    auto next = torrent_in(*again);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, row->id);
    EXPECT_EQ(next->status, "Downloading");
    EXPECT_GE(next->downloaded, row->downloaded);
    ASSERT_NO_FATAL_FAILURE(finishes_whole(row));
    EXPECT_EQ(row->speed, 0u);
    server->stop();
}

// A pause midway and a start in the same run: the torrent goes on from its pieces and finishes.
TEST_F(HeadlessTorrentRestart, APauseMidwayThenAStartInTheSameRunFinishesTheTorrent) {
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start(server));
    ASSERT_EQ(cli({"add", magnet, "-o", downloads.string()}).exit_code, 0);
    std::optional<ipc::DownloadInfo> row;
    ASSERT_TRUE(eventually(
        [&] {
            row = torrent_row();
            return row && row->kind == "torrent" && row->downloaded >= 2097152;
        },
        90s))
        << log_text();
    const std::string id = std::to_string(row->id);
    EXPECT_EQ(line_of(cli({"pause", id})), R"({"done":[)" + id + R"(],"skipped":[]})");
    ASSERT_TRUE(eventually(
        [&] {
            row = torrent_row();
            return row && row->status == "Stopped";
        },
        30s))
        << log_text();
    const std::uint64_t paused = row->downloaded;
    EXPECT_EQ(line_of(cli({"start", id})), R"({"done":[)" + id + R"(],"skipped":[]})");
    // The seed is called again at once: the engine's minute before it calls a peer it had is not waited.
    EXPECT_TRUE(eventually(
        [&] {
            row = torrent_row();
            return row && row->downloaded > paused;
        },
        30s))
        << log_text();
    ASSERT_NO_FATAL_FAILURE(finishes_whole(row));
    server->stop();
}

// A pause midway keeps the row's bytes: what is on disk stays counted, while paused and after a restart.
TEST_F(HeadlessTorrentRestart, APauseMidwayKeepsTheBytesThereInTheRowAlsoAfterARestart) {
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start(server));
    ASSERT_EQ(cli({"add", magnet, "-o", downloads.string()}).exit_code, 0);
    std::optional<ipc::DownloadInfo> midway;
    ASSERT_TRUE(eventually(
        [&] {
            midway = torrent_row();
            return midway && midway->kind == "torrent" && midway->downloaded >= 2 * 2097152;
        },
        90s))
        << log_text();
    const std::string id = std::to_string(midway->id);
    EXPECT_EQ(line_of(cli({"pause", id})), R"({"done":[)" + id + R"(],"skipped":[]})");
    std::optional<ipc::DownloadInfo> paused;
    ASSERT_TRUE(eventually(
        [&] {
            paused = torrent_row();
            return paused && paused->status == "Stopped";
        },
        30s))
        << log_text();
    std::this_thread::sleep_for(2s);  // several passes of the server's loop
    paused = torrent_row();
    ASSERT_TRUE(paused);
    EXPECT_GE(paused->downloaded, midway->downloaded);
    EXPECT_LT(paused->downloaded, a.size() + b.size());
    EXPECT_EQ(paused->size, a.size() + b.size());
    server->stop();
    server.reset();
    ASSERT_NO_FATAL_FAILURE(start(server));
    auto again = torrent_row();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, "Stopped");
    EXPECT_EQ(again->downloaded, paused->downloaded);
    // Started and paused again at once, before the session shows it: still the bytes there.
    const std::string kept_id = std::to_string(again->id);
    EXPECT_EQ(line_of(cli({"start", kept_id})), R"({"done":[)" + kept_id + R"(],"skipped":[]})");
    EXPECT_EQ(line_of(cli({"pause", kept_id})), R"({"done":[)" + kept_id + R"(],"skipped":[]})");
    std::this_thread::sleep_for(2s);
    again = torrent_row();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, "Stopped");
    EXPECT_GE(again->downloaded, paused->downloaded);
    server->stop();
}

}  // namespace
}  // namespace kzo::app
