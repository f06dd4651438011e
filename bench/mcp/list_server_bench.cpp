// list_downloads on a list of 100,000 downloads through the real MCP server and a headless program, against
// the command line's "status" (the same list query over the same channel, printed as it comes) as the
// baseline. Each run is a whole process: start, one call, end. Run
// build/release/bench/kzo_bench_mcp_list_server [downloads] [runs].

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ipc/client.hpp"
#include "platform/runtime/process.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kMain = std::string(KZO_BIN_DIR) + "/kivodownloadmanager";
const std::string kMcp = std::string(KZO_BIN_DIR) + "/kivodownloadmanager-mcp";

// Ids run from 1 to count, so the list's next free id is count + 1, which main passes when it
// writes the list. The vector is sized once at the start, and main later takes pointers to its
// elements.
std::vector<kzo::model::Item> make_items(std::size_t count, const fs::path& folder) {
    std::vector<kzo::model::Item> items(count);
    for (std::size_t i = 0; i < count; ++i) {
        kzo::model::Item& it = items[i];
        it.id = i + 1;
        it.url = "https://files.example.test/folder/file-" + std::to_string(i) + ".zip";
        it.file_name = "file-" + std::to_string(i) + ".zip";
        it.dest = folder / it.file_name;
        it.size = 1'000'000 + i;
        it.status = kzo::model::DownloadStatus::Stopped;
    }
    return items;
}

// The server and each timed client get these same values, so they all work on the one data folder
// inside the temporary home and not on the user's own.
std::vector<kzo::platform::EnvChange> environment_of(const fs::path& home, const fs::path& data) {
    return {{"HOME", home.string()},
            {"XDG_DATA_HOME", (home / "share").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"KZO_DATA_DIR", data.string()}};
}

// A negative time marks a failed run; bytes is set whenever the process gave a result, even a
// failed one.
struct Timed {
    double seconds = -1;
    std::size_t bytes = 0;
};

// Times one whole process, from before its start until its output has been collected. The text in
// must_hold is a second test beside the exit code: a process that exits well but answers with
// something else still counts as failed.
Timed run(kzo::platform::ProcessSpec spec, std::string_view must_hold) {
    // The whole output is kept in memory, so the limit of 1 GiB has to hold the answer for the
    // full list.
    spec.output_limit = std::size_t{1} << 30;
    spec.time_limit = std::chrono::seconds(300);
    auto start = std::chrono::steady_clock::now();
    auto result = kzo::platform::run_process(spec);
    // The clock is read before the output is searched, so looking for must_hold in a large answer
    // adds nothing to the time.
    Timed t;
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result || !result->succeeded() || result->out.find(must_hold) == std::string::npos) {
        std::fprintf(stderr, "a run failed: %s\n",
                     result ? result->out.substr(0, 300).c_str() : result.error().text.c_str());
        t.seconds = -1;
    }
    if (result) t.bytes = result->out.size();
    return t;
}

// Sorts its own copy, so the caller's order stays. With an even count it takes the upper of the
// two middle values: of 4 values, the third smallest. An empty list gives -1, which also keeps the
// index in range.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Two JSON-RPC messages, each ended by a newline: the handshake has to come before the tool call.
// The newline after the first is an ordinary string literal because a raw one would send the
// backslash and the n as they stand.
std::string mcp_input(std::size_t limit) {
    return R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
           R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
           "\n"
           R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_downloads","arguments":{"limit":)" +
           std::to_string(limit) + "}}}\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000;
    const std::size_t runs = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 5;
    kzo::testing::TempDir home("mcp-list-bench");
    const fs::path data = home.path() / "data";
    auto items = make_items(count, home.path() / "incoming");
    // These point into items, so items must neither grow nor go away while the list is being
    // written.
    std::vector<const kzo::model::Item*> pointers;
    for (const auto& it : items) pointers.push_back(&it);
    kzo::model::Settings settings = kzo::model::default_settings();
    settings.automation_api = true;
    if (auto written = kzo::testing::write_list_in(data, settings, pointers, count + 1); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    kzo::testing::ServerSpec spec;
    spec.argv = {kMain, "--headless", "--data", data.string()};
    std::vector<std::string> env;
    // Reading the value without a test holds because environment_of fills in a value for each of
    // its four entries.
    for (const auto& change : environment_of(home.path(), data))
        env.push_back(change.name + "=" + *change.value);
    env.push_back("PATH=/usr/bin:/bin");
    spec.env = env;
    spec.stop_grace = std::chrono::seconds(30);
    auto server = kzo::testing::ServerProcess::start(std::move(spec));
    if (!server) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    kzo::ipc::IpcRequest ask;
    ask.query = "list";
    // Waits until the program answers a list query with a JSON object, so its start and the
    // reading of the list stay out of the timed runs. 600 tries with 100 ms between them give it
    // at least a minute.
    for (int i = 0; i < 600; ++i) {
        auto answer = kzo::ipc::send_cli_request(ask, data / "ipc.json");
        if (answer && answer->starts_with("{")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    kzo::platform::ProcessSpec status;
    status.program = kMain;
    status.args = {"--cli", "status"};
    status.environment = environment_of(home.path(), data);
    std::vector<double> baseline, all, page;
    Timed last_all;
    // Each round runs all three kinds one after the other, so a slow change in the machine's load
    // falls on all of them and not on one kind alone.
    for (std::size_t r = 0; r < runs; ++r) {
        baseline.push_back(run(status, "\"downloads\"").seconds);
        // Copied from the status run to keep the same environment; only the program, its arguments
        // and its input differ.
        kzo::platform::ProcessSpec mcp = status;
        mcp.program = kMcp;
        mcp.args = {};
        mcp.stdin_data = mcp_input(count);
        // A tool call that fails still comes back as a normal JSON-RPC result, with isError true,
        // so the flag has to be looked for in the output.
        last_all = run(mcp, "\"isError\":false");
        all.push_back(last_all.seconds);
        mcp.stdin_data = mcp_input(100);
        page.push_back(run(mcp, "\"isError\":false").seconds);
    }
    server->stop();
    double base = median(baseline);
    std::printf(
        "list of %zu downloads, %zu runs (medians): status %.3f s; list_downloads of all %.3f s (%.2f x "
        "status, %zu bytes out), of the default 100 %.3f s (%.2f x status)\n",
        count, runs, base, median(all), median(all) / base, last_all.bytes, median(page),
        median(page) / base);
    return 0;
}
