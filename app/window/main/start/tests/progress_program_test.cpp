// A download's progress window in the real program under a private X display: a link the console adds
// (without the start dialog) against a throttled loopback nginx opens "NN% name" for the window manager,
// shows the transfer receiving, and closes when the whole file is in; its Pause button, clicked on the
// screen, ends the server's connection and shows the download paused, and Resume finishes the same file;
// minimized with minimize-to-tray on it hides to the tray, and a double click on its row brings it back.

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr const char* kFile = "throttled.bin";
// The window's title as xdotool searches it: the whole percentage, then the name.
constexpr const char* kTitleRegex = "[0-9]+% throttled\\.bin";

// The lines nginx wrote for the file: one for each request it finished or saw broken off.
std::size_t requests_ended(const kzo::testing::NginxServer& nginx) {
    const std::string log = nginx.access_log();
    std::size_t n = 0;
    for (auto at = log.find(kFile); at != std::string::npos; at = log.find(kFile, at + 1)) ++n;
    return n;
}

// A file (768 KiB unless asked) behind nginx sending 64 KiB/s a connection, the program running with one
// connection a download and no start or completion window, and the file added through the console.
class ProgressProgram : public WindowProgram {
  protected:
    void start_throttled_download(std::uint32_t seed, std::size_t kib = 768,
                                  const std::function<void(model::Settings&)>& change = {}) {
        KZO_SKIP_WITHOUT_NGINX();
        kzo::testing::NginxOptions options;
        options.rate_limit = 64 * 1024;
        auto server = kzo::testing::NginxServer::start(options);
        ASSERT_TRUE(server) << server.error();
        nginx.emplace(std::move(*server));
        bytes = kzo::testing::random_bytes(kib * 1024, seed);
        ASSERT_TRUE(platform::write_text_file(nginx->root() / kFile, bytes));

        model::Settings settings = model::default_settings();
        settings.show_start_dialog = false;
        settings.show_complete = false;
        settings.max_connections = 1;  // the rate limit holds for each connection
        if (change) change(settings);
        ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
        auto started = start();
        ASSERT_TRUE(started) << started.error();
        program.emplace(std::move(*started));
        ASSERT_TRUE(wait_for_window()) << program->log();
        ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
        const auto added = run(kzo::testing::kProgram + "-cli",
                               {"add", nginx->url(std::string("/") + kFile), "-o", downloads.string()});
        ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    }

    std::optional<kzo::testing::NginxServer> nginx;
    std::string bytes;
    std::optional<kzo::testing::ServerProcess> program;
};

TEST_F(ProgressProgram, ADownloadsProgressWindowShowsItAndClosesWhenItCompletes) {
    ASSERT_NO_FATAL_FAILURE(start_throttled_download(4));
    if (IsSkipped()) return;

    ASSERT_TRUE(wait_for_window(kTitleRegex, false, 30s)) << log_text();
    const std::vector<std::string> ids = windows_titled(kTitleRegex);
    ASSERT_EQ(ids.size(), 1u);
    const auto props = display->run("xprop", {"-id", ids.front(), "WM_NAME", "WM_CLASS"});
    ASSERT_TRUE(props);
    EXPECT_NE(props->find("% "), std::string::npos) << "the percentage leads the title: " << *props;
    EXPECT_NE(props->find("\"kivodownloadmanager\""), std::string::npos) << *props;
    const std::string window = "progress-1";
    ASSERT_TRUE(eventually(
        [&] { return access(window).find("Status: Receiving data...") != std::string::npos; }, 30s))
        << access(window);
    EXPECT_NE(access(window).find("button \"Pause\""), std::string::npos) << access(window);

    EXPECT_TRUE(eventually([&] { return windows_titled(kTitleRegex).empty(); }, 60s))
        << access(window) << log_text();
    const auto file = platform::read_file(downloads / kFile);
    ASSERT_TRUE(file) << log_text();
    EXPECT_TRUE(*file == bytes) << "the whole file";
    exit_program(*program);
}

TEST_F(ProgressProgram, PauseInTheProgressWindowStopsTheTransferAndResumeFinishesTheFile) {
    ASSERT_NO_FATAL_FAILURE(start_throttled_download(5));
    if (IsSkipped()) return;
    ASSERT_TRUE(wait_for_window(kTitleRegex, false, 30s)) << log_text();
    const std::string window = "progress-1";
    ASSERT_TRUE(eventually(
        [&] { return access(window).find("Status: Receiving data...") != std::string::npos; }, 30s))
        << access(window);
    const std::vector<std::string> ids = windows_titled(kTitleRegex);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(requests_ended(*nginx), 0u) << nginx->access_log();
    // The run button (Pause, Resume) where the body draws it: 311 pt from the left and 234 pt down the
    // content, under our own caption row when the window has one (its height tells).
    const auto click_run_button = [&] {
        const auto g = window_geometry(ids.front());
        ASSERT_TRUE(g);
        const int caption = g->height >= 269 + 32 ? 32 : 0;
        const int x = g->x + 311 + 41;
        const int y = g->y + caption + 28 + 206 + 11;
        ASSERT_TRUE(
            display->run("xdotool", {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
    };

    // Pause: the server sees its one connection go and the window shows the download paused.
    ASSERT_NO_FATAL_FAILURE(click_run_button());
    ASSERT_TRUE(
        eventually([&] { return access(window).find("button \"Resume\"") != std::string::npos; }, 30s))
        << access(window) << log_text();
    EXPECT_NE(access(window).find("Status: Paused"), std::string::npos) << access(window);
    ASSERT_TRUE(eventually([&] { return requests_ended(*nginx) == 1; }, 30s)) << nginx->access_log();
    // The bytes on disk and the list's row stay as they are while paused.
    const auto on_disk = [&] {
        std::uint64_t n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(downloads, ec))
            if (e.is_regular_file()) n += e.file_size();
        return n;
    };
    const std::uint64_t held = on_disk();
    const std::string row = line_with(access(), kFile);
    EXPECT_FALSE(row.empty()) << access();
    std::this_thread::sleep_for(1s);  // a transfer still going would write within this
    EXPECT_EQ(on_disk(), held) << "nothing is received while paused";
    EXPECT_EQ(line_with(access(), kFile), row) << "the row stands still";
    EXPECT_EQ(requests_ended(*nginx), 1u) << "no new request while paused\n" << nginx->access_log();

    // Resume: a new request goes on from the bytes there, and the window closes with the whole file in.
    ASSERT_NO_FATAL_FAILURE(click_run_button());
    EXPECT_TRUE(eventually([&] { return windows_titled(kTitleRegex).empty(); }, 60s))
        << access(window) << log_text();
    const auto file = platform::read_file(downloads / kFile);
    ASSERT_TRUE(file) << log_text();
    EXPECT_TRUE(*file == bytes) << "the same bytes";
    EXPECT_GE(requests_ended(*nginx), 2u) << nginx->access_log();
    exit_program(*program);
}

TEST_F(ProgressProgram, MinimizedToTheTrayItHidesAndADoubleClickOnItsRowBringsItBack) {
    // 2 MiB at 64 KiB/s: half a minute of transfer, time enough to hide it and bring it back.
    ASSERT_NO_FATAL_FAILURE(start_throttled_download(6, 2048, [](model::Settings& s) {
        s.minimize_to_tray = true;
        s.double_click_open = true;  // a double click opens the download, not its properties
    }));
    if (IsSkipped()) return;
    ASSERT_TRUE(wait_for_window(kTitleRegex, true, 30s)) << log_text();
    const std::string window = "progress-1";
    ASSERT_TRUE(eventually(
        [&] { return access(window).find("Status: Receiving data...") != std::string::npos; }, 30s))
        << access(window);
    const std::string shown = windows_titled(kTitleRegex, true).front();

    // Minimized by the window manager: with a tray there (the test mode counts as one) it leaves the screen.
    ASSERT_TRUE(display->run("xdotool", {"windowminimize", "--sync", shown}));
    ASSERT_TRUE(eventually([&] { return windows_titled(kTitleRegex).empty(); }, 30s))
        << "hidden, not only minimized\n"
        << log_text();
    EXPECT_NE(line_with(access(), kFile), "") << "the download goes on in the list\n" << access();

    // A double click on its row in the list shows it again, on the screen and not minimized.
    const auto row = click_down_the_list(
        [&] { return line_with(access(), kFile).find(" selected") != std::string::npos; });
    ASSERT_TRUE(row) << access();
    std::this_thread::sleep_for(600ms);  // the selecting click is no half of the double click
    ASSERT_TRUE(display->run("xdotool", {"mousemove", std::to_string(row->first), std::to_string(row->second),
                                         "click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(wait_for_window(kTitleRegex, true, 30s)) << access() << log_text();
    const std::string back = windows_titled(kTitleRegex, true).front();
    const auto state = display->run("xprop", {"-id", back, "WM_STATE", "_NET_WM_STATE"});
    ASSERT_TRUE(state);
    EXPECT_NE(state->find("Normal"), std::string::npos) << *state;
    EXPECT_EQ(state->find("_NET_WM_STATE_HIDDEN"), std::string::npos) << *state;
    EXPECT_TRUE(eventually(
        [&] { return access(window).find("Status: Receiving data...") != std::string::npos; }, 30s))
        << access(window);
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
