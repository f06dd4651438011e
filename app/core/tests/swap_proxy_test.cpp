// A download started by a command straight after the settings swap that changed the proxy goes out through
// the new proxy (a loopback tinyproxy), with no pass of the loop between; the swap back to "no proxy" sends
// the next one straight to the server again.

#include <gtest/gtest.h>

#include "app/core/tests/core_fixture.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/nginx_server.hpp"
#include "testing/tinyproxy_server.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using testing::CoreFixture;
using testing::empty_store;

class SwapProxy : public ::testing::Test {
  protected:
    void TearDown() override {
        if (core) testing::end_all_runs(core->jobs);
    }
    // The settings swap a command makes, then at once the download of `url`, run to its end; its error
    // text when it failed.
    std::optional<std::string> download_after(const std::function<void(model::Settings&)>& change,
                                              const std::string& url, const fs::path& dest) {
        change_settings(core->command_context().settings, change);
        return testing::run_download_to_end(core->command_context(), url, dest);
    }
    CoreFixture f;
    std::unique_ptr<AppCore> core;
};

TEST_F(SwapProxy, TheDownloadAfterTheSwapGoesThroughTheNewProxyAndTheOneAfterTheNextSwapDirect) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_WITHOUT_TINYPROXY();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    auto proxy = kzo::testing::TinyproxyServer::start();
    ASSERT_TRUE(proxy) << proxy.error();
    const std::string body(64 * 1024, 's');
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "through.bin", body));
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "direct.bin", body));
    model::LoadedList store = empty_store();
    // No proxy of the desktop's either: only the swap decides.
    store.settings.proxy_from_browser = false;
    store.settings.proxy_none_chosen = true;
    core = f.build(std::move(store));
    const fs::path downloads = f.dir.path() / "Downloads";
    fs::create_directories(downloads);

    const std::uint16_t port = proxy->port();
    auto through = download_after(
        [port](model::Settings& s) {
            s.proxy_mode = 3;
            s.proxy_host = "127.0.0.1";
            s.proxy_port = std::to_string(port);
            s.proxy_kind = model::ProxyKind::Http;
            s.proxy_http = s.proxy_https = true;
        },
        nginx->url("/through.bin"), downloads / "through.bin");
    ASSERT_FALSE(through) << *through << "\n" << proxy->log();
    EXPECT_EQ(platform::read_file(downloads / "through.bin").value_or(""), body);
    EXPECT_NE(proxy->log().find("/through.bin"), std::string::npos) << proxy->log();

    auto direct = download_after(
        [](model::Settings& s) {
            s.proxy_mode = 0;
            s.proxy_host.clear();
        },
        nginx->url("/direct.bin"), downloads / "direct.bin");
    ASSERT_FALSE(direct) << *direct;
    EXPECT_EQ(platform::read_file(downloads / "direct.bin").value_or(""), body);
    EXPECT_EQ(proxy->log().find("/direct.bin"), std::string::npos) << proxy->log();
}

}  // namespace
}  // namespace kzo::app
