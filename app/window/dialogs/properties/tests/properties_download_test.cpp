// The properties windows end to end over a real core and a loopback nginx: an address changed in File
// Properties is where the next start fetches from (nginx's log names it, the file holds its bytes), and a
// request header typed in Connection settings goes out with the download (nginx answers with the value it
// received, which becomes the file); a login typed in File Properties goes out with the download, through a
// loopback tinyproxy that asks for the site rule's proxy login, and neither password appears in any line of
// the program's log file (every target at debug), of the download's log, or in the Connection settings
// window's access tree. A download into a folder whose path is as long as Linux refuses (4,096 bytes) ends
// with the path-too-long text in its window, fetches nothing and leaves no file.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/properties/properties_window.hpp"
#include "app/window/dialogs/tests/core_passes.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "crash/logging.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/error_texts.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/environment.hpp"
#include "testing/headless_process.hpp"
#include "testing/nginx_server.hpp"
#include "testing/tinyproxy_server.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using testing::run_until;

constexpr std::string_view kPassword = "pw-Zq81-never-logged";
// tinyproxy reads letters, digits, "-", "." and "_" only.
constexpr std::string_view kProxyPassword = "px-Wd73-never-logged";

bool ended(const testing::RealCore& core, std::uint64_t id) {
    const model::Item* item = core.find(id);
    return item != nullptr &&
           (item->status == model::DownloadStatus::Complete || item->status == model::DownloadStatus::Error);
}

// A stopped download of `file` from nginx, its File Properties window open and focused over the real door.
class PropertiesDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        kzo::testing::NginxOptions options;
        // What the request's X-Kivo-Check header said, as the body; a file behind a login.
        options.extra_locations =
            "location = /echo.bin { default_type application/octet-stream; "
            "return 200 \"header=$http_x_kivo_check\"; }"
            "location = /who.bin { auth_basic \"kivo\"; auth_basic_user_file " +
            users().string() + "; }";
        ASSERT_TRUE(platform::write_text_file(users(), "fiona:{PLAIN}" + std::string(kPassword) + "\n"));
        auto server = kzo::testing::NginxServer::start(options);
        ASSERT_TRUE(server) << server.error();
        nginx.emplace(std::move(*server));
        std::filesystem::create_directories(folder());
    }
    std::filesystem::path folder() const { return core.folder() / "Downloads"; }
    void add_and_open(const std::string& file) { add_and_open(file, folder() / file); }
    std::filesystem::path users() const { return core.folder() / "users"; }
    void add_and_open(const std::string& file, const std::filesystem::path& dest) {
        model::Item item;
        item.url = nginx->url("/" + file);
        item.file_name = file;
        item.dest = dest;
        item.status = model::DownloadStatus::Stopped;
        id = core.add(std::move(item));
        windows.waiting.push_back({app::WindowKind::Properties, id});
        h.run(frame, 2);
        h.focus_window(props(), true);
        h.run_until_idle(frame);
    }
    void start_and_wait() {
        core.select({id}, id);
        door.run(app::Command::plain(app::CommandKind::Resume), id);
        ASSERT_TRUE(run_until(core, h, frame, [&] { return ended(core, id); }))
            << static_cast<int>(core.find(id)->status);
        ASSERT_EQ(core.find(id)->status, model::DownloadStatus::Complete)
            << core.find(id)->error.value_or("");
    }
    ViewportId props() const { return dialog_window_id(properties_window_key(id)); }
    ViewportId connection() const { return dialog_window_id(connection_window_key(id)); }

    std::optional<kzo::testing::NginxServer> nginx;
    testing::RealCore core{app::testing::empty_store()};
    CoreWindowModel door = core.door();
    WindowsState windows;
    testing::Harness h{{.gpu = false}};
    std::function<void(Ui&)> frame = [this](Ui& root) { properties_step(door, windows, root); };
    std::uint64_t id = 0;
};

TEST_F(PropertiesDownload, ANewAddressIsWhereTheNextStartFetchesFrom) {
    if (IsSkipped()) return;
    const std::string fresh = kzo::testing::random_bytes(200 * 1024 + 3, 41);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "old.bin", "the old address's bytes"));
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "new.bin", fresh));
    add_and_open("old.bin");
    h.click_node("text-input:Address");
    h.key(Key::A, {.ctrl = true}).key(Key::Backspace).type(nginx->url("/new.bin"));
    h.run_until_idle(frame);
    h.click_node("button:OK");
    h.run_until_idle(frame);
    ASSERT_EQ(core.find(id)->url, nginx->url("/new.bin"));

    ASSERT_NO_FATAL_FAILURE(start_and_wait());
    const std::string log = nginx->access_log();
    EXPECT_NE(log.find("GET /new.bin"), std::string::npos) << log;
    EXPECT_EQ(log.find("/old.bin"), std::string::npos) << "the old address is never asked\n" << log;
    EXPECT_TRUE(platform::read_file(folder() / "old.bin").value_or("") == fresh) << "the new address's bytes";
}

TEST_F(PropertiesDownload, AHeaderSetInConnectionSettingsReachesTheServer) {
    if (IsSkipped()) return;
    add_and_open("echo.bin");
    h.click_node("button:Connection...");
    h.run_until_idle(frame);
    h.focus_window(props(), false);
    h.focus_window(connection(), true);
    h.run_until_idle(frame);
    h.click_node("multiline-text-input:Request headers, one a line (Name: value)");
    h.key(Key::A, {.ctrl = true}).type("X-Kivo-Check: seen by nginx");
    h.run_until_idle(frame);
    const AccessNode* ok = h.ctx().access().query(connection(), "button:OK");
    ASSERT_NE(ok, nullptr) << h.access_dump(connection());
    h.click(ok->bounds.centre(), connection());
    h.run_until_idle(frame);
    h.focus_window(props(), true);
    h.run_until_idle(frame);
    h.click_node("button:OK");
    h.run_until_idle(frame);
    const std::vector<std::pair<std::string, std::string>> headers{{"X-Kivo-Check", "seen by nginx"}};
    ASSERT_EQ(core.find(id)->own.headers, headers);

    ASSERT_NO_FATAL_FAILURE(start_and_wait());
    EXPECT_EQ(platform::read_file(folder() / "echo.bin").value_or(""), "header=seen by nginx")
        << nginx->access_log();
}

TEST_F(PropertiesDownload, ALoginsPasswordIsInNoLogLine) {
    if (IsSkipped()) return;
    KZO_SKIP_WITHOUT_TINYPROXY();
    const std::string password(kPassword);
    const std::string proxy_password(kProxyPassword);
    auto started = kzo::testing::TinyproxyServer::start({.user = "rosa", .password = proxy_password});
    ASSERT_TRUE(started) << started.error();
    kzo::testing::TinyproxyServer proxy = std::move(*started);
    // The proxy login the connection panel's login rows keep: a site rule's, for the server's address.
    core.change_settings([&](model::Settings& s) {
        model::SiteRule rule;
        rule.site = "127.0.0.1";
        rule.proxy = proxy.address();
        rule.proxy_user = "rosa";
        rule.proxy_pass = proxy_password;
        s.site_rules.push_back(std::move(rule));
    });
    {
        kzo::testing::ScopedVariable everything{"KZO_LOG", "debug"};
        crash::start_logging(core.folder() / "logging", "kzo");
    }
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "who.bin", "only for fiona"));
    add_and_open("who.bin");
    h.click_node("text-input:Login");
    h.run_until_idle(frame);
    h.type("fiona");
    h.run_until_idle(frame);
    h.click_node("text-input:Password");
    h.run_until_idle(frame);
    h.type(password);
    h.run_until_idle(frame);
    // The download's own Connection settings leave the proxy to the rule and show no login of it.
    h.click_node("button:Connection...");
    h.run_until_idle(frame);
    h.focus_window(props(), false);
    h.focus_window(connection(), true);
    h.run_until_idle(frame);
    const std::string shown = h.access_dump(connection());
    EXPECT_NE(shown.find("As in Options"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(proxy_password), std::string::npos) << shown;
    EXPECT_EQ(shown.find("rosa"), std::string::npos) << shown;
    h.key(Key::Escape);
    h.run_until_idle(frame);
    h.focus_window(props(), true);
    h.run_until_idle(frame);
    h.click_node("button:OK");
    h.run_until_idle(frame);
    ASSERT_EQ(door.progress().download_login(id), (std::optional<app::Login>(app::Login{"fiona", password})));
    ASSERT_NO_FATAL_FAILURE(start_and_wait()) << nginx->error_log();
    EXPECT_EQ(platform::read_file(folder() / "who.bin").value_or(""), "only for fiona");
    EXPECT_NE(nginx->access_log().find(" fiona ["), std::string::npos) << "the login went out\n"
                                                                       << nginx->access_log();
    EXPECT_NE(proxy.log().find("/who.bin"), std::string::npos) << "through the proxy, signed in\n"
                                                               << proxy.log();
    crash::flush_logs(5);
    log::set_sink(nullptr);
    const std::string text = platform::read_file(core.folder() / "logging" / "logs" / "kzo.log").value_or("");
    ASSERT_FALSE(text.empty()) << "the program logged nothing";
    EXPECT_EQ(text.find(password), std::string::npos) << text;
    // Nor in a header written out: "fiona:pw-Zq81-never-logged" in Base64.
    EXPECT_EQ(text.find("ZmlvbmE6cHctWnE4MS1uZXZlci1sb2dnZWQ"), std::string::npos) << text;
    // The proxy's: "rosa:px-Wd73-never-logged" in Base64.
    EXPECT_EQ(text.find(proxy_password), std::string::npos) << text;
    EXPECT_EQ(text.find("cm9zYTpweC1XZDczLW5ldmVyLWxvZ2dlZA"), std::string::npos) << text;
    for (const auto& [when, line] : core.find(id)->log) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find(proxy_password), std::string::npos) << line;
    }
}

TEST_F(PropertiesDownload, AFolderOfFourThousandNinetySixBytesEndsWithThePathTooLongText) {
    if (IsSkipped()) return;
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "deep.bin", "never fetched"));
    std::string deep = (core.folder() / "deep").string();
    while (deep.size() < 4096) deep += "/d";
    deep.resize(4096);
    if (deep.back() == '/') deep.back() = 'e';
    const std::filesystem::path dest = std::filesystem::path(deep) / "deep.bin";
    add_and_open("deep.bin", dest);
    core.select({id}, id);
    door.run(app::Command::plain(app::CommandKind::Resume), id);
    ASSERT_TRUE(run_until(core, h, frame, [&] { return ended(core, id); }));
    ASSERT_EQ(core.find(id)->status, model::DownloadStatus::Error);
    const std::string expected = engine::failure_text(engine::fail::PathTooLong{dest.string()});
    EXPECT_EQ(core.find(id)->error, std::optional<std::string>(expected))
        << "not a folder gone with its drive: no drive coming back would help";
    h.run_until_idle(frame);
    const std::string shown = h.access_dump(props());
    EXPECT_NE(shown.find("label \"Result: \u2068" + expected), std::string::npos) << shown;
    EXPECT_EQ(nginx->access_log().find("/deep.bin"), std::string::npos) << nginx->access_log();
    EXPECT_FALSE(std::filesystem::exists(core.folder() / "deep")) << "nothing made on the way";
}

}  // namespace
}  // namespace kzo::window
