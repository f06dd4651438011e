// The headless server as a real process: the lock on its data folder, a download handed in by the command
// line, and the stop on SIGTERM that leaves the list saved.
#include "app/headless/headless_server.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/model/load_at_start.hpp"
#include "ipc/endpoint.hpp"
#include "platform/fs_helpers.hpp"
#include "platform/process.hpp"
#include "testing/nginx_server.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"

extern char** environ;

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProgram = std::string(KZO_BIN_DIR) + "/kivodownloadmanager";

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 60s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string random_bytes(std::size_t count) {
    std::mt19937_64 gen(12345);
    std::string out(count, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xff);
    return out;
}

// This test process's environment with the user's folders moved into `home`.
std::vector<std::string> environment_in(const fs::path& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("HOME=") || entry.starts_with("XDG_") || entry.starts_with("KZO_")) continue;
        env.emplace_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / "share").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    return env;
}

class HeadlessServer : public ::testing::Test {
protected:
    kzo::testing::TempDir home{"headless"};
    fs::path data = home.path() / "data";
    fs::path downloads = home.path() / "incoming";

    std::expected<kzo::testing::ServerProcess, std::string> start_server() {
        kzo::testing::ServerSpec spec;
        spec.argv = {kProgram, "--headless", "--data", data.string()};
        spec.env = environment_in(home.path());
        spec.stop_grace = 30s;
        return kzo::testing::ServerProcess::start(std::move(spec));
    }
    // The endpoint file appears once the listener takes requests.
    bool wait_for_endpoint(pid_t pid) {
        return eventually([&] {
            auto bytes = platform::read_file(data / "ipc.json");
            if (!bytes) return false;
            auto endpoint = ipc::deserialize_endpoint(*bytes);
            return endpoint && endpoint->pid == static_cast<std::uint32_t>(pid);
        });
    }
    platform::ProcessResult run_program(std::vector<std::string> args) {
        platform::ProcessSpec spec;
        spec.program = kProgram;
        spec.args = std::move(args);
        spec.clean_environment = true;
        for (const std::string& entry : environment_in(home.path())) {
            auto eq = entry.find('=');
            spec.environment.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
        }
        spec.environment.push_back({"KZO_DATA_DIR", data.string()});
        spec.time_limit = 60s;
        auto result = platform::run_process(spec);
        EXPECT_TRUE(result) << (result ? "" : result.error().text);
        return result ? *result : platform::ProcessResult{};
    }
};

TEST_F(HeadlessServer, DownloadHandedInByTheCommandLineCompletesAndStaysInTheSavedList) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string body = random_bytes(3 * 1024 * 1024 + 17);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "payload.bin", body));
    fs::create_directories(downloads);

    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();

    auto added = run_program({"--cli", "add", nginx->url("/payload.bin"), "-o", downloads.string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;

    const fs::path file = downloads / "payload.bin";
    ASSERT_TRUE(eventually([&] {
        auto bytes = platform::read_file(file);
        return bytes && *bytes == body;
    })) << server->log();

    server->stop();
    ASSERT_TRUE(server->wait_status());
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0)
        << kzo::testing::describe_wait_status(*server->wait_status());
    const std::string log = server->log();
    EXPECT_NE(log.find("Stopping: the list is saved.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Stopping: the list is saved."), log.rfind("Stopping: the list is saved.")) << log;

    model::LoadedList list = model::load_list_at_start(data / "downloads.json");
    ASSERT_EQ(list.items.size(), 1u);
    const model::Item& item = list.items.front();
    EXPECT_EQ(item.url, nginx->url("/payload.bin"));
    EXPECT_EQ(item.status, model::DownloadStatus::Complete);
    EXPECT_EQ(item.dest, file);
    EXPECT_EQ(item.downloaded, body.size());

    // The run logged to its file, and the lock went with the process: the folder can be served again.
    auto log_file = platform::read_file(data / "logs" / "kzo.log");
    ASSERT_TRUE(log_file);
    EXPECT_NE(log_file->find("starting without a window"), std::string::npos);
    EXPECT_NE(log_file->find("stopping: the list is saved"), std::string::npos);
    auto again = start_server();
    ASSERT_TRUE(again) << again.error();
    ASSERT_TRUE(wait_for_endpoint(again->pid())) << again->log();
    again->stop();
}

TEST_F(HeadlessServer, SecondStartOnTheSameDataFolderIsRefusedWhileTheFirstRuns) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();

    auto second = run_program({"--headless", "--data", data.string()});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_NE(second.err.find("Another Kivo Download Manager uses the data folder " + data.string() + "."),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.out.find("Stopping"), std::string::npos) << second.out;

    // The refused start left the first one's endpoint and lock alone.
    EXPECT_TRUE(server->running());
    auto bytes = platform::read_file(data / "ipc.json");
    ASSERT_TRUE(bytes);
    auto endpoint = ipc::deserialize_endpoint(*bytes);
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->pid, static_cast<std::uint32_t>(server->pid()));
    server->stop();
    ASSERT_TRUE(server->wait_status());
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0);
}

TEST_F(HeadlessServer, CtrlCStopsAsCleanlyAsSigterm) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    ASSERT_EQ(::kill(server->pid(), SIGINT), 0);
    ASSERT_TRUE(eventually([&] { return !server->running(); })) << server->log();
    ASSERT_TRUE(server->wait_status());
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0)
        << kzo::testing::describe_wait_status(*server->wait_status());
    EXPECT_NE(server->log().find("Stopping: the list is saved.\n"), std::string::npos) << server->log();
    // The stop saved the (empty) list.
    EXPECT_TRUE(fs::exists(data / "downloads.json"));
}

TEST_F(HeadlessServer, UnusableDownloadsFolderEndsTheStartWithItsName) {
    // A plain file where the folder should be: the write test cannot make anything in it.
    const fs::path blocked = home.path() / "blocked";
    ASSERT_TRUE(platform::write_text_file(blocked, "x"));
    auto run = run_program({"--headless", "--data", data.string(), "--downloads", (blocked / "sub").string()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("The downloads folder " + (blocked / "sub").string() + " can't be used: "),
              std::string::npos)
        << run.err;
}

// --- the option reader ---

struct ArgCase {
    std::vector<std::string> arguments;
    std::optional<std::string> variable;
    std::optional<std::string> expected;
};

TEST(ArgValue, ReadsOptionsThenTheVariable) {
    const char* kVariable = "KZO_TEST_HEADLESS_ARG";
    const std::vector<ArgCase> cases = {
        {{"--headless", "--port", "8080"}, std::nullopt, "8080"},
        {{"--port=9000", "--port", "1"}, std::nullopt, "9000"},             // the first one wins
        {{"--port", "--data"}, std::nullopt, "--data"},                      // the next argument, whatever it is
        {{"--headless", "--port"}, "7000", "7000"},                          // last argument: the variable
        {{"--port="}, "7000", std::nullopt},                                 // blank: no fallback
        {{"--port=  "}, "7000", std::nullopt},
        {{"--port= 8080 "}, std::nullopt, " 8080 "},                         // returned untrimmed
        {{"--ports=1", "--portx", "2"}, "7000", "7000"},                     // other names do not count
        {{}, "   ", std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    for (const ArgCase& c : cases) {
        if (c.variable)
            ::setenv(kVariable, c.variable->c_str(), 1);
        else
            ::unsetenv(kVariable);
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "] ";
        EXPECT_EQ(arg_value(c.arguments, "port", kVariable), c.expected) << shown;
    }
    ::unsetenv(kVariable);
}

TEST(FolderPermissionHint, OnlyForAFolderOfAnotherUser) {
    EXPECT_TRUE(folder_permission_hint(platform::IoError::from_errno(EACCES)).starts_with("\nIt belongs to another user"));
    EXPECT_EQ(folder_permission_hint(platform::IoError::from_errno(ENOENT)), "");
    EXPECT_EQ(folder_permission_hint(platform::IoError::from_errno(EROFS)), "");
}

}  // namespace
}  // namespace kzo::headless
