// A download whose proxy a fetched proxy script names: the script comes from a web server on this
// computer, names a real proxy, and the file must arrive through that proxy.

#include <gtest/gtest.h>

#include <atomic>

#include "app/core/intake/upkeep/pac_fetch.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "engine/net/proxy/pac_run.hpp"
#include "engine/net/proxy/pac_scripts.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/nginx_server.hpp"
#include "testing/tinyproxy_server.hpp"

namespace kzo::app {
namespace {

using namespace core_names;

class PacProxyDownload : public ::testing::Test {
  protected:
    void SetUp() override { net::use_pac_runner(fs::path(KZO_BIN_DIR) / "kivodownloadmanager-pac"); }
    void TearDown() override {
        if (core) testing::end_all_runs(core->jobs);
        net::use_pac_runner(std::nullopt);
    }
    // Adds the download of `url` and runs it to its end; the outcome's error text, with the item's log,
    // when it failed. A loaded machine retries the first connections when the script's run misses its
    // deadline.
    std::optional<std::string> download(const std::string& url, const fs::path& dest) {
        std::optional<std::string> failed =
            testing::run_download_to_end(core->command_context(), url, dest, std::chrono::seconds(120));
        if (!failed) return failed;
        for (const auto& entry : core->items().back().log) *failed += "\n  " + entry.second;
        return failed;
    }
    CoreFixture f;
    std::unique_ptr<AppCore> core;
};

TEST_F(PacProxyDownload, TheFileComesThroughTheProxyTheFetchedScriptNames) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_WITHOUT_TINYPROXY();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    auto proxy = kzo::testing::TinyproxyServer::start();
    ASSERT_TRUE(proxy) << proxy.error();
    const std::string body(96 * 1024, 'p');
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "through.bin", body));
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "direct.bin", body));
    // Only through.bin goes through the proxy, so the proxy's log tells the two apart.
    const std::string script =
        "function FindProxyForURL(url, host) {\n"
        "  if (shExpMatch(url, \"*/through.bin\")) return \"PROXY 127.0.0.1:" +
        std::to_string(proxy->port()) + "\";\n  return \"DIRECT\";\n}\n";
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "proxy.pac", script));

    model::LoadedList store = empty_store();
    store.settings.proxy_mode = 2;
    store.settings.proxy_script = nginx->url("/proxy.pac");
    core = f.build(std::move(store));
    const fs::path downloads = f.dir.path() / "Downloads";
    fs::create_directories(downloads);

    std::atomic<bool> fetched{false};
    spawn_pac_fetch(core->settings->proxy_script, core->network.own_request_options(), *core->runtime,
                    core->network.scripts(), [&](bool stored) { fetched = stored; });
    ASSERT_TRUE(eventually([&] { return fetched.load(); }));

    auto through = download(nginx->url("/through.bin"), downloads / "through.bin");
    ASSERT_FALSE(through) << *through;
    auto direct = download(nginx->url("/direct.bin"), downloads / "direct.bin");
    ASSERT_FALSE(direct) << *direct;
    EXPECT_EQ(platform::read_file(downloads / "through.bin").value_or(""), body);
    EXPECT_EQ(platform::read_file(downloads / "direct.bin").value_or(""), body);

    const std::string log = proxy->log();
    EXPECT_NE(log.find("/through.bin"), std::string::npos) << log;
    EXPECT_EQ(log.find("/direct.bin"), std::string::npos) << log;
}

}  // namespace
}  // namespace kzo::app
