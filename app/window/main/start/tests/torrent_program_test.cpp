// The real window program under Xvfb with torrents: a command line's add with `-o` opens Add torrent on
// that folder and the download lands there; a second start with a magnet link opens Add torrent in the
// running program, which looks for peers; a file the program did not make at a torrent's destination is
// asked about (No declines and leaves it as it was, Yes uses it) and Exit with the question open still
// ends the program; Torrent settings' OK writes the list file; a magnet copied to the clipboard fills an
// empty Add torrent and is looked up, as one typed there with Return is; a torrent named ".." added straight
// into a folder is listed under its hash.

#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/installed.hpp"

namespace kzo::window::start_testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr std::string_view kForeign = "not the program's";

class TorrentProgram : public WindowProgram {
  protected:
    void SetUp() override {
        WindowProgram::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // One file of five bytes, one piece, no trackers: nobody seeds it, so it never completes.
        const std::string info =
            "d6:lengthi5e4:name15:picked-file.bin12:piece lengthi16384e6:pieces20:" + std::string(20, 'x') +
            "e";
        ASSERT_TRUE(platform::write_text_file(torrent, "d4:info" + info + "e"));
        model::Settings settings = model::default_settings();
        settings.torrent_dht = false;
        settings.torrent_lsd = false;
        settings.torrent_upnp = false;
        settings.torrent_public_trackers = false;
        settings.automation_api = true;
        settings.category_dirs = {{"General", downloads.string()}};
        ASSERT_NO_FATAL_FAILURE(start_testing::write_list(data, settings));
        // The Torrents category's folder is there, so the adds ask no create-folder question.
        fs::create_directories(downloads / "Torrents");
    }

    kzo::testing::ServerProcess started() {
        auto program = start();
        EXPECT_TRUE(program) << program.error();
        if (!program) return kzo::testing::ServerProcess{};
        EXPECT_TRUE(wait_for_window(kTitle, true)) << program->log();
        EXPECT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
        EXPECT_TRUE(wait_for_log("first frame drawn")) << log_text();
        return std::move(*program);
    }

    void cli(std::vector<std::string> args) {
        const auto done = run(kzo::testing::kProgram + std::string("-cli"), std::move(args));
        EXPECT_EQ(done.exit_code, 0) << done.out << done.err;
    }

    // Clicks the button until the window of that dump name closes.
    void press_until_closed(const std::string& window, const std::string& title, const std::string& button) {
        std::string id;
        ASSERT_TRUE(eventually(
            [&] {
                const auto ids = windows_titled(title, true);
                if (!ids.empty()) id = ids.front();
                return !id.empty() && middle_of(window, "button \"" + button + "\"").has_value();
            },
            60s))
            << access(window) << log_text();
        EXPECT_TRUE(eventually(
            [&] {
                if (windows_titled(title, true).empty()) return true;
                (void)click_node(window, id, "button \"" + button + "\"");
                return false;
            },
            60s, 1s))
            << access(window) << log_text();
    }

    // Add torrent listing the test's torrent, then the button pressed.
    void add_listed(const std::string& button) {
        ASSERT_TRUE(eventually(
            [&] { return access("add-torrent").find("picked-file.bin") != std::string::npos; }, 60s))
            << access("add-torrent") << log_text();
        press_until_closed("add-torrent", "Add torrent", button);
    }

    // The saved list's text once it names `text`.
    std::string list_naming(const std::string& text) {
        std::string list;
        EXPECT_TRUE(eventually(
            [&] {
                list = platform::read_file(data / "downloads.json").value_or("");
                return list.find(text) != std::string::npos;
            },
            30s))
            << list;
        return list;
    }

    fs::path torrent = home.path() / "picked.torrent";
};

TEST_F(TorrentProgram, ACommandLineFolderIsWhereTheAddGoesAndASecondStartWithAMagnetOpensAddTorrent) {
    auto program = started();
    ASSERT_TRUE(program.running());
    const fs::path chosen = home.path() / "chosen by -o";
    fs::create_directories(chosen);
    cli({"add", torrent.string(), "-o", chosen.string()});
    ASSERT_TRUE(
        eventually([&] { return access("add-torrent").find(chosen.string()) != std::string::npos; }, 60s))
        << access("add-torrent") << log_text();
    add_listed("Download Now");
    // The download goes to the command line's folder.
    const std::string list = list_naming("picked-file.bin");
    EXPECT_NE(list.find((chosen / "picked-file.bin").string()), std::string::npos) << list;

    const std::string magnet = "magnet:?xt=urn:btih:" + std::string(40, 'c') + "&dn=second";
    EXPECT_EQ(run(kzo::testing::kProgram, {magnet}).exit_code, 0);
    // The running program looks it up and tells where it searches: no trackers, the DHT off.
    EXPECT_TRUE(eventually(
        [&] {
            const std::string d = access("add-torrent");
            return d.find("Looking for peers...") != std::string::npos &&
                   d.find("No trackers") != std::string::npos && d.find("DHT off") != std::string::npos;
        },
        60s))
        << access("add-torrent") << log_text();
    EXPECT_EQ(windows_titled("Add torrent", true).size(), 1u);
    exit_program(program);
}

TEST_F(TorrentProgram, AForeignFileAtTheDestinationIsAskedAboutNoKeepsItAndExitEndsWithTheQuestionOpen) {
    auto program = started();
    ASSERT_TRUE(program.running());
    cli({"add", torrent.string()});
    add_listed("Later");
    const std::string list = list_naming("picked-file.bin");
    const fs::path file = downloads / "Torrents" / "picked-file.bin";
    ASSERT_NE(list.find(file.string()), std::string::npos) << list;
    ASSERT_FALSE(fs::exists(file)) << "queued, not started";
    ASSERT_TRUE(platform::write_text_file(file, std::string(kForeign)));

    const auto question_open = [&] {
        return eventually(
            [&] { return access("torrent-file-permission").find("didn't create") != std::string::npos; },
            60s);
    };
    cli({"start", "1"});
    ASSERT_TRUE(question_open()) << access("torrent-file-permission") << log_text();
    press_until_closed("torrent-file-permission", "Use existing torrent files", "No");
    EXPECT_TRUE(wait_for_log("the user declined them, so the start is declined")) << log_text();
    EXPECT_EQ(platform::read_file(file).value_or(""), kForeign) << "left as it was";

    // Asked again on the next start; Exit while it is open answers it and ends the program.
    cli({"start", "1"});
    ASSERT_TRUE(eventually([&] { return !windows_titled("Use existing torrent files", true).empty(); }, 60s))
        << log_text();
    exit_program(program);
    EXPECT_EQ(platform::read_file(file).value_or(""), kForeign);

    // Yes lets the start use the file.
    auto again = started();
    ASSERT_TRUE(again.running());
    cli({"start", "1"});
    ASSERT_TRUE(question_open()) << access("torrent-file-permission") << log_text();
    press_until_closed("torrent-file-permission", "Use existing torrent files", "Yes");
    EXPECT_TRUE(wait_for_log("the user allowed the files that are there (" + file.string() + ")"))
        << log_text();
    exit_program(again);
}

// A torrent named ".." whose two files go straight into the chosen folder (no folder of its own): the list,
// as the console shows it, names it by its hash (it said ".."), and nothing is made beside that folder.
TEST_F(TorrentProgram, ATorrentNamedDotDotAddedStraightIntoAFolderIsListedUnderItsHash) {
    const auto file = [](const std::string& name) {
        return "d6:lengthi5e4:pathl" + std::to_string(name.size()) + ":" + name + "ee";
    };
    const fs::path climbing = home.path() / "climbing.torrent";
    ASSERT_TRUE(platform::write_text_file(
        climbing, "d4:infod5:filesl" + file("first-of-two.txt") + file("second-of-two.txt") +
                      "e4:name2:..12:piece lengthi16384e6:pieces20:" + std::string(20, 'x') + "ee"));
    const fs::path box = home.path() / "box";
    const fs::path chosen = box / "chosen";
    fs::create_directories(chosen);
    auto program = started();
    ASSERT_TRUE(program.running());
    cli({"add", climbing.string(), "-o", chosen.string()});
    ASSERT_TRUE(
        eventually([&] { return access("add-torrent").find("first-of-two.txt") != std::string::npos; }, 60s))
        << access("add-torrent") << log_text();
    const std::string id = windows_titled("Add torrent", true).front();
    const std::string own_folder = "Create a folder for this torrent";
    ASSERT_TRUE(eventually(
        [&] {
            if (line_with(access("add-torrent"), own_folder).find("\" checked") == std::string::npos)
                return true;
            (void)click_node("add-torrent", id, "check-box \"" + own_folder + "\"");
            return false;
        },
        30s, 1s))
        << access("add-torrent");
    press_until_closed("add-torrent", "Add torrent", "Download Now");

    std::optional<ipc::DownloadInfo> listed;
    ASSERT_TRUE(eventually(
        [&] {
            const auto shown = run(kzo::testing::kProgram + std::string("-cli"), {"status"});
            auto list = ipc::read_list_answer(shown.out.substr(0, shown.out.find('\n')));
            if (!list || list->downloads.size() != 1) return false;
            listed = list->downloads.front();
            return true;
        },
        60s))
        << log_text();
    const auto hash_at = listed->url.find("xt=urn:btih:");
    ASSERT_NE(hash_at, std::string::npos) << listed->url;
    const std::string hash = listed->url.substr(hash_at + 12, 40);
    EXPECT_EQ(listed->file, hash);
    EXPECT_NE(listed->url.find("x.kzo=direct"), std::string::npos) << listed->url;
    // The files are made in the folder itself once it starts; the folder's parent holds only it.
    EXPECT_TRUE(eventually(
        [&] { return fs::exists(chosen / "first-of-two.txt") && fs::exists(chosen / "second-of-two.txt"); },
        60s))
        << log_text();
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(box)) beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"chosen"});
    for (const auto& entry : fs::recursive_directory_iterator(chosen))
        EXPECT_EQ(entry.path().parent_path(), chosen) << entry.path();
    exit_program(program);
}

TEST_F(TorrentProgram, TorrentSettingsOkWritesTheListFile) {
    auto program = started();
    ASSERT_TRUE(program.running());
    const auto lsd_on = [&] {
        std::string list = platform::read_file(data / "downloads.json").value_or("");
        std::erase(list, ' ');
        return list.find("\"torrent_lsd\":true") != std::string::npos;
    };
    ASSERT_FALSE(lsd_on());
    send_show(data / "ipc.json", "torrent-settings");
    std::string id;
    ASSERT_TRUE(eventually(
        [&] {
            const auto ids = windows_titled("Torrent settings", true);
            if (!ids.empty()) id = ids.front();
            return !id.empty() &&
                   middle_of("torrent-settings", "check-box \"Find peers on the local network\"").has_value();
        },
        60s))
        << access("torrent-settings") << log_text();
    ASSERT_TRUE(eventually(
        [&] {
            if (line_with(access("torrent-settings"), "Find peers on the local network").find("\" checked") !=
                std::string::npos)
                return true;
            (void)click_node("torrent-settings", id, "check-box \"Find peers on the local network\"");
            return false;
        },
        30s, 1s))
        << access("torrent-settings");
    press_until_closed("torrent-settings", "Torrent settings", "OK");
    EXPECT_TRUE(eventually(lsd_on, 30s)) << platform::read_file(data / "downloads.json").value_or("");
    exit_program(program);
}

TEST_F(TorrentProgram, AMagnetOnTheClipboardFillsAnEmptyAddTorrentAndIsLookedUp) {
    if (!kzo::testing::find_program("xclip")) KZO_SKIP_MISSING() << "xclip is not installed";
    auto program = started();
    ASSERT_TRUE(program.running());
    const std::string magnet = "magnet:?xt=urn:btih:" + std::string(40, 'd') + "&dn=copied";
    // xclip keeps the clipboard until the display ends, as the program that copied the link would.
    ASSERT_TRUE(display->run("xclip", {"-selection", "clipboard", "-i"}, magnet));
    // "Add magnet link..." as the File menu runs it: an empty window that reads the clipboard.
    send_show(data / "ipc.json", "add-magnet");
    EXPECT_TRUE(eventually(
        [&] {
            const std::string d = access("add-torrent");
            return d.find(magnet) != std::string::npos && d.find("Looking for peers...") != std::string::npos;
        },
        60s))
        << access("add-torrent") << log_text();
    EXPECT_EQ(windows_titled("Add torrent", true).size(), 1u);
    exit_program(program);
}

TEST_F(TorrentProgram, AMagnetTypedIntoAnEmptyAddTorrentWithReturnIsLookedUp) {
    auto program = started();
    ASSERT_TRUE(program.running());
    send_show(data / "ipc.json", "add-magnet");
    ASSERT_TRUE(wait_for_window("Add torrent", true, 60s)) << log_text();
    const std::string id = windows_titled("Add torrent", true).front();
    const auto props = display->run("xprop", {"-id", id, "WM_NAME", "WM_CLASS"});
    ASSERT_TRUE(props);
    EXPECT_NE(props->find("\"Add torrent\""), std::string::npos) << *props;
    EXPECT_NE(props->find("\"kivodownloadmanager\""), std::string::npos) << *props;
    // The box has the keys: the magnet typed there and Return look it up.
    const std::string magnet = "magnet:?xt=urn:btih:" + std::string(40, 'e') + "&dn=typed";
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    ASSERT_TRUE(eventually(
        [&] { return access("add-torrent").find("\"Torrent\" focused") != std::string::npos; }, 30s, 100ms))
        << access("add-torrent");
    ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "10", magnet}));
    ASSERT_TRUE(eventually(
        [&] { return access("add-torrent").find("value=\"" + magnet + "\"") != std::string::npos; }, 30s,
        100ms))
        << access("add-torrent");
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    EXPECT_TRUE(eventually(
        [&] { return access("add-torrent").find("Looking for peers...") != std::string::npos; }, 60s))
        << access("add-torrent") << log_text();
    exit_program(program);
}

}  // namespace
}  // namespace kzo::window::start_testing
