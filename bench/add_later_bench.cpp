// `add --later` into a running headless program, again and again, through kivodownloadmanager-cli (a whole
// process per add, as a user's script would run it), from `clients` scripts at once. Prints the whole time,
// the mean time of an add over the first and the last hundred, and the console's own `--version` as the
// yardstick of a process's start. Each answered add is in the list by then (the list file or its journal,
// as a restart reads them), and in the list file once the program stopped. Run
// build/release/bench/kzo_bench_add_later [adds] [clients] [rows] (rows: downloads already in the list;
// KZO_BENCH_BIN_DIR=folder runs another tree's programs).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc/client.hpp"
#include "model/load_at_start.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// KZO_BENCH_BIN_DIR: another tree's programs (an older build, to compare).
std::string bin_dir() {
    const char* other = std::getenv("KZO_BENCH_BIN_DIR");
    return other && *other ? other : KZO_BIN_DIR;
}
const std::string kMain = bin_dir() + "/kivodownloadmanager";
const std::string kCli = bin_dir() + "/kivodownloadmanager-cli";

std::vector<kzo::platform::EnvChange> environment_of(const fs::path& home, const fs::path& data) {
    return {{"HOME", home.string()},
            {"XDG_DATA_HOME", (home / "share").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"KZO_DATA_DIR", data.string()}};
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One run of the console; its seconds, or a negative number when it failed.
double run_cli(kzo::platform::ProcessSpec spec) {
    spec.time_limit = std::chrono::seconds(60);
    const auto start = std::chrono::steady_clock::now();
    auto result = kzo::platform::run_process(spec);
    const double seconds = seconds_since(start);
    if (!result || !result->succeeded()) {
        std::fprintf(
            stderr, "a run failed: %s\n",
            result ? (result->out + result->err).substr(0, 300).c_str() : result.error().text.c_str());
        return -1;
    }
    return seconds;
}

// `rows` downloads already in the list, waiting in no queue.
bool write_rows(const fs::path& data, std::size_t rows) {
    std::vector<kzo::model::Item> items(rows);
    std::vector<const kzo::model::Item*> view;
    for (std::size_t i = 0; i < rows; ++i) {
        items[i].id = i + 1;
        items[i].url = "http://127.0.0.1:9/old-" + std::to_string(i) + ".bin";
        items[i].file_name = "old-" + std::to_string(i) + ".bin";
        items[i].dest = data / "files" / items[i].file_name;
        items[i].status = kzo::model::DownloadStatus::Stopped;
        view.push_back(&items[i]);
    }
    auto written = kzo::testing::write_list_in(data, kzo::model::default_settings(), view, rows + 1);
    if (!written) std::fprintf(stderr, "%s\n", written.error().c_str());
    return written.has_value();
}

std::size_t added_in(const std::vector<kzo::model::Item>& items) {
    return static_cast<std::size_t>(std::ranges::count_if(items, [](const kzo::model::Item& item) {
        return item.url.starts_with("http://127.0.0.1:9/file-");
    }));
}

double mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += v[i];
    return to > from ? sum / static_cast<double>(to - from) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t adds = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 5000;
    const std::size_t clients = std::max<std::size_t>(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1, 1);
    const std::size_t rows = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
    kzo::testing::TempDir home("add-later-bench");
    const fs::path data = home.path() / "data";
    if (rows > 0 && !write_rows(data, rows)) return 1;
    kzo::testing::ServerSpec spec;
    spec.argv = {kMain, "--headless", "--data", data.string()};
    std::vector<std::string> env;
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
    for (int i = 0; i < 600; ++i) {
        auto answer = kzo::ipc::send_cli_request(ask, data / "ipc.json");
        if (answer && answer->starts_with("{")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    kzo::platform::ProcessSpec base;
    base.program = kCli;
    base.environment = environment_of(home.path(), data);
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i) {
        kzo::platform::ProcessSpec version = base;
        version.args = {"--version"};
        starts.push_back(run_cli(version));
    }
    std::sort(starts.begin(), starts.end());

    std::vector<double> each(adds, 0);
    std::mutex mutex;
    bool failed = false;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> scripts;
    for (std::size_t c = 0; c < clients; ++c)
        scripts.emplace_back([&, c] {
            for (std::size_t i = c; i < adds; i += clients) {
                kzo::platform::ProcessSpec add = base;
                add.args = {"add", "--later", "http://127.0.0.1:9/file-" + std::to_string(i) + ".bin"};
                const double seconds = run_cli(add);
                const std::lock_guard lock(mutex);
                each[i] = seconds;
                failed = failed || seconds < 0;
            }
        });
    for (std::thread& t : scripts) t.join();
    const double whole = seconds_since(start);
    // What a restart would read now (the list file and its journal), then the file the stop left.
    const std::size_t in_list = added_in(kzo::model::load_list_at_start(data / "downloads.json").items);
    server->stop();
    auto left = kzo::testing::read_list_in(data);
    const std::size_t in_file = left ? added_in(left->items) : 0;
    if (failed) return 1;
    const std::size_t tenth = std::min<std::size_t>(100, adds / 2);
    std::printf(
        "%zu adds --later from %zu script(s) into a list of %zu: %.2f s, %.2f ms an add; %zu in the "
        "list when answered, %zu in the list file after the stop\n",
        adds, clients, rows, whole, 1000 * whole / static_cast<double>(adds), in_list, in_file);
    std::printf("  an add (its process included): first %zu %.2f ms, last %zu %.2f ms\n", tenth,
                1000 * mean(each, 0, tenth), tenth, 1000 * mean(each, adds - tenth, adds));
    std::printf("  the console's --version (its start alone): median %.2f ms\n",
                1000 * starts[starts.size() / 2]);
    return in_list == adds && in_file == adds ? 0 : 1;
}
