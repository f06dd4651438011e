// A download's proxy script looks names up with the operating system's resolver: dnsResolve,
// isResolvable and isInNet with a name see what /etc/hosts says.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/net/proxy/pac_run.hpp"
#include "engine/task/tests/download_fixture.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/ports.hpp"

namespace kzo::engine {
namespace {

using namespace test;

class ProxyScriptLookupTest : public ServedDownloadTest {
  protected:
    void SetUp() override {
        ServedDownloadTest::SetUp();
        net::use_pac_runner(std::filesystem::path(KZO_BIN_DIR) / "kivodownloadmanager-pac");
    }
    void TearDown() override { net::use_pac_runner(std::nullopt); }
};

TEST_F(ProxyScriptLookupTest, AScriptThatGoesDirectOnlyWhenLocalhostResolvesDownloadsDirect) {
    // Nothing listens at the proxy: a script whose look-ups fail sends the download nowhere.
    const std::string nowhere = "PROXY 127.0.0.1:" + std::to_string(kzo::testing::free_loopback_port());
    const std::string script =
        "function FindProxyForURL(u, h) {\n"
        "  if (isResolvable('localhost') && dnsResolve('localhost') === '127.0.0.1' &&\n"
        "      isInNet('localhost', '127.0.0.0', '255.0.0.0')) return 'DIRECT';\n"
        "  return '" +
        nowhere +
        "';\n"
        "}";
    server->route("/f", kzo::testing::reply("through the script's choice"));
    auto options = quick_options();
    options.retry_limit = 1;
    options.connection.proxy = net::PacScript{std::make_shared<const std::string>(script)};
    const auto dest = dir.path() / "f.bin";
    auto handle = spawn_download(runtime, target_for(server->url("/f"), dest), options);
    const auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << failure_log_text(result.error());
    EXPECT_EQ(platform::read_file(dest).value_or(""), "through the script's choice");
    EXPECT_GE(server->hits("/f"), 1u) << "straight to the server";
}

}  // namespace
}  // namespace kzo::engine
