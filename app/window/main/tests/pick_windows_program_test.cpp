// The real window program under Xvfb asking the user: Open torrent file with a chooser stand-in adds the
// picked torrent's row; a link handed in again while its download is in the list asks in the duplicate
// window, whose Cancel adds nothing and whose OK adds the download again under a free name.

#include <fstream>
#include <sstream>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/list_file.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

// The list rows naming `name`.
std::size_t rows_named(const std::string& dump, std::string_view name) {
    std::istringstream in(dump);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(name) != std::string::npos && line.find(" pos=") != std::string::npos) ++n;
    return n;
}

class PickWindows : public WindowProgram {
  protected:
    // A list file with `items` and settings that keep a torrent session on this machine.
    void write_list(const std::vector<model::Item>& items) {
        model::Settings settings = model::default_settings();
        settings.torrent_dht = false;
        settings.torrent_lsd = false;
        settings.torrent_upnp = false;
        settings.category_dirs = {{"General", downloads.string()}};
        ASSERT_NO_FATAL_FAILURE(start_testing::write_list(data, settings, items));
    }
    void activate(const std::string& title) {
        const auto ids = windows_titled(title, true);
        ASSERT_FALSE(ids.empty()) << title;
        ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", ids.front()}));
    }
};

TEST_F(PickWindows, OpenTorrentFileShowsAddTorrentWhoseDownloadNowAddsTheRow) {
    // One file of five bytes, one piece, no trackers.
    const std::string info =
        "d6:lengthi5e4:name15:picked-file.bin12:piece lengthi16384e6:pieces20:" + std::string(20, 'x') + "e";
    const std::filesystem::path torrent = home.path() / "picked.torrent";
    ASSERT_TRUE(platform::write_text_file(torrent, "d4:info" + info + "e"));
    const std::filesystem::path chooser = home.path() / "chooser.sh", asked = home.path() / "asked";
    std::ofstream(chooser) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << asked.string() << "'\necho '"
                           << torrent.string() << "'\n";
    std::filesystem::permissions(chooser, std::filesystem::perms::owner_all);
    write_list({});
    // The Torrents category's folder is there, so Download Now asks no create-folder question.
    std::filesystem::create_directories(downloads / "Torrents");

    auto program = start({}, {"KZO_TEST_FILE_CHOOSER=" + chooser.string()});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    activate(kTitle);
    // Tasks, then "Open torrent file...".
    ASSERT_TRUE(display->run("xdotool", {"key", "--clearmodifiers", "alt+t"}));
    std::this_thread::sleep_for(800ms);
    ASSERT_TRUE(display->run("xdotool", {"key", "t"}));
    // The picked file opens Add torrent with its files; Download Now adds the row.
    ASSERT_TRUE(
        eventually([&] { return access("add-torrent").find("picked-file.bin") != std::string::npos; }, 60s))
        << access("add-torrent") << log_text();
    EXPECT_EQ(access().find("picked-file.bin"), std::string::npos) << "added before the window's answer";
    std::string id;
    ASSERT_TRUE(eventually(
        [&] {
            const auto ids = windows_titled("Add torrent", true);
            if (!ids.empty()) id = ids.front();
            return !id.empty() && middle_of("add-torrent", "button \"Download Now\"").has_value();
        },
        30s))
        << access("add-torrent");
    EXPECT_TRUE(eventually(
        [&] {
            if (access().find("picked-file.bin") != std::string::npos) return true;
            (void)click_node("add-torrent", id, "button \"Download Now\"");
            return false;
        },
        60s, 1s))
        << access("add-torrent") << access() << log_text();
    const std::string args = platform::read_file(asked).value_or("");
    EXPECT_NE(args.find("Open torrent file"), std::string::npos) << args;
    EXPECT_NE(args.find("*.torrent"), std::string::npos) << args;
    EXPECT_EQ(args.find("All files"), std::string::npos) << args;
    exit_program(*program);
}

TEST_F(PickWindows, TheDuplicateWindowSkipsOrAddsTheLinkAgain) {
    model::Item item;
    item.id = 1;
    item.url = "http://127.0.0.1:9/report.pdf";
    item.file_name = "report.pdf";
    item.dest = downloads / "report.pdf";
    item.status = model::DownloadStatus::Stopped;
    write_list({item});
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(eventually([&] { return rows_named(access(), "report.pdf") == 1; }, 30s)) << access();
    const std::string title = "Duplicate download link";
    const auto asked = [&] {
        const auto handed = run(kzo::testing::kProgram + "-cli", {"add", item.url, "--later"});
        EXPECT_EQ(handed.exit_code, 0) << handed.out << handed.err;
        ASSERT_TRUE(wait_for_window(title, true, 30s)) << log_text();
        ASSERT_TRUE(eventually(
            [&] {
                const std::string d = access("duplicate");
                return d.find("This address is already in the list of downloads:") != std::string::npos &&
                       d.find("report.pdf") != std::string::npos;
            },
            30s))
            << access("duplicate");
        const std::string d = access("duplicate");
        EXPECT_NE(d.find("radio-button \"Add the duplicate with a numbered file name\" checked"),
                  std::string::npos)
            << d;
        EXPECT_NE(d.find("Add the duplicate and overwrite the existing file"), std::string::npos) << d;
        EXPECT_NE(d.find("If existing file is complete, show download complete dialog; otherwise resume it."),
                  std::string::npos)
            << d;
        activate(title);
        // The window has the keyboard before the key goes.
        const std::string id = windows_titled(title, true).front();
        ASSERT_TRUE(eventually(
            [&] {
                const auto active = display->run("xdotool", {"getactivewindow"});
                return active && active->substr(0, active->find('\n')) == id;
            },
            30s));
        std::this_thread::sleep_for(300ms);
    };

    // Skip: Escape closes the window and nothing is added.
    asked();
    ASSERT_TRUE(display->run("xdotool", {"key", "Escape"}));
    EXPECT_TRUE(eventually([&] { return windows_titled(title, true).empty(); }, 30s));
    EXPECT_TRUE(wait_for_log("duplicate link not added", 30s)) << log_text();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(rows_named(access(), "report.pdf"), 1u) << access();

    // Add again: Enter takes the chosen "numbered file name", and a second download of the link is listed.
    asked();
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    EXPECT_TRUE(eventually([&] { return windows_titled(title, true).empty(); }, 30s));
    EXPECT_TRUE(eventually([&] { return rows_named(access(), "report.pdf") == 2; }, 30s)) << access();
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
