// Download File Info in the real program under a private X display: a link handed in by the console's
// `add` (with the start dialog on, as it is by default) opens its window instead of being added, titled
// for the window manager, with the address and the size the loopback nginx gave; nothing is in the list
// until the window answers, and Escape closes it with nothing added. With the start dialog off the same
// command adds the link at once.

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr const char* kFileInfoTitle = "Download File Info";

TEST_F(WindowProgram, AConsoleLinkOpensDownloadFileInfo) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(512 * 1024, 9);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "pack.zip", bytes));
    const std::string address = nginx->url("/pack.zip");

    model::Settings settings = model::default_settings();
    settings.start_immediately = false;  // nothing starts before the window answers
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    const auto added = run(kzo::testing::kProgram + "-cli", {"add", address});
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;

    ASSERT_TRUE(wait_for_window(kFileInfoTitle, false, 30s)) << log_text();
    const std::vector<std::string> ids = windows_titled(kFileInfoTitle);
    ASSERT_EQ(ids.size(), 1u);
    const auto name = display->run("xprop", {"-id", ids.front(), "WM_NAME", "WM_CLASS"});
    ASSERT_TRUE(name) << "xprop";
    EXPECT_NE(name->find("\"Download File Info\""), std::string::npos) << *name;
    EXPECT_NE(name->find("\"kivodownloadmanager\""), std::string::npos) << *name;
    ASSERT_TRUE(eventually(
        [&] {
            const std::string tree = access("file-info");
            return tree.find("value=\"" + address + "\"") != std::string::npos &&
                   tree.find("Size: 512.00  KB") != std::string::npos;
        },
        30s, 100ms))
        << access("file-info");
    EXPECT_EQ(access().find("pack.zip"), std::string::npos) << "not in the list before the window answers";

    bool closed = false;
    for (int attempt = 0; attempt < 4 && !closed; ++attempt) {
        const std::vector<std::string> open = windows_titled(kFileInfoTitle);
        if (open.empty()) break;
        (void)display->run("xdotool", {"windowactivate", "--sync", open.front()});
        (void)display->run("xdotool", {"key", "--clearmodifiers", "Escape"});
        closed = eventually([&] { return windows_titled(kFileInfoTitle).empty(); }, 15s);
    }
    EXPECT_TRUE(closed) << log_text();
    exit_program(*program);
    const auto list = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(list);
    const auto saved = model::read_list_file(*list);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->items.empty()) << "Escape added nothing";
}

TEST_F(WindowProgram, WithoutTheStartDialogAConsoleLinkIsAddedAtOnce) {
    model::Settings settings = model::default_settings();
    settings.show_start_dialog = false;
    settings.only_add_to_queue = true;  // nothing goes out
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings, {}));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    const auto added = run(kzo::testing::kProgram + "-cli", {"add", "http://127.0.0.1:9/at-once.bin"});
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
    EXPECT_TRUE(eventually([&] { return access().find("at-once.bin") != std::string::npos; }, 30s))
        << access() << log_text();
    EXPECT_TRUE(windows_titled(kFileInfoTitle).empty());
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
