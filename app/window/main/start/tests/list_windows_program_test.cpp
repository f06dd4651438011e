// The list's own windows in the real window program under a private X display: Redownload asks
// "confirm-Redownload", and Yes, pressed on the screen, fetches the finished file again from a loopback
// nginx over the old one; a column hidden in the Columns window by a click on the screen is gone from the
// list's rows and stays gone when the program starts again.

#include <filesystem>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ipc/client.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;
namespace fs = std::filesystem;

std::size_t requests_for(const std::string& log, std::string_view path) {
    std::size_t n = 0;
    for (auto at = log.find(path); at != std::string::npos; at = log.find(path, at + 1)) ++n;
    return n;
}

TEST_F(WindowProgram, RedownloadAsksFirstAndYesFetchesTheFileAgain) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string fresh = kzo::testing::random_bytes(300 * 1024 + 7, 17);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "again.bin", fresh));
    const fs::path file = downloads / "again.bin";
    ASSERT_TRUE(platform::write_text_file(file, "the file finished long ago"));
    model::Item item = finished_download(1, file);
    item.url = nginx->url("/again.bin");
    model::Settings settings = model::default_settings();
    settings.show_complete = false;
    settings.show_start_dialog = false;
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings, {item}));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();

    send_show(data / "ipc.json", "redownload");
    ASSERT_TRUE(eventually(
        [&] { return access("confirm-Redownload").find(R"(label "Download \")") != std::string::npos; }, 30s,
        100ms))
        << access("confirm-Redownload") << log_text();
    EXPECT_EQ(requests_for(nginx->access_log(), "/again.bin"), 0u) << "nothing before the answer";
    EXPECT_EQ(platform::read_file(file).value_or(""), "the file finished long ago");
    ASSERT_TRUE(wait_for_window("Redownload", true, 30s)) << program->log();
    // Yes is the default: Enter in the question's window answers it.
    const std::string asked = windows_titled("Redownload", true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", asked}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(eventually([&] { return windows_titled("Redownload", true).empty(); }, 30s)) << "answered";

    ASSERT_TRUE(eventually([&] { return platform::read_file(file).value_or("") == fresh; }, 60s, 100ms))
        << nginx->access_log() << log_text();
    // Fetched anew (on as many connections as the download opens).
    EXPECT_GE(requests_for(nginx->access_log(), "/again.bin"), 1u) << nginx->access_log();
    EXPECT_FALSE(fs::exists(downloads / "again(2).bin")) << "replaced, not numbered";
    exit_program(*program);
}

TEST_F(WindowProgram, AColumnHiddenInTheColumnsWindowStaysHiddenAfterARestart) {
    const fs::path file = downloads / "sized.bin";
    ASSERT_TRUE(platform::write_text_file(file, "thirteen byte"));
    ASSERT_NO_FATAL_FAILURE(write_list(data, model::default_settings(), {finished_download(1, file)}));
    const auto row = [&] { return line_with(access(), "sized.bin"); };
    {
        auto program = start();
        ASSERT_TRUE(program) << program.error();
        ASSERT_TRUE(wait_for_window()) << program->log();
        ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
        ASSERT_TRUE(eventually([&] { return row().find("13 Bytes") != std::string::npos; }, 30s)) << access();

        send_show(data / "ipc.json", "columns");
        ASSERT_TRUE(eventually(
            [&] { return access("columns").find("check-box \"Size\" checked") != std::string::npos; }, 30s,
            100ms))
            << access("columns") << log_text();
        ASSERT_TRUE(wait_for_window("Columns", true, 30s)) << program->log();
        const std::string id = windows_titled("Columns", true).front();
        ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
        ASSERT_TRUE(eventually([&] { return middle_of("columns", R"(check-box "Size")").has_value(); }, 30s));
        // A click lost while the window manager is busy is made again; one that took is never repeated.
        const auto unticked = [&] {
            return access("columns").find("check-box \"Size\" unchecked") != std::string::npos;
        };
        for (int attempt = 0; attempt < 3 && !unticked(); ++attempt) {
            ASSERT_TRUE(click_node("columns", id, R"(check-box "Size")"));
            (void)eventually(unticked, 10s, 100ms);
        }
        ASSERT_TRUE(unticked()) << access("columns");
        EXPECT_NE(access("columns").find("check-box \"Status\" checked"), std::string::npos)
            << "only the clicked box\n"
            << access("columns");
        ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
        ASSERT_TRUE(eventually([&] { return windows_titled("Columns", true).empty(); }, 30s))
            << "OK closes it";
        ASSERT_TRUE(eventually([&] { return row().find("Bytes") == std::string::npos; }, 30s)) << row();
        EXPECT_NE(row().find("Complete"), std::string::npos) << "the other columns stay\n" << row();
        exit_program(*program);
    }
    // The first run's picture of the list must not answer for the second.
    fs::remove(dump / "main.access.txt");
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(eventually([&] { return row().find("Complete") != std::string::npos; }, 30s)) << access();
    EXPECT_EQ(row().find("Bytes"), std::string::npos) << "still hidden after the restart\n" << row();
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
