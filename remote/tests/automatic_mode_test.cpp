// The automatic listen mode in a network namespace of the test's own, with a link that holds
// 10.0.0.5 and 192.168.1.20: both are bound, the 192.168 address first in the list shown; a public address
// is not; an address that comes later is listened on after the watcher's next look.

#include <gtest/gtest.h>
#include <unistd.h>

#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"

namespace kzo::remote {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int run_ip(std::vector<std::string> args) {
    platform::ProcessSpec spec;
    spec.program = "/usr/sbin/ip";
    spec.args = std::move(args);
    spec.time_limit = 10s;
    auto result = platform::run_process(spec);
    return result && result->exit_code ? *result->exit_code : -1;
}

class AutomaticMode : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0 || !fs::exists("/usr/sbin/ip"))
            GTEST_SKIP() << "network namespaces need root and ip";
        ns = "kzo-remote-" + std::to_string(::getpid());
        if (run_ip({"netns", "add", ns}) != 0) GTEST_SKIP() << "no network namespace can be made here";
        made = true;
        ASSERT_EQ(run_ip({"-n", ns, "link", "set", "lo", "up"}), 0);
        // A veth pair inside the namespace stands in for a dummy link where the kernel has no dummy module.
        if (run_ip({"-n", ns, "link", "add", "link0", "type", "dummy"}) != 0) {
            ASSERT_EQ(run_ip({"-n", ns, "link", "add", "link0", "type", "veth", "peer", "name", "link1"}), 0);
        }
        for (const char* address : {"10.0.0.5/24", "203.0.113.7/24"})
            ASSERT_EQ(run_ip({"-n", ns, "addr", "add", address, "dev", "link0"}), 0);
        run_ip({"-n", ns, "link", "set", "link1", "up"});
        ASSERT_EQ(run_ip({"-n", ns, "link", "set", "link0", "up"}), 0);
    }
    void TearDown() override {
        if (server) server->stop();
        if (made) run_ip({"netns", "delete", ns});
    }

    std::string ns;
    bool made = false;
    testing::TempDir home{"automatic"};
    std::optional<testing::ServerProcess> server;
};

TEST_F(AutomaticMode, PrivateAddressesAreBoundAndNewOnesFollow) {
    testing::ServerSpec spec;
    spec.argv = {"/usr/sbin/ip",    "netns",      "exec",   ns,
                 testing::kProgram, "--headless", "--data", (home.path() / "data").string(),
                 "--port",          "8463"};
    auto env = testing::environment_in(home.path());
    env.push_back("COMPUTERNAME=kzo-auto");
    env.push_back("KZO_LOG=info");
    spec.env = env;
    spec.stop_grace = 20s;
    auto started = testing::ServerProcess::start(std::move(spec));
    ASSERT_TRUE(started) << started.error();
    server.emplace(std::move(*started));
    ASSERT_TRUE(
        testing::eventually([&] { return server->log().find("listens at") != std::string::npos; }, 60s))
        << server->log();
    EXPECT_NE(server->log().find("listens at: https://10.0.0.5:8463/\n"), std::string::npos) << server->log();
    // The second private address comes: the watcher listens on it within about 10 seconds.
    ASSERT_EQ(run_ip({"-n", ns, "addr", "add", "192.168.1.20/24", "dev", "link0"}), 0);
    const fs::path log = home.path() / "data" / "logs" / "kzo.log";
    EXPECT_TRUE(testing::eventually(
        [&] {
            return platform::read_file(log).value_or("").find(
                       "remote control: listening on [10.0.0.5:8463, 192.168.1.20:8463]") !=
                   std::string::npos;
        },
        30s))
        << platform::read_file(log).value_or("");
    EXPECT_EQ(platform::read_file(log).value_or("").find("203.0.113.7:8463"), std::string::npos);
    // A phone on the new address reaches it.
    platform::ProcessSpec curl;
    curl.program = "/usr/sbin/ip";
    curl.args = {"netns", "exec",      ns,   "/usr/bin/curl", "-sk",
                 "-o",    "/dev/null", "-w", "%{http_code}",  "https://192.168.1.20:8463/api/texts"};
    curl.time_limit = 20s;
    auto reached = platform::run_process(curl);
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->out, "200");
}

}  // namespace
}  // namespace kzo::remote
