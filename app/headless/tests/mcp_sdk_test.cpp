// The MCP server driven by the protocol's official TypeScript SDK, against a real headless program and
// downloads from a loopback server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/process.hpp"
#include "testing/environment.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;

// Runs a Node.js client script as a separate process, first against a running headless server and
// then again after that server has stopped. The test sets up the folders, the loopback downloads
// and the server, and hands their paths and addresses to the script through environment variables.
// The script does its own checking; the test judges it by exit code and, in the first run, by its
// summary line. The loopback server must be up before either run, because its addresses are part
// of that environment.
const fs::path kClientDir = fs::path(KZO_SOURCE_DIR) / "mcp" / "tests" / "sdk-client";

// Tries fixed paths in order and does not search PATH. With none present the test is skipped, not
// failed.
std::optional<std::string> node_program() {
    for (const char* candidate : {"/usr/bin/node", "/usr/local/bin/node", "/usr/bin/nodejs"})
        if (fs::exists(candidate)) return candidate;
    return std::nullopt;
}

class McpSdk : public testing::ServerFixture {
  protected:
    McpSdk() : ServerFixture("mcp-sdk") {}

    // Needs http to be set. If the client can't be run, the failure is recorded here and an empty
    // result returned, so the caller can go on.
    platform::ProcessResult run_client(const std::string& node, std::vector<std::string> extra) {
        platform::ProcessSpec spec;
        spec.program = node;
        spec.args = {(kClientDir / "client.mjs").string()};
        // Extra arguments follow the script's path, so node passes them on to the script.
        spec.args.insert(spec.args.end(), extra.begin(), extra.end());
        spec.working_folder = kClientDir;
        spec.clean_environment = true;
        spec.environment = testing::env_changes(testing::environment_in(home.path()));
        // The same data folder as the server's, so that both sides work on one program's data.
        spec.environment.push_back({"KZO_DATA_DIR", data.string()});
        spec.environment.push_back({"KZO_MCP", std::string(KZO_BIN_DIR) + "/kivodownloadmanager-mcp"});
        spec.environment.push_back({"KZO_MAIN", testing::kProgram});
        spec.environment.push_back(
            {"KZO_GOLDEN", (fs::path(KZO_SOURCE_DIR) / "mcp/tests/golden/tools_list.json").string()});
        spec.environment.push_back({"KZO_DOWNLOADS", downloads.string()});
        spec.environment.push_back({"KZO_OUTSIDE", outside.string()});
        spec.environment.push_back({"KZO_SLOW_URL", http->url("/slow.bin")});
        spec.environment.push_back({"KZO_SMALL_URL", http->url("/small.txt")});
        // A client that hangs ends the test with a failure instead of blocking it.
        spec.time_limit = std::chrono::seconds(120);
        auto result = platform::run_process(spec);
        EXPECT_TRUE(result) << (result ? "" : result.error().text);
        return result ? *result : platform::ProcessResult{};
    }

    fs::path outside = home.path() / "outside";
    std::unique_ptr<kzo::testing::HttpTestServer> http;
};

TEST_F(McpSdk, AnAssistantDrivesTheRunningProgram) {
    auto node = node_program();
    if (!node) GTEST_SKIP() << "node is not installed (Debian package nodejs)";
    if (!fs::exists(kClientDir / "node_modules" / "@modelcontextprotocol" / "sdk"))
        GTEST_SKIP() << "the SDK client is not installed: scripts/deps runs npm ci in " << kClientDir;
    fs::create_directories(downloads);
    fs::create_directories(outside);
    auto started_http = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(started_http) << started_http.error();
    http = std::move(*started_http);
    kzo::testing::TestReply slow;
    // 4'194'304 bytes at 65'536 a second take about 64 seconds, which leaves the client time to
    // act on a download still under way.
    slow.body = testing::random_bytes(4 << 20, 7);
    slow.ranges = true;
    slow.throttle_bytes_per_sec = 64 * 1024;
    http->route("/slow.bin", slow);
    kzo::testing::TestReply small;
    small.body = std::string(1000, 's');
    http->route("/small.txt", small);

    auto server = start_server({"--downloads", downloads.string()});
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    auto running = run_client(*node, {});
    EXPECT_EQ(running.exit_code, 0) << running.out << running.err;
    // The comma before the 0 matters: a summary ending in "10 failed" does not match.
    EXPECT_NE(running.out.find(" passed, 0 failed"), std::string::npos) << running.out;
    // The loopback server stays up for the second run, since run_client still asks it for
    // addresses.
    server->stop();
    auto stopped = run_client(*node, {"stopped"});
    EXPECT_EQ(stopped.exit_code, 0) << stopped.out << stopped.err;
    http->stop();
}

}  // namespace
}  // namespace kzo::headless
