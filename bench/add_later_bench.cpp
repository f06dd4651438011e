// `add --later` into a running headless program, again and again, through kivodownloadmanager-cli (a whole
// process per add, as a user's script would run it), from `clients` scripts at once, into a short list and a
// long one (by default 5 and 100,000 downloads already in it), or into the window program on a private Xvfb
// (`window`: its main window drawing each add's row). For each it prints the whole time, the mean
// add over the first and the last hundred, and the console's own `--version` as the yardstick of a process's
// start; then as many adds sent by curl (a lighter process, the same request line to the same loopback
// endpoint), with ours / curl's, so the program's own share of an add shows beside the console's; last, the
// long list's cost per add against the short one's. Each answered add is in the list by then (the list file
// or its journal, as a restart reads them), and in the list file once the program stopped. Run
// build/release/bench/kzo_bench_add_later [window] [adds] [clients] [rows ...] (rows: downloads already in
// the list; KZO_BENCH_BIN_DIR=folder runs another tree's programs).

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "model/load_at_start.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/installed.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_display.hpp"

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

// `rows` downloads already in the list, waiting in no queue; the first start's windows already answered, so
// a window program shows its main window alone.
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
    kzo::model::Settings settings = kzo::model::default_settings();
    settings.language_asked = true;
    settings.helpers_asked = true;
    settings.extension_never_ask = true;
    auto written = kzo::testing::write_list_in(data, settings, view, rows + 1);
    if (!written) std::fprintf(stderr, "%s\n", written.error().c_str());
    return written.has_value();
}

std::size_t added_in(const std::vector<kzo::model::Item>& items, std::string_view prefix) {
    return static_cast<std::size_t>(std::ranges::count_if(
        items, [&](const kzo::model::Item& item) { return item.url.starts_with(prefix); }));
}

constexpr std::string_view kOurs = "http://127.0.0.1:9/file-";
constexpr std::string_view kCurls = "http://127.0.0.1:9/curl-";

// curl's run of an add: the request line the console sends, to the endpoint, the answer read back.
kzo::platform::ProcessSpec curl_add(const kzo::ipc::Endpoint& endpoint, std::size_t n) {
    kzo::ipc::Envelope envelope;
    envelope.token = endpoint.token;
    envelope.request.url = std::string(kCurls) + std::to_string(n) + ".bin";
    envelope.request.later = true;
    envelope.request.client = std::string(kzo::ipc::kConsoleClient);
    kzo::platform::ProcessSpec spec;
    spec.program = "curl";
    spec.args = {"-sS", "telnet://127.0.0.1:" + std::to_string(endpoint.port)};
    spec.stdin_data = kzo::ipc::write_envelope(envelope) + "\n";
    return spec;
}

double mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += v[i];
    return to > from ? sum / static_cast<double>(to - from) : 0;
}

// One list's run: its console and curl costs per add, in seconds; none when a step failed.
struct ListRun {
    double ours = 0;
    double curls = 0;
};

// The headless program on `data`, or the window program on `display`, once it answers.
std::optional<kzo::testing::ServerProcess> start_program(const fs::path& home, const fs::path& data,
                                                         const kzo::testing::XvfbDisplay* display) {
    kzo::testing::ServerSpec spec;
    spec.argv = {kMain, "--headless", "--data", data.string()};
    std::vector<std::string> env;
    for (const auto& change : environment_of(home, data)) env.push_back(change.name + "=" + *change.value);
    env.push_back("PATH=/usr/bin:/bin");
    if (display != nullptr) {
        spec.argv = {kMain};
        // Its window where the display shows it, its secrets in memory (no keyring of the user's).
        for (std::string e : {"DISPLAY=" + display->name(), std::string("KZO_OFFSCREEN=1"),
                              std::string("KZO_OFFSCREEN_AT=0,0"), std::string("KZO_TEST_KEYCHAIN=memory")})
            env.push_back(std::move(e));
    }
    spec.env = env;
    spec.stop_grace = std::chrono::seconds(60);
    auto server = kzo::testing::ServerProcess::start(std::move(spec));
    if (!server) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return std::nullopt;
    }
    kzo::ipc::IpcRequest ask;
    ask.query = "list";
    for (int i = 0; i < 600; ++i) {
        auto answer = kzo::ipc::send_cli_request(ask, data / "ipc.json");
        if (answer && answer->starts_with("{")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::move(*server);
}

// The console's adds from `clients` scripts at once: each add's seconds (negative: it failed).
std::vector<double> console_adds(const kzo::platform::ProcessSpec& base, std::size_t adds,
                                 std::size_t clients) {
    std::vector<double> each(adds, 0);
    std::mutex mutex;
    std::vector<std::thread> scripts;
    for (std::size_t c = 0; c < clients; ++c)
        scripts.emplace_back([&, c] {
            for (std::size_t i = c; i < adds; i += clients) {
                kzo::platform::ProcessSpec add = base;
                add.args = {"add", "--later", std::string(kOurs) + std::to_string(i) + ".bin"};
                const double seconds = run_cli(add);
                const std::lock_guard lock(mutex);
                each[i] = seconds;
            }
        });
    for (std::thread& t : scripts) t.join();
    return each;
}

// The CPU seconds a process used so far (its threads included), from /proc; negative when unread.
double process_cpu_seconds(pid_t pid) {
    auto stat = kzo::platform::read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t at = stat ? stat->rfind(')') : std::string::npos;
    if (at == std::string::npos) return -1;
    // After the command's closing parenthesis: the state is field 3, utime 14 and stime 15.
    const char* p = stat->c_str() + at + 2;
    for (int field = 3; field < 14 && p != nullptr; ++field)
        if ((p = std::strchr(p, ' ')) != nullptr) ++p;
    if (p == nullptr) return -1;
    char* end = nullptr;
    const double user = std::strtod(p, &end);
    const double system = std::strtod(end, nullptr);
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::optional<ListRun> run_list(std::size_t adds, std::size_t clients, std::size_t rows,
                                const kzo::testing::XvfbDisplay* display) {
    kzo::testing::TempDir home("add-later-bench");
    const fs::path data = home.path() / "data";
    if ((rows > 0 || display != nullptr) && !write_rows(data, rows)) return std::nullopt;
    auto server = start_program(home.path(), data, display);
    if (!server) return std::nullopt;
    if (display != nullptr) std::this_thread::sleep_for(std::chrono::seconds(3));  // its first frames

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

    const double cpu_before = process_cpu_seconds(server->pid());
    const auto start = std::chrono::steady_clock::now();
    const std::vector<double> each = console_adds(base, adds, clients);
    bool failed = std::ranges::any_of(each, [](double seconds) { return seconds < 0; });
    const double whole = seconds_since(start);
    const double program_cpu = process_cpu_seconds(server->pid()) - cpu_before;
    // The same adds from curl, one process each.
    auto endpoint_bytes = kzo::platform::read_file(data / "ipc.json");
    auto endpoint = endpoint_bytes ? kzo::ipc::deserialize_endpoint(*endpoint_bytes)
                                   : std::unexpected(std::string("no ipc.json"));
    const bool with_curl = endpoint && kzo::testing::find_program("curl");
    double curl_whole = 0;
    if (with_curl) {
        const auto curl_start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < adds; ++i) failed = run_cli(curl_add(*endpoint, i)) < 0 || failed;
        curl_whole = seconds_since(curl_start);
    }
    // What a restart would read now (the list file and its journal), then the file the stop left.
    const auto listed = kzo::model::load_list_at_start(data / "downloads.json").items;
    const std::size_t in_list = added_in(listed, kOurs);
    const std::size_t curl_in_list = added_in(listed, kCurls);
    server->stop();
    auto left = kzo::testing::read_list_in(data);
    const std::size_t in_file = left ? added_in(left->items, kOurs) : 0;
    if (failed) return std::nullopt;
    const std::size_t tenth = std::min<std::size_t>(100, adds / 2);
    const double per_add = whole / static_cast<double>(adds);
    std::printf(
        "%zu adds --later from %zu script(s) into %s with a list of %zu: %.2f s, %.2f ms an add; %zu in "
        "the list when answered, %zu in the list file after the stop\n",
        adds, clients, display != nullptr ? "the window program" : "the headless program", rows, whole,
        1000 * per_add, in_list, in_file);
    std::printf("  the program's CPU over the adds: %.3f s, %.2f ms an add\n", program_cpu,
                1000 * program_cpu / static_cast<double>(adds));
    std::printf("  an add (its process included): first %zu %.2f ms, last %zu %.2f ms\n", tenth,
                1000 * mean(each, 0, tenth), tenth, 1000 * mean(each, adds - tenth, adds));
    std::printf("  the console's --version (its start alone): median %.2f ms\n",
                1000 * starts[starts.size() / 2]);
    if (!with_curl) {
        std::printf("  no curl beside it (or no endpoint): no yardstick\n");
        return std::nullopt;
    }
    const double curl_per_add = curl_whole / static_cast<double>(adds);
    std::printf(
        "  the same adds from curl (one process each, one script, the same request): %.2f ms an add; "
        "ours / curl's %.2f; %zu in the list when answered\n",
        1000 * curl_per_add, per_add / curl_per_add, curl_in_list);
    if (in_list != adds || in_file != adds || curl_in_list != adds) return std::nullopt;
    return ListRun{per_add, curl_per_add};
}

}  // namespace

int main(int argc, char** argv) {
    // `window`: into the window program on a display of its own, with a list of 5 unless rows are given.
    const bool window = argc > 1 && std::string_view(argv[1]) == "window";
    if (window) {
        --argc;
        ++argv;
    }
    std::optional<kzo::testing::XvfbDisplay> display;
    if (window) {
        auto started =
            kzo::testing::XvfbDisplay::start({.width = 1280, .height = 800, .window_manager = true});
        if (!started) {
            std::fprintf(stderr, "no display of our own: %s\n", started.error().c_str());
            return 1;
        }
        display.emplace(std::move(*started));
    }
    const std::size_t adds = std::max<std::size_t>(argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000, 2);
    const std::size_t clients = std::max<std::size_t>(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1, 1);
    std::vector<std::size_t> lists;
    for (int i = 3; i < argc; ++i) lists.push_back(std::strtoull(argv[i], nullptr, 10));
    if (lists.empty()) lists = window ? std::vector<std::size_t>{5} : std::vector<std::size_t>{5, 100000};
    std::vector<ListRun> runs;
    for (std::size_t rows : lists) {
        auto run = run_list(adds, clients, rows, display ? &*display : nullptr);
        if (!run) return 1;
        runs.push_back(*run);
    }
    if (runs.size() > 1)
        std::printf("a list of %zu against one of %zu: cost per add ratio %.2f (curl's %.2f; goal about 1)\n",
                    lists.back(), lists.front(), runs.back().ours / runs.front().ours,
                    runs.back().curls / runs.front().curls);
    return 0;
}
