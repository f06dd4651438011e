// The Download complete window on the real core through the program's door: two files downloaded from a
// loopback nginx each open a window with the served size; Open hands the file to the desktop (an opener that
// writes down what it was given) and closes once it took it; "Don't show this dialog again" with Open folder
// shows the folder, turns the windows off in the settings and keeps the next download's window away.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/loop_pass.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/complete/download_complete_window.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that doesn't exist yet reads as empty text, so it can be polled before the opener has
// run.
std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An opener that writes down each address it is given, and no session bus, so a folder goes to it too.
struct RecordingDesktop {
    // Declared first, so it is there when the members below are built from it and is destroyed
    // after them.
    kzo::testing::TempDir dir{"desktop"};
    fs::path got = dir.path() / "opened.txt";
    std::optional<kzo::testing::ScopedVariable> path, bus;
    RecordingDesktop() {
        const fs::path opener = dir.path() / "xdg-open";
        // The stream is a temporary that closes at the end of this statement, so the script is
        // complete on disk before it is made executable. It appends one line per call, which keeps
        // earlier openings readable.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << got.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        // The script's folder comes first in the search path, so this opener is found before an
        // installed one.
        path.emplace("PATH", dir.path().string() + ":/usr/bin:/bin");
        bus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "no-bus").string());
    }
    bool opened(const std::string& line) const {
        // The line break is part of the match: the folder's path is also the start of the line for
        // "one.bin", and without the break that earlier line would pass for the folder. It polls
        // because the opener runs as a process of its own.
        return kzo::testing::eventually([&] { return read_text(got).find(line + "\n") != std::string::npos; },
                                        20s);
    }
};

bool is_open(const testing::Harness& h, std::uint64_t id) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, dialog_window_id(complete_window_id(id))) != open.end();
}

TEST(DownloadCompleteOnTheCore, FinishedDownloadsOpenTheirWindowsWhoseAnswersReachTheCore) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    // 300 * 1024 + 7 is 307207 bytes, the number looked for in the window's text below.
    const std::string bytes = kzo::testing::random_bytes(300 * 1024 + 7, 5);
    for (const char* name : {"one.bin", "two.bin", "three.bin"})
        ASSERT_TRUE(platform::write_text_file(nginx->root() / name, bytes));
    RecordingDesktop desktop;

    app::testing::CoreFixture f;
    auto core = f.build(app::testing::empty_store());
    // The progress windows are turned off so that they don't mix with the ones tested. The
    // completion windows must start turned on, since the test ends by checking that the tick
    // turned them off.
    app::change_settings(*core, [](model::Settings& s) {
        s.show_complete = true;
        s.show_progress = false;
    });
    const fs::path folder = f.dir.path() / "Downloads";
    fs::create_directories(folder);
    WindowsState windows;
    testing::Harness h({.gpu = false});
    const auto frame = [&](Ui& root) {
        CoreWindowModel door(*core);
        download_complete_windows(door, windows, root);
    };
    // Adds the item to the core's list and starts it by its id; the transfer then moves on while
    // the test polls.
    const auto download = [&](const std::string& name) {
        app::NewDownload d;
        d.url = nginx->url("/" + name);
        d.dest = folder / name;
        const std::uint64_t id =
            app::add_to_list(core->command_context().store, core->command_context().settings, std::move(d));
        app::start_download(core->command_context().starter(), id, false);
        return id;
    };
    // Each try runs one tick of the core's loop and then one frame, so a finished download can
    // reach its window between two checks. This is the only place where the test ticks the core.
    const auto until = [&](const std::function<bool()>& done) {
        return kzo::testing::eventually(
            [&] {
                app::run_loop_tick(core->tick_context(), core->power);
                h.run(frame);
                return done();
            },
            60s, 20ms);
    };

    const std::uint64_t one = download("one.bin");
    const std::uint64_t two = download("two.bin");
    ASSERT_TRUE(until([&] { return is_open(h, one) && is_open(h, two); }))
        << core->completion.windows.size() << " windows";
    // The number stands between the Unicode isolates U+2066 and U+2069, which keep its digits in
    // order inside right-to-left text; a search for the plain words would miss it.
    EXPECT_NE(h.access_dump(dialog_window_id(complete_window_id(one))).find("(\u2066307207\u2069 Bytes)"),
              std::string::npos)
        << h.access_dump(dialog_window_id(complete_window_id(one)));

    // Both windows have a button named "Open", so the wanted window gets the focus before the
    // click.
    h.focus_window(dialog_window_id(complete_window_id(one)), true);
    h.run_until_idle(frame);
    h.click_node("button:Open");
    h.run_until_idle(frame);
    ASSERT_TRUE(desktop.opened((folder / "one.bin").string()));
    // The close is waited for after the opener has written its line, as the window stays until the
    // open has been answered.
    ASSERT_TRUE(until([&] { return !is_open(h, one); }))
        << "the window closes once the desktop took the file";
    EXPECT_TRUE(is_open(h, two));
    // Closing the first window without the tick must leave the setting alone.
    EXPECT_TRUE(core->settings->show_complete);

    h.focus_window(dialog_window_id(complete_window_id(two)), true);
    h.run_until_idle(frame);
    // The tick by itself closes nothing; it takes effect when "Open folder" closes the window.
    h.click_node("check-box:Don't show this dialog again");
    h.run_until_idle(frame);
    h.click_node("button:Open folder");
    h.run_until_idle(frame);
    // Checked without polling: the frames run after the click are enough to close the window and
    // carry out the tick.
    EXPECT_FALSE(is_open(h, two));
    EXPECT_TRUE(core->completion.windows.empty());
    EXPECT_FALSE(core->settings->show_complete) << "the tick turned the windows off";
    EXPECT_TRUE(desktop.opened(folder.string())) << read_text(desktop.got);

    const std::uint64_t three = download("three.bin");
    // With no window to wait for, the item's own status tells when the third download is done.
    ASSERT_TRUE(until([&] {
        const model::Item* item = core->find_item(three);
        return item != nullptr && item->status == model::DownloadStatus::Complete;
    }));
    // These extra frames give a window the chance to appear; without them its absence would prove
    // little.
    h.run(frame, 3);
    EXPECT_FALSE(is_open(h, three));
    // The core must hold no record either, so the window is not merely waiting to be shown.
    EXPECT_TRUE(core->completion.windows.empty());
}

}  // namespace
}  // namespace kzo::window
