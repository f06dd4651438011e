// A download's progress window in the real program under a private X display: a link the console adds
// (without the start dialog) against a throttled loopback nginx opens "NN% name" for the window manager,
// shows the transfer receiving, and closes when the whole file is in.

#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::ui::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr const char* kFile = "throttled.bin";
// The window's title as xdotool searches it: the whole percentage, then the name.
constexpr const char* kTitleRegex = "[0-9]+% throttled\\.bin";

TEST_F(WindowProgram, ADownloadsProgressWindowShowsItAndClosesWhenItCompletes) {
    KZO_SKIP_WITHOUT_NGINX();
    kzo::testing::NginxOptions options;
    options.rate_limit = 64 * 1024;
    auto nginx = kzo::testing::NginxServer::start(options);
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(768 * 1024, 4);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / kFile, bytes));

    model::Settings settings = model::default_settings();
    settings.show_start_dialog = false;
    settings.show_complete = false;
    settings.max_connections = 1;  // the rate limit holds for each connection
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    const auto added = run(kzo::testing::kProgram + "-cli",
                           {"add", nginx->url(std::string("/") + kFile), "-o", downloads.string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;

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

}  // namespace
}  // namespace kzo::ui::start_testing
