// The Proxy / Socks page in the real program under a private X display: the proxy's password typed there
// with OK is what the next download signs in to a loopback tinyproxy with (its log shows the request), and
// the list file the program leaves holds no password, only the credential store's reference to it.

#include <filesystem>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/headless_process.hpp"
#include "testing/nginx_server.hpp"
#include "testing/tinyproxy_server.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

// Matched as plain text against the window's access dump: the role, then the quoted label. The
// same string locates the box for the click and picks out its line when its state is read.
constexpr const char* kPasswordBox = "text-input \"Password\"";
// tinyproxy reads letters, digits, "-", "." and "_" only.
constexpr const char* kPassword = "pw-Hn61-typed-in-options";

TEST_F(WindowProgram, AProxyPasswordTypedInOptionsSignsTheNextDownloadInAndStaysOutOfTheList) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_WITHOUT_TINYPROXY();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "through.bin", std::string(32 * 1024, 't')));
    auto proxy = kzo::testing::TinyproxyServer::start({.user = "rosa", .password = kPassword});
    ASSERT_TRUE(proxy) << proxy.error();
    model::Settings settings = model::default_settings();
    settings.proxy_mode = 3;
    settings.proxy_host = "127.0.0.1";
    // The port comes from the running proxy, so the proxy has to start before the settings are
    // built.
    settings.proxy_port = std::to_string(proxy->port());
    settings.proxy_kind = model::ProxyKind::Http;
    settings.proxy_http = settings.proxy_https = true;
    // Only the user name is written ahead. The password is left out of the settings, so a
    // successful sign-in can only come from what is typed below.
    settings.proxy_user = "rosa";
    write_list(data, settings);
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();

    send_show(data / "ipc.json", "options:proxy");
    ASSERT_TRUE(wait_for_window(kOptionsTitle, true, 30s)) << program->log();
    const std::string id = windows_titled(kOptionsTitle, true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    ASSERT_TRUE(eventually([&] { return middle_of("options", kPasswordBox).has_value(); }, 30s, 100ms))
        << access("options");
    ASSERT_TRUE(click_node("options", id, kPasswordBox));
    // xdotool types into whatever holds the keyboard focus, so keys sent before the box reports
    // focus could land elsewhere.
    ASSERT_TRUE(eventually(
        [&] { return line_with(access("options"), kPasswordBox).find("focused") != std::string::npos; }, 30s,
        100ms))
        << access("options");
    ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "20", kPassword}));
    // Shown masked, one dot a character.
    ASSERT_TRUE(eventually(
        [&] {
            // Three dots right after the opening quote are enough to match, so this shows masking
            // and not the length. That all 24 characters arrived is shown by the sign-in later.
            return line_with(access("options"), kPasswordBox).find("value=\"\u2022\u2022\u2022") !=
                   std::string::npos;
        },
        30s, 100ms))
        << access("options");
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(eventually([&] { return windows_titled(kOptionsTitle, true).empty(); }, 30s, 100ms))
        << "Enter is OK";

    // An exit code of 0 covers the console's add alone; the transfer runs on its own and is
    // followed through the two server logs.
    const auto added = run(kzo::testing::kProgram + "-cli", {"add", nginx->url("/through.bin"), "--silent"});
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
    EXPECT_TRUE(
        eventually([&] { return proxy->log().find("/through.bin") != std::string::npos; }, 60s, 100ms))
        << "the download went through the proxy\n"
        << proxy->log() << program->log();
    // Both logs are needed: a download that bypassed the proxy would reach nginx too, while a
    // request the proxy turned away for lack of a sign-in would never get there.
    EXPECT_TRUE(
        eventually([&] { return nginx->access_log().find("/through.bin") != std::string::npos; }, 60s, 100ms))
        << "and the proxy let it through, signed in\n"
        << proxy->log();
    exit_program(*program);
    // Read after the exit, so this is the list as the program left it. A missing file reads as
    // empty text, which would pass the password check but fail the "keychain:" one.
    const std::string list = platform::read_file(data / "downloads.json").value_or("");
    EXPECT_EQ(list.find(kPassword), std::string::npos) << list;
    EXPECT_NE(list.find("keychain:"), std::string::npos) << list;
}

}  // namespace
}  // namespace kzo::window::start_testing
