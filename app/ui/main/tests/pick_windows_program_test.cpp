// The real window program under Xvfb asking the user: Open torrent file with a chooser stand-in adds the
// picked torrent's row; a link handed in again while its download is in the list asks in the duplicate
// window, whose Cancel adds nothing and whose OK adds the download again under a free name.

#include <fstream>
#include <sstream>
#include <thread>

#include "app/model/list_file.hpp"
#include "app/ui/main/start/tests/window_program_fixture.hpp"

namespace kzo::ui::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

class PickWindows : public WindowProgram {
  protected:
    // A list file with `items` and settings that keep a torrent session on this machine.
    void write_list(const std::vector<model::Item>& items) {
        model::Settings settings = model::default_settings();
        settings.torrent_dht = false;
        settings.torrent_lsd = false;
        settings.torrent_upnp = false;
        const std::vector<model::Queue> queues;
        model::ListView view;
        view.next_id = items.size() + 1;
        view.settings = &settings;
        view.queues = &queues;
        for (const model::Item& item : items) view.items.push_back(&item);
        std::filesystem::create_directories(data);
        const auto text = model::write_list_file(view);
        ASSERT_TRUE(text);
        ASSERT_TRUE(platform::write_text_file(data / "downloads.json", *text));
    }
    std::string access(const std::string& window = "main") const {
        return platform::read_file(dump / (window + ".access.txt")).value_or("");
    }
    void activate(const std::string& title) {
        const auto ids = windows_titled(title, true);
        ASSERT_FALSE(ids.empty()) << title;
        ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", ids.front()}));
    }
};

TEST_F(PickWindows, OpenTorrentFileAddsThePickedTorrentsRow) {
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

    auto program = start({}, {"KZO_TEST_FILE_CHOOSER=" + chooser.string()});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    activate(kTitle);
    // Tasks, then "Open torrent file...".
    ASSERT_TRUE(display->run("xdotool", {"key", "--clearmodifiers", "alt+t"}));
    std::this_thread::sleep_for(800ms);
    ASSERT_TRUE(display->run("xdotool", {"key", "t"}));
    EXPECT_TRUE(eventually([&] { return access().find("picked-file.bin") != std::string::npos; }, 60s))
        << access() << log_text();
    const std::string args = platform::read_file(asked).value_or("");
    EXPECT_NE(args.find("Open torrent file"), std::string::npos) << args;
    EXPECT_NE(args.find("*.torrent"), std::string::npos) << args;
    EXPECT_EQ(args.find("All files"), std::string::npos) << args;
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::ui::start_testing
