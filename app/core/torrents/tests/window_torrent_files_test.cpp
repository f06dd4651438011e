// A running torrent in the window program under Xvfb whose only source is a lab seed that the program can
// find through a tracker alone: while it runs with no peer, a file unticked in its Torrent files window is
// logged on the download and never written (made empty at the start, as every wanted file is, it gets none
// of its bytes, though they share the last piece with the files still wanted); in Add trackers a tracker on
// the local network is refused in the window, and the lab's opentracker typed there is announced to, which
// brings the seed and the rest of the files.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/core/torrents/tests/lab_names.hpp"
#include "i18n/message_format.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/installed.hpp"
#include "testing/netns.hpp"
#include "testing/places.hpp"
#include "testing/shell_output.hpp"
#include "testing/torrent_lab.hpp"
#include "testing/xvfb_display.hpp"
#include "torrent/tests/seeded_swarm.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::app {
namespace {

using namespace lab_names;

KZO_IN_FRESH_NETWORK_NAMESPACE();

class WindowTorrentFiles : public kzo::testing::ServerFixture, protected torrent::testing::SeededSwarm {
  protected:
    WindowTorrentFiles() : ServerFixture("torrent-files") {}

    void SetUp() override {
        KZO_SKIP_WITHOUT_SWARM();
        KZO_SKIP_IF_MISSING("/usr/bin/mktorrent", "mktorrent");
        KZO_SKIP_WITHOUT_XVFB(true);
        fs::create_directories(downloads);
        // Three pieces of 2 MiB for a.bin, whose last byte opens the fourth, which b.bin and z.bin end.
        const fs::path share = home.path() / "seed" / "share";
        fs::create_directories(share);
        a = kzo::testing::random_bytes(3 * 2097152 + 1, 11);
        b = kzo::testing::random_bytes(1000, 12);
        ASSERT_TRUE(platform::write_text_file(share / "a.bin", a));
        ASSERT_TRUE(platform::write_text_file(share / "b.bin", b));
        z = kzo::testing::random_bytes(1000, 13);
        ASSERT_TRUE(platform::write_text_file(share / "z.bin", z));
        // mktorrent lists the files in name order: z.bin last. The program's copy names no tracker; the
        // seed's, of the same info hash, announces to the lab's.
        torrent_file = home.path() / "share.torrent";
        const fs::path seeds = home.path() / "seed.torrent";
        for (const auto& [file, tracker_args] :
             {std::pair{torrent_file, std::vector<std::string>{}},
              std::pair{seeds, std::vector<std::string>{"-a", torrent::testing::kLabAnnounce}}}) {
            platform::ProcessSpec make;
            make.program = "/usr/bin/mktorrent";
            make.args = {"-l", "21", "-o", file.string()};
            make.args.insert(make.args.end(), tracker_args.begin(), tracker_args.end());
            make.args.push_back(share.string());
            const auto made = platform::run_process(make);
            ASSERT_TRUE(made && made->exit_code == 0) << (made ? made->err : made.error().text);
        }
        torrent_bytes = platform::read_file(torrent_file).value_or("");
        hash = torrent::info_hash_hex(torrent_bytes).value_or("");
        ASSERT_EQ(hash.size(), 40u);
        ASSERT_EQ(torrent::info_hash_hex(platform::read_file(seeds).value_or("")).value_or(""), hash);
        auto opened = kzo::testing::NetLab::create();
        ASSERT_TRUE(opened) << opened.error();
        lab = std::move(*opened);
        auto started =
            kzo::testing::start_tracker(*lab, torrent::testing::kLabTracker, home.path() / "tracker", {hash});
        ASSERT_TRUE(started) << started.error();
        tracker.emplace(std::move(*started));
        kzo::testing::PeerSpec spec;
        spec.address = "198.51.100.10/24";
        spec.torrent = seeds;
        spec.save = share.parent_path();
        auto seeded = kzo::testing::start_peer(*lab, spec, true);
        ASSERT_TRUE(seeded) << seeded.error();
        seed.emplace(std::move(*seeded));
    }

    // The peers still downloading the torrent that the tracker knows, from its scrape.
    // One figure of the tracker's scrape of the torrent ("incomplete": peers still fetching; "downloaded":
    // peers that told it they completed).
    int tracker_figure(const std::string& name) const {
        std::string escaped;
        for (std::size_t i = 0; i + 1 < hash.size(); i += 2) escaped += "%" + hash.substr(i, 2);
        const std::string scrape = kzo::testing::shell_output(
            "curl -s --max-time 5 'http://" + kzo::testing::host_of(torrent::testing::kLabTracker) +
            ":6969/scrape?info_hash=" + escaped + "'");
        const std::string word = std::to_string(name.size()) + ":" + name + "i";
        const auto at = scrape.find(word);
        return at == std::string::npos ? 0 : std::atoi(scrape.c_str() + at + word.size());
    }
    int tracker_leechers() const { return tracker_figure("incomplete"); }
    // Whether the program announced to the tracker: as a peer still fetching, or, over a fast loopback,
    // already as one that completed through the seed the tracker named.
    bool tracker_heard_from_us() const { return tracker_leechers() > 0 || tracker_figure("downloaded") > 0; }
    std::string shown(const std::string& window) const {
        return i18n::strip_isolates(platform::read_file(dump / (window + ".access.txt")).value_or(""));
    }
    // The window's access line of the check box whose name ends with `name`; empty when there is none.
    std::string check_box_line(const std::string& window, const std::string& name) const {
        const std::string text = shown(window);
        for (std::size_t at = text.find(name + "\""); at != std::string::npos;
             at = text.find(name + "\"", at + 1)) {
            const std::size_t begin = text.rfind('\n', at) + 1;
            const std::string line = text.substr(begin, text.find('\n', at) - begin);
            if (line.find("check-box \"") != std::string::npos) return line;
        }
        return {};
    }
    std::string window_id(const std::string& title) {
        const auto found = display->run("xdotool", {"search", "--name", "^" + title + "$"});
        return found && !found->empty() ? found->substr(0, found->find('\n')) : std::string();
    }
    // A click in the middle of the window's first node beginning with `start` and holding `part`.
    bool click(const std::string& window, const std::string& title, std::string_view start,
               std::string_view part = "") {
        const std::string id = window_id(title);
        const auto at = kzo::testing::node_middle(dump / (window + ".places.txt"), start, part);
        return !id.empty() && at &&
               display->run("xdotool", {"mousemove", "--window", id, std::to_string(at->first),
                                        std::to_string(at->second), "click", "1"});
    }

    std::optional<ipc::DownloadInfo> torrent_row() {
        return row_where([](const ipc::DownloadInfo& d) { return d.url.starts_with("magnet:"); });
    }
    std::uint64_t torrent_row_id() {
        const auto row = torrent_row();
        return row ? row->id : 0;
    }

    // `act` until `done` holds, each act given 10 s to show in the window before it is done again.
    static bool act_until(const std::function<bool()>& done, const std::function<bool()>& act,
                          std::chrono::seconds limit = 60s) {
        return eventually([&] { return done() || (act() && eventually(done, 10s)); }, limit, 1s);
    }
    bool ticked(const std::string& window, const std::string& name) const {
        return check_box_line(window, name).find(" checked") != std::string::npos;
    }
    bool unticked(const std::string& window, const std::string& name) const {
        return check_box_line(window, name).find(" unchecked") != std::string::npos;
    }
    bool gone(const std::string& title) { return window_id(title).empty(); }

    // Add torrent of the .torrent file, once its three files are listed: Download Now, and the torrent runs.
    void start_download() {
        ASSERT_EQ(cli({"add", torrent_file.string(), "-o", downloads.string()}).exit_code, 0);
        ASSERT_TRUE(eventually(
            [&] { return shown("add-torrent").find("Selected: 3 files") != std::string::npos; }, 90s))
            << shown("add-torrent") << log_text();
        ASSERT_TRUE(act_until([&] { return gone("Add torrent"); },
                              [&] { return click("add-torrent", "Add torrent", "button \"Download Now\""); }))
            << shown("add-torrent") << log_text();
        ASSERT_EQ(line_of(cli({"api", "on"})), R"({"api":true})");
        ASSERT_TRUE(eventually(
            [&] {
                const auto row = torrent_row();
                return row && row->status == "Downloading";
            },
            90s))
            << log_text();
    }
    // The Torrent files window of the first download: z.bin unticked, then closed.
    void untick_last_file() {
        ASSERT_EQ(run_program({"/show", "torrent-files"}).exit_code, 0);
        const std::string files = "torrent-files-" + std::to_string(torrent_row_id());
        ASSERT_TRUE(act_until([&] { return unticked(files, "z.bin"); },
                              [&] {
                                  return ticked(files, "z.bin") &&
                                         click(files, "Torrent files", "check-box \"", "z.bin\"");
                              }))
            << shown(files);
        ASSERT_TRUE(act_until([&] { return gone("Torrent files"); },
                              [&] { return click(files, "Torrent files", "button \"Close\""); }))
            << shown(files);
    }
    // Add trackers on the first download: `text` typed over what its box holds.
    bool type_trackers(const std::string& text) {
        return act_until(
            [&] { return shown("add-trackers").find("value=\"" + text + "\"") != std::string::npos; },
            [&] {
                if (!click("add-trackers", "Add trackers", "multiline-text-input \"Trackers to add to"))
                    return false;
                (void)display->run("xdotool", {"key", "ctrl+a", "BackSpace"});
                return display->run("xdotool", {"type", text}).has_value();
            });
    }
    bool press_ok(const std::function<bool()>& done) {
        return act_until(done, [&] { return click("add-trackers", "Add trackers", "button \"OK\""); });
    }

    fs::path dump = home.path() / "dump";
    std::optional<kzo::testing::XvfbDisplay> display;
    std::string a, b, z;
};

TEST_F(WindowTorrentFiles, AFileUntickedWhileItRunsIsNeverWrittenAndAnAddedTrackerBringsTheSeed) {
    auto started = kzo::testing::XvfbDisplay::start({.window_manager = true});
    ASSERT_TRUE(started) << started.error();
    display.emplace(std::move(*started));
    fs::create_directories(dump);
    auto window = start_window(display->name(), {"KZO_TEST_UI_DUMP=" + dump.string()});
    ASSERT_TRUE(window) << window.error();
    ASSERT_NO_FATAL_FAILURE(start_download());
    ASSERT_NO_FATAL_FAILURE(untick_last_file());
    EXPECT_EQ(torrent_row()->downloaded, 0u) << "no peer yet";
    const std::string chosen = "2 files chosen to download";
    EXPECT_TRUE(eventually(
        [&] {
            return i18n::strip_isolates(platform::read_file(data / "downloads.json").value_or(""))
                       .find(chosen) != std::string::npos;
        },
        30s))
        << "the download's log says " << chosen;

    // Add trackers: a local address is refused in the window; the lab's tracker is taken.
    EXPECT_EQ(tracker_leechers(), 0) << "only the seed has announced";
    ASSERT_EQ(run_program({"/show", "add-trackers"}).exit_code, 0);
    ASSERT_TRUE(type_trackers("http://192.168.1.10/announce")) << shown("add-trackers");
    const std::string refused =
        "A tracker on this computer or the local network is never contacted: http://192.168.1.10/announce";
    ASSERT_TRUE(press_ok([&] { return shown("add-trackers").find(refused) != std::string::npos; }))
        << shown("add-trackers");
    EXPECT_FALSE(gone("Add trackers")) << "a refusal keeps the window";
    const std::string added =
        "http://" + kzo::testing::host_of(torrent::testing::kLabTracker) + ":6969/announce";
    ASSERT_TRUE(type_trackers(added)) << shown("add-trackers");
    ASSERT_TRUE(press_ok([&] { return gone("Add trackers"); })) << shown("add-trackers");
    EXPECT_TRUE(eventually([&] { return tracker_heard_from_us(); }, 60s))
        << tracker->log() << log_text() << platform::read_file(data / "downloads.json").value_or("");

    const fs::path folder = downloads / "share";
    EXPECT_TRUE(eventually(
        [&] {
            return platform::read_file(folder / "a.bin").value_or("") == a &&
                   platform::read_file(folder / "b.bin").value_or("") == b;
        },
        120s))
        << log_text();
    // The last piece came through the tracker with z.bin's bytes: they stay out of it.
    const auto never_written = [&] {
        const std::string kept = platform::read_file(folder / "z.bin").value_or("");
        return kept != z && kept.find_first_not_of('\0') == std::string::npos;
    };
    EXPECT_TRUE(never_written()) << "the unticked file holds none of its bytes";
    EXPECT_EQ(run_program({"/exit"}).exit_code, 0);
    EXPECT_TRUE(eventually([&] { return !window->running(); }, 30s)) << log_text();
    EXPECT_TRUE(never_written());
}

}  // namespace
}  // namespace kzo::app
