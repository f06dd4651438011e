#pragma once
// A headless server started as a real process on a data folder of its own, and the program run beside it
// (the command line) with the same environment. Tests of every face that talks to the program use it.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/answers.hpp"
#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "ipc/request.hpp"
#include "json/reader.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"

extern char** environ;

namespace kzo::testing {

inline const std::string kProgram = std::string(KZO_BIN_DIR) + "/kivodownloadmanager";
// The console's launcher, which sends a plain add itself, and the console program it starts otherwise.
inline const std::string kLauncher = std::string(KZO_BIN_DIR) + "/kivodownloadmanager-cli";
inline const std::string kConsole = std::string(KZO_BIN_DIR) + "/kivodownloadmanager-console";

// Bytes that do not repeat, the same for the same seed.
inline std::string random_bytes(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::string out(count, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xff);
    return out;
}

// This test process's environment with the user's folders moved into `home`.
inline std::vector<std::string> environment_in(const std::filesystem::path& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("HOME=") || entry.starts_with("XDG_") || entry.starts_with("KZO_")) continue;
        env.emplace_back(entry);
    }
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / "share").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    // Secrets go to a store in memory, never to the keyring of whoever runs the tests; the test hooks are
    // open, as in the test program itself.
    env.push_back("KZO_TEST_KEYCHAIN=memory");
    env.push_back("KZO_TEST_PROGRAM=1");
    return env;
}

// `env` with `extra` added, an entry of `extra` replacing one of the same name.
inline void add_environment(std::vector<std::string>& env, const std::vector<std::string>& extra) {
    for (const std::string& entry : extra) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(env, [&](const std::string& have) { return have.starts_with(name); });
        env.push_back(entry);
    }
}

// What an MCP tool call answered.
struct McpToolAnswer {
    bool error = true;
    std::string text;
};

class ServerFixture : public ::testing::Test {
  protected:
    explicit ServerFixture(const char* name) : home(name) {}

    TempDir home;
    std::filesystem::path data = home.path() / "data";
    std::filesystem::path downloads = home.path() / "incoming";
    // The server's working folder; the test's own when empty.
    std::filesystem::path working_folder;

    std::expected<ServerProcess, std::string> start_server(std::vector<std::string> extra_args = {},
                                                           std::vector<std::string> extra_env = {}) {
        ServerSpec spec;
        spec.argv = {kProgram, "--headless", "--data", data.string()};
        spec.argv.insert(spec.argv.end(), extra_args.begin(), extra_args.end());
        std::vector<std::string> env = environment_in(home.path());
        // The browsers' manifests go into the stand-in home through the test's registry root, so that a
        // build under the temporary folder registers there too instead of refusing with a warning.
        env.push_back("KZO_TEST_REGISTRY=" + home.path().string());
        add_environment(env, extra_env);
        spec.env = std::move(env);
        spec.stop_grace = std::chrono::seconds(30);
        spec.working_folder = working_folder;
        return ServerProcess::start(std::move(spec));
    }
    // The endpoint file appears once the listener takes requests.
    // The server's endpoint is there and its loop answers: the endpoint comes before the server has started
    // its services, and a request sent meanwhile (slow under the sanitizers) can run out of time.
    bool wait_for_endpoint(pid_t pid) {
        const bool published = eventually(
            [&] {
                auto bytes = platform::read_file(data / "ipc.json");
                if (!bytes) return false;
                auto endpoint = ipc::deserialize_endpoint(*bytes);
                return endpoint && endpoint->pid == static_cast<std::uint32_t>(pid);
            },
            std::chrono::seconds(60));
        if (!published) return false;
        return eventually(
            [&] {
                ipc::IpcRequest ask;
                ask.query = "list";
                auto answer = ipc::send_cli_request(ask, data / "ipc.json");
                return answer && answer->starts_with("{");
            },
            std::chrono::seconds(60));
    }
    // The window program on the X display `display`, off screen, on this data folder (and `extra` in its
    // environment): once it answers and has drawn its first frame.
    std::expected<ServerProcess, std::string> start_window(const std::string& display,
                                                           const std::vector<std::string>& extra = {}) {
        ServerSpec spec;
        spec.argv = {kProgram};
        std::vector<std::string> env = environment_in(home.path());
        std::erase_if(env, [](const std::string& e) { return e.starts_with("DISPLAY="); });
        env.insert(env.end(), {"DISPLAY=" + display, "KZO_DATA_DIR=" + data.string(), "KZO_OFFSCREEN=1",
                               "KZO_OFFSCREEN_AT=0,0"});
        add_environment(env, extra);
        spec.env = std::move(env);
        spec.stop_grace = std::chrono::seconds(20);
        auto window = ServerProcess::start(std::move(spec));
        if (!window) return window;
        if (!wait_for_endpoint(window->pid())) return std::unexpected("it never answered: " + window->log());
        if (!eventually([&] { return log_text().find("first frame drawn") != std::string::npos; },
                        std::chrono::seconds(60)))
            return std::unexpected("it drew no first frame: " + log_text());
        return window;
    }
    // One tool call through the MCP program on this data folder: whether it answered an error, and its text.
    McpToolAnswer call_mcp_tool(std::string_view tool, const std::string& arguments) {
        const std::string call = R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":")" +
                                 std::string(tool) + R"(","arguments":)" + arguments + "}}";
        platform::ProcessSpec spec;
        spec.program = std::string(KZO_BIN_DIR) + "/kivodownloadmanager-mcp";
        spec.clean_environment = true;
        spec.environment.push_back({"KZO_DATA_DIR", data.string()});
        spec.stdin_data = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":)"
                          R"("2025-06-18","capabilities":{},"clientInfo":{"name":"test","version":"1"}}})"
                          "\n" +
                          call + "\n";
        spec.time_limit = std::chrono::seconds(60);
        auto run = platform::run_process(spec);
        if (!run) return {true, "the MCP program did not run: " + run.error().text};
        std::size_t at = 0;
        for (std::size_t nl; (nl = run->out.find('\n', at)) != std::string::npos; at = nl + 1) {
            auto line = json::parse(std::string_view(run->out).substr(at, nl - at));
            const json::Value* result = line ? line->find("result") : nullptr;
            if (!result || !result->find("isError")) continue;
            const json::Value& content = (*result->find("content")->if_array())[0];
            return {*result->find("isError")->if_bool(), *content.find("text")->if_string()};
        }
        return {true, "no tool answer in: " + run->out + run->err};
    }
    // The program (or `program`) with these arguments, finding the server through KZO_DATA_DIR, with
    // `extra_env` in its environment.
    platform::ProcessResult run_program(std::vector<std::string> args, const std::string& program = kProgram,
                                        const std::vector<std::string>& extra_env = {}) {
        platform::ProcessSpec spec;
        spec.program = program;
        spec.args = std::move(args);
        spec.clean_environment = true;
        std::vector<std::string> env = environment_in(home.path());
        add_environment(env, {"KZO_DATA_DIR=" + data.string()});
        add_environment(env, extra_env);
        spec.environment = env_changes(env);
        spec.time_limit = std::chrono::seconds(60);
        auto result = platform::run_process(spec);
        EXPECT_TRUE(result) << (result ? "" : result.error().text);
        return result ? *result : platform::ProcessResult{};
    }
    // The program's command line beside the server: `--cli` and `args`.
    platform::ProcessResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), "--cli");
        return run_program(std::move(args));
    }
    // The first line the command printed.
    static std::string line_of(const platform::ProcessResult& run) {
        return run.out.substr(0, run.out.find('\n'));
    }
    // The command line's "status" list; none when the command fails or its answer does not read.
    std::optional<ipc::ListAnswer> status() {
        auto run = cli({"status"});
        if (run.exit_code != 0) return std::nullopt;
        auto list = ipc::read_list_answer(line_of(run));
        return list ? std::optional(std::move(*list)) : std::nullopt;
    }
    // The first download of that list that `pick` takes.
    template <class Pick>
    std::optional<ipc::DownloadInfo> row_where(Pick pick) {
        auto list = status();
        if (!list) return std::nullopt;
        for (const ipc::DownloadInfo& d : list->downloads)
            if (pick(d)) return d;
        return std::nullopt;
    }
    // The listed download of `url`.
    std::optional<ipc::DownloadInfo> row(std::string_view url) {
        return row_where([url](const ipc::DownloadInfo& d) { return d.url == url; });
    }
    // The server's log so far.
    std::string log_text() const { return platform::read_file(data / "logs" / "kzo.log").value_or(""); }
    // The server on its list, download 1 started by the command line and waited for until it has ended
    // (Complete or Error).
    void start_first_until_it_ends(std::optional<ServerProcess>& server, const std::string& url,
                                   std::chrono::seconds limit) {
        auto started = start_server();
        ASSERT_TRUE(started) << started.error();
        server.emplace(std::move(*started));
        ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
        EXPECT_EQ(line_of(cli({"start", "1"})), R"({"done":[1],"skipped":[]})");
        ASSERT_TRUE(eventually(
            [&] {
                auto d = row(url);
                return d && (d->status == "Complete" || d->status == "Error");
            },
            limit))
            << line_of(cli({"status"})) << "\n"
            << log_text() << "\n"
            << server->log();
    }
};

}  // namespace kzo::testing
