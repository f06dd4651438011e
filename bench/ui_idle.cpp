// The idle window, two ways in one run, on a private Xvfb of its own (openbox as the window manager):
// 1. The real program with 1,000 finished downloads in its list, beside two public X programs idling on the
//    same display at the same time (xmessage, a plain Athena window, and Thunar, a GTK file manager showing
//    a folder): each one's CPU over the same seconds, the program's passes after it settled (its test mode
//    writes them), and the ratios.
//    Then the first download is selected and shown in the preview pane, whose File row the disk worker
//    keeps checking on its own: the passes while its file stays (none), and when it is removed, how soon
//    the row shows it and with how many passes.
//    Then a download runs (from an nginx of our own on loopback, 256 KiB/s a connection) with its progress
//    window open: the passes over the same seconds: the tick's two a second and its bar's glide. Then it is
//    paused (its window stays, showing "Paused"): the passes after it settled, which should be none.
//    Then the program again, over 2 finished downloads, its first start done (no welcome window) and without
//    progress windows: its share of a core
//    idle, then while one download (its eight connections from a throttled nginx, 256 KiB/s together,
//    running for the whole time)
//    shows its row: the passes, the main window's frames drawn (only those whose figures changed, each
//    drawing only the changed pixels) and its share of a core, which should stay under 3 %; its resident
//    memory (now and peak) after each.
// 2. The window loop alone with the main window and three dialogs open and nothing happening: how many
//    passes run after it settles and how much CPU the process uses. The main window shows an SVG image and
//    the dialogs' buttons have tooltips, so the image worker's repaint and the tooltip timer are part of
//    settling and must not keep the loop awake. The theme files watcher (on an empty themes folder and a
//    pywal colours file) and the system look watcher run as in the program: their 2-s passes find nothing
//    new, so they must wake nothing.
// 3. ("memory") The program at rest over 1,000 finished downloads, the main window alone, three starts: its
//    resident memory by whose maps hold it, and the program's own (less the GL driver's maps and heap), the
//    driver's heap told from the program's by heaptrack in a start of its own.
// 4. ("complete") What "Download complete" windows cost: the program over an empty list, one console add
//    (`add --silent` of a small file from an nginx of our own) and its window, then `count` more, each once
//    the last one's window showed; the resident memory after each step and what a window added, then after
//    all are closed through the window manager, then `count` opened again and the time Ctrl+Q takes with
//    them open.
// The target is 0 passes and under 0.1 s of CPU in 30 s. Usage: kzo_bench_ui_idle [seconds] [row | memory
// [starts] | complete [count]] (default 30; "row" runs only the running row's part, with its memory by
// mapping; "memory" only the third part, `seconds` after the first frame; "complete" only the fourth, 100
// windows by default; KZO_BENCH_PROGRAM runs another build of the program).
// Without Xvfb the second part runs on the headless platform and the first is left out.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"
#include "testing/nginx_server.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_display.hpp"
#include "ui/core/context.hpp"
#include "ui/platform/glfw_platform.hpp"
#include "ui/platform/headless_platform.hpp"
#include "ui/theme/system_look.hpp"
#include "ui/theme/theme_files.hpp"

namespace {

using namespace kzo::ui;

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

const ImageBytes kIcon = std::make_shared<const std::vector<std::uint8_t>>([] {
    const std::string_view svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
                                 R"(<circle cx="12" cy="12" r="10" fill="#3070c0"/></svg>)";
    return std::vector<std::uint8_t>(svg.begin(), svg.end());
}());

std::unique_ptr<Platform> make_platform(std::string& kind) {
    if (std::getenv("DISPLAY") != nullptr) {
        auto options = GlfwOptions::from_environment();
        options.offscreen = true;
        if (auto glfw = GlfwPlatform::create(options)) {
            kind = "X11";
            return std::move(*glfw);
        } else {
            std::fprintf(stderr, "no X11 windows (%s): headless instead\n", glfw.error().c_str());
        }
    }
    kind = "headless";
    return std::make_unique<HeadlessPlatform>();
}

// User and system CPU of a process so far (its threads included), from /proc.
double stat_cpu_seconds(const std::filesystem::path& stat_file) {
    auto stat = kzo::platform::read_file(stat_file);
    if (!stat) return -1;
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    std::size_t at = stat->rfind(')');
    if (at == std::string::npos) return -1;
    std::vector<std::string> fields;
    for (std::size_t i = at + 2; i < stat->size();) {
        std::size_t end = stat->find(' ', i);
        if (end == std::string::npos) end = stat->size();
        fields.push_back(stat->substr(i, end - i));
        i = end + 1;
    }
    if (fields.size() < 13) return -1;
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

double process_cpu_seconds(pid_t pid) {
    return stat_cpu_seconds("/proc/" + std::to_string(pid) + "/stat");
}

// Finished downloads saved into `folder`, the preview pane shown; a download added later opens its progress
// window when `progress_windows`. Without `first_start_done` the first start's welcome window opens beside
// the main one, on its language page (which loads every script's font); with it the main window is alone.
std::string finished_list(std::size_t count, const std::filesystem::path& folder,
                          bool progress_windows = true, bool first_start_done = false) {
    std::vector<kzo::model::Item> items(count);
    std::vector<const kzo::model::Item*> view;
    for (std::size_t i = 0; i < count; ++i) {
        kzo::model::Item& item = items[i];
        item.id = i + 1;
        item.file_name = "finished-" + std::to_string(i + 1) +
                         (i % 3 == 0   ? ".zip"
                          : i % 3 == 1 ? ".mp4"
                                       : ".pdf");
        item.url = "http://127.0.0.1:9/" + item.file_name;
        item.dest = folder / item.file_name;
        item.status = kzo::model::DownloadStatus::Complete;
        item.size = 1'000'000 + i;
        item.downloaded = *item.size;
        item.added = "Mar 07 14:05:09 2025";
        view.push_back(&item);
    }
    kzo::model::Settings settings = kzo::model::default_settings();
    settings.preview_pane = true;
    settings.show_start_dialog = false;  // the download added later starts at once, with its progress window
    settings.automation_api = true;      // and is paused through it
    settings.show_progress = progress_windows;
    settings.language_asked = first_start_done;
    settings.helpers_asked = first_start_done;
    settings.extension_never_ask = first_start_done;  // nor the browser extension's window after them
    kzo::model::ListView list;
    list.next_id = count + 1;
    list.items = view;
    list.settings = &settings;
    return kzo::model::write_list_file(list).value_or("");
}

// A child of `parent` by its command name ("thunar"), found through /proc; `parent` itself when none.
pid_t child_named(pid_t parent, std::string_view name) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid_text = entry.path().filename().string();
        if (pid_text.empty() || pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
        auto stat = kzo::platform::read_file(entry.path() / "stat");
        if (!stat) continue;
        const std::size_t open = stat->find('('), close = stat->rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= stat->size()) continue;
        const std::string comm = stat->substr(open + 1, close - open - 1);
        const pid_t ppid = static_cast<pid_t>(std::atol(stat->c_str() + stat->find(' ', close + 3) + 1));
        if (comm == name && ppid == parent) return static_cast<pid_t>(std::atol(pid_text.c_str()));
    }
    return parent;
}

struct Peer {
    std::string name;
    kzo::testing::ServerProcess process;
    double cpu_before = 0;
    pid_t measured = 0;  // the process whose CPU counts: the peer itself, not a wrapper
};

std::optional<Peer> start_peer(const std::string& name, std::vector<std::string> argv,
                               const std::vector<std::string>& env) {
    kzo::testing::ServerSpec spec;
    spec.argv = std::move(argv);
    spec.env = env;
    auto p = kzo::testing::ServerProcess::start(std::move(spec));
    if (!p) {
        std::fprintf(stderr, "%s not started: %s\n", name.c_str(), p.error().c_str());
        return std::nullopt;
    }
    const pid_t pid = p->pid();
    return Peer{name, std::move(*p), 0, pid};
}

// Each thread's CPU so far, by its name ("kivodownloadman", "llvmpipe-0", ...), summed over same names.
std::map<std::string, double> thread_cpu(pid_t pid) {
    std::map<std::string, double> out;
    std::error_code ec;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        auto comm = kzo::platform::read_file(task.path() / "comm");
        if (!comm) continue;
        while (!comm->empty() && comm->back() == '\n') comm->pop_back();
        const double cpu = stat_cpu_seconds(task.path() / "stat");
        if (cpu >= 0) out[*comm] += cpu;
    }
    return out;
}

// The passes file whole: the program rewrites it every pass, so a read can fall between its truncation and
// its write.
std::optional<std::string> read_counts(const std::filesystem::path& file) {
    for (int i = 0; i < 100; ++i) {
        auto text = kzo::platform::read_file(file);
        if (text && std::ranges::count(*text, '\n') == 2) return *text;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

long read_passes(const std::filesystem::path& file) {
    auto text = read_counts(file);
    return text ? std::atol(text->c_str()) : -1;
}

// A process's resident memory now and at its peak so far (VmRSS, VmHWM), in MiB; -1 when unread.
std::pair<double, double> resident_mib(pid_t pid) {
    auto status = kzo::platform::read_file("/proc/" + std::to_string(pid) + "/status");
    const auto field = [&](std::string_view name) {
        const std::size_t at = status ? status->find(name) : std::string::npos;
        return at == std::string::npos ? -1.0 : std::atof(status->c_str() + at + name.size()) / 1024;
    };
    return {field("VmRSS:"), field("VmHWM:")};
}

// Walks /proc/PID/smaps: `on_map` gets each mapping's name ("" when anonymous) and permissions, `on_field`
// each of its field lines ("Rss:      12 kB").
template <class OnMap, class OnField>
bool walk_smaps(pid_t pid, OnMap on_map, OnField on_field) {
    auto smaps = kzo::platform::read_file("/proc/" + std::to_string(pid) + "/smaps");
    if (!smaps) return false;
    std::size_t at = 0;
    while (at < smaps->size()) {
        std::size_t end = smaps->find('\n', at);
        if (end == std::string::npos) end = smaps->size();
        const std::string_view line(smaps->data() + at, end - at);
        at = end + 1;
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && line.find('-') > colon) {
            on_field(line);
            continue;
        }
        // "start-end perms offset dev inode   name": the name begins after the sixth field.
        std::size_t i = 0;
        for (int field = 0; field < 5 && i != std::string_view::npos; ++field) {
            i = line.find(' ', i);
            if (i != std::string_view::npos) i = line.find_first_not_of(' ', i);
        }
        on_map(i == std::string_view::npos ? std::string_view{} : line.substr(i),
               line.substr(line.find(' ') + 1, 4));
    }
    return true;
}

// A process's resident memory by mapping, from /proc/PID/smaps: each file's name (its folder left out), the
// heap, the stacks and the anonymous maps (malloc's other arenas, the threads' stacks, GL buffers), largest
// first, with the private share of each; the rest summed on one line.
void print_resident_by_mapping(pid_t pid, const char* when) {
    struct Sum {
        double rss = 0, priv = 0;
        int maps = 0;
    };
    std::map<std::string, Sum> by;
    std::string current;
    double total = 0;
    const bool read = walk_smaps(
        pid,
        [&](std::string_view map, std::string_view) {
            std::string name = map.empty() ? "[anonymous]" : std::string(map);
            if (name.front() == '/') name = std::filesystem::path(name).filename().string();
            if (name.starts_with("[stack")) name = "[stack]";
            current = name;
            ++by[current].maps;
        },
        [&](std::string_view line) {
            if (line.starts_with("Rss:")) {
                const double kib = std::atof(std::string(line.substr(4)).c_str());
                by[current].rss += kib;
                total += kib;
            } else if (line.starts_with("Private_Clean:") || line.starts_with("Private_Dirty:")) {
                by[current].priv += std::atof(std::string(line.substr(line.find(':') + 1)).c_str());
            }
        });
    if (!read) return;
    std::vector<std::pair<double, std::string>> order;
    for (const auto& [name, sum] : by) order.emplace_back(sum.rss, name);
    std::sort(order.rbegin(), order.rend());
    std::printf("resident by mapping %s: %.1f MiB\n", when, total / 1024);
    double rest = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Sum& sum = by[order[i].second];
        if (i < 24 && sum.rss >= 256)
            std::printf("  %8.1f MiB (private %6.1f, %3d maps)  %s\n", sum.rss / 1024, sum.priv / 1024,
                        sum.maps, order[i].second.c_str());
        else
            rest += sum.rss;
    }
    std::printf("  %8.1f MiB  the rest\n", rest / 1024);
}

// A process's resident memory by whose maps hold it, from /proc/PID/smaps: the GL driver's (its libraries,
// llvmpipe and the LLVM it compiles with; the anonymous executable maps, which only its compiler makes; the
// X shared-memory image it shows frames through), the heap and the other anonymous maps (whoever allocated
// in them: heaptrack tells, below), and the files the program maps (its code, its other libraries, fonts).
struct ResidentShare {
    double total = 0, driver = 0, heap = 0, anonymous = 0, program_files = 0;
};

bool driver_library(std::string_view name) {
    for (std::string_view lib :
         {"libLLVM", "libgallium", "_dri.so", "libglapi", "libGLX_mesa", "libEGL_mesa", "libz3", "libdrm",
          "libxcb-glx", "libxshmfence", "libGLX.so", "libGLdispatch"})
        if (name.find(lib) != std::string_view::npos) return true;
    return false;
}

ResidentShare resident_share(pid_t pid) {
    ResidentShare out;
    enum class Kind { Driver, Heap, Anonymous, ProgramFile } kind = Kind::Anonymous;
    (void)walk_smaps(
        pid,
        [&](std::string_view name, std::string_view perms) {
            if (driver_library(name) || name.find("SYSV") != std::string_view::npos)
                kind = Kind::Driver;
            else if (name.empty() && perms.find('x') != std::string_view::npos)
                kind = Kind::Driver;
            else if (name == "[heap]")
                kind = Kind::Heap;
            else if (name.empty() || name.starts_with('['))
                kind = Kind::Anonymous;
            else
                kind = Kind::ProgramFile;
        },
        [&](std::string_view line) {
            if (!line.starts_with("Rss:")) return;
            const double mib = std::atof(std::string(line.substr(4)).c_str()) / 1024;
            out.total += mib;
            switch (kind) {
                case Kind::Driver:
                    out.driver += mib;
                    break;
                case Kind::Heap:
                    out.heap += mib;
                    break;
                case Kind::Anonymous:
                    out.anonymous += mib;
                    break;
                case Kind::ProgramFile:
                    out.program_files += mib;
                    break;
            }
        });
    return out;
}

// Whether the program whose data folder is `data` logs its first frame within a minute.
bool drew_first_frame(const std::filesystem::path& data) {
    using namespace std::chrono_literals;
    return kzo::testing::eventually(
        [&] {
            auto log = kzo::platform::read_file(data / "logs" / "kzo.log");
            return log && log->find("first frame drawn") != std::string::npos;
        },
        60s, 100ms);
}

// The test environment of `home` with `display` for its X display.
std::vector<std::string> display_env(const kzo::testing::TempDir& home,
                                     const kzo::testing::XvfbDisplay& display) {
    std::vector<std::string> env = kzo::testing::environment_in(home.path());
    std::erase_if(env, [](const std::string& e) { return e.starts_with("DISPLAY="); });
    env.push_back("DISPLAY=" + display.name());
    return env;
}

double percent_of_a_core(double cpu, int seconds) {
    return 100.0 * cpu / seconds;
}

// The main window's frames drawn and swapped: the second line of the passes file.
long read_draws(const std::filesystem::path& file) {
    auto text = read_counts(file);
    const std::size_t line = text ? text->find('\n') : std::string::npos;
    return line == std::string::npos ? -1 : std::atol(text->c_str() + line + 1);
}

// Part 1, while a download runs: the passes of the program whose data folder is `data` over `seconds`.
void while_downloading(const std::vector<std::string>& env, const std::filesystem::path& data,
                       const std::filesystem::path& dump, pid_t pid, int seconds) {
    using namespace std::chrono_literals;
    kzo::testing::NginxOptions options;
    options.rate_limit = 256 * 1024;
    auto nginx = kzo::testing::NginxServer::start(options);
    if (!nginx) {
        std::fprintf(stderr, "no nginx, no running download: %s\n", nginx.error().c_str());
        return;
    }
    {
        std::ofstream out(nginx->root() / "running.bin", std::ios::binary);
        const std::string block(1024 * 1024, 'r');
        for (int i = 0; i < 32; ++i) out << block;
    }
    std::filesystem::create_directories(data / "downloads");
    kzo::platform::ProcessSpec spec;
    spec.program = kzo::testing::kProgram + "-cli";
    spec.args = {"add", nginx->url("/running.bin"), "-o", (data / "downloads").string()};
    spec.clean_environment = true;
    for (const std::string& entry : env) {
        const auto eq = entry.find('=');
        spec.environment.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
    }
    spec.time_limit = 60s;
    const auto added = kzo::platform::run_process(spec);
    if (!added || added->exit_code != 0) {
        std::fprintf(stderr, "the download was not added\n");
        return;
    }
    const bool shown = kzo::testing::eventually(
        [&] { return std::filesystem::exists(dump / "progress-1001.access.txt"); }, 20s, 100ms);
    std::printf("the running download's progress window: %s\n", shown ? "shown" : "NOT shown");
    std::this_thread::sleep_for(3s);  // the run starts and its first snapshots come
    // The measured seconds write only the pass counts: the window trees' dumps are the test mode's own.
    std::ofstream(dump / "quiet").put(0x0a);
    const long before = read_passes(dump / "passes.txt"), draws = read_draws(dump / "passes.txt");
    const double cpu_before = process_cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long passes = read_passes(dump / "passes.txt") - before;
    const double cpu = process_cpu_seconds(pid) - cpu_before;
    std::filesystem::remove(dump / "quiet");
    std::printf(
        "program with one download running %d s: %ld passes (%.2f a second), %ld main window draws, "
        "%.3f s CPU (%.2f %% of a core)\n",
        seconds, passes, static_cast<double>(passes) / seconds, read_draws(dump / "passes.txt") - draws, cpu,
        percent_of_a_core(cpu, seconds));

    // Paused through the automation command: its progress window stays open, showing "Paused".
    spec.args = {"pause", "1001"};
    const auto paused = kzo::platform::run_process(spec);
    if (!paused || paused->exit_code != 0) {
        std::fprintf(stderr, "the download was not paused\n");
        return;
    }
    const bool says = kzo::testing::eventually(
        [&] {
            const auto tree = kzo::platform::read_file(dump / "progress-1001.access.txt");
            return tree && tree->find("Status: Paused") != std::string::npos;
        },
        20s, 100ms);
    std::this_thread::sleep_for(3s);  // the window's last glide and the tick's last snapshot settle
    const long paused_before = read_passes(dump / "passes.txt");
    const double paused_cpu = process_cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::printf("program with a paused download's progress window open %d s (%s): %ld passes, %.3f s CPU\n",
                seconds, says ? "it says Paused" : "it does NOT say Paused",
                read_passes(dump / "passes.txt") - paused_before, process_cpu_seconds(pid) - paused_cpu);
}

// Part 1, the first download selected: its file, then none, in the preview pane's File row.
void with_a_finished_download_shown(const kzo::testing::XvfbDisplay& display,
                                    const std::filesystem::path& dump, const std::filesystem::path& file,
                                    int seconds) {
    using namespace std::chrono_literals;
    const auto shows = [&](std::string_view text) {
        auto tree = kzo::platform::read_file(dump / "main.access.txt");
        return tree && tree->find(text) != std::string::npos;
    };
    auto ids = display.run("xdotool", {"search", "--name", "^Kivo Download Manager"});
    if (!ids || ids->empty()) {
        std::fprintf(stderr, "no main window to select in: %s\n", ids ? "none found" : ids.error().c_str());
        return;
    }
    const std::string id = ids->substr(0, ids->find('\n'));
    (void)display.run("xdotool", {"windowactivate", "--sync", id});
    (void)display.run("xdotool", {"key", "--clearmodifiers", "Home"});
    if (!kzo::testing::eventually([&] { return shows("File: Still there"); }, 20s, 50ms)) {
        std::fprintf(stderr, "the preview does not show the first download's file\n");
        return;
    }
    std::this_thread::sleep_for(3s);
    const long before = read_passes(dump / "passes.txt");
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::printf("program idle %d s with a finished download in the preview pane: %ld passes\n", seconds,
                read_passes(dump / "passes.txt") - before);
    const long at_removal = read_passes(dump / "passes.txt");
    const auto removed = std::chrono::steady_clock::now();
    std::filesystem::remove(file);
    const bool seen = kzo::testing::eventually([&] { return shows("File: Moved or deleted"); }, 20s, 10ms);
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - removed).count();
    std::this_thread::sleep_for(3s);
    std::printf("its file removed: %s after %.2f s, %ld passes in the 3 s that followed\n",
                seen ? "shown as gone" : "NOT shown as gone", after,
                read_passes(dump / "passes.txt") - at_removal);
}

// Part 1: the real program beside public programs on one display.
void program_beside_peers(const kzo::testing::XvfbDisplay& display, int seconds) {
    using namespace std::chrono_literals;
    kzo::testing::TempDir home("bench-ui-idle");
    const std::filesystem::path data = home.path() / "data", dump = home.path() / "dump";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(dump);
    std::filesystem::create_directories(home.path() / "folder");
    std::filesystem::create_directories(home.path() / "files");
    (void)kzo::platform::write_text_file(data / "downloads.json", finished_list(1000, home.path() / "files"));
    (void)kzo::platform::write_text_file(home.path() / "files" / "finished-1.zip", "PK");
    std::vector<std::string> env = display_env(home, display);
    std::vector<std::string> ours_env = env;
    for (const char* e : {"KZO_OFFSCREEN=1", "KZO_OFFSCREEN_AT=0,0"}) ours_env.emplace_back(e);
    ours_env.push_back("KZO_DATA_DIR=" + data.string());
    ours_env.push_back("KZO_TEST_UI_DUMP=" + dump.string());
    std::vector<Peer> all;
    if (auto p = start_peer("kivodownloadmanager", {kzo::testing::kProgram}, ours_env))
        all.push_back(std::move(*p));
    if (all.empty()) return;
    if (auto p = start_peer("xmessage", {"/usr/bin/xmessage", "idle"}, env)) all.push_back(std::move(*p));
    // Thunar on a session bus of its own, which ends with it.
    if (auto p = start_peer(
            "thunar",
            {"/usr/bin/dbus-run-session", "--", "/usr/bin/thunar", (home.path() / "folder").string()}, env))
        all.push_back(std::move(*p));
    const bool drew = drew_first_frame(data);
    if (!drew) {
        std::fprintf(stderr, "the program drew no first frame: %s\n", all.front().process.log().c_str());
        return;
    }
    // Fonts, icons and the list's first tick settle.
    std::this_thread::sleep_for(5s);
    const long passes_before = read_passes(dump / "passes.txt");
    const std::map<std::string, double> threads_before = thread_cpu(all.front().process.pid());
    for (Peer& p : all) {
        if (p.name == "thunar") p.measured = child_named(p.process.pid(), "thunar");
        p.cpu_before = process_cpu_seconds(p.measured);
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long passes = read_passes(dump / "passes.txt") - passes_before;
    const auto rss = resident_mib(all.front().process.pid());
    std::vector<double> cpu;
    for (Peer& p : all) cpu.push_back(process_cpu_seconds(p.measured) - p.cpu_before);

    std::printf(
        "program idle %d s with 1000 finished downloads and the welcome window: %ld passes after settling, "
        "%.3f s CPU, RSS %.1f MiB (peak %.1f MiB)\n",
        seconds, passes, cpu[0], rss.first, rss.second);
    // The threads that used CPU while idle, the busiest first.
    std::vector<std::pair<double, std::string>> busy;
    for (const auto& [name, now] : thread_cpu(all.front().process.pid())) {
        const auto before = threads_before.find(name);
        const double used = now - (before == threads_before.end() ? 0 : before->second);
        if (used > 0) busy.emplace_back(used, name);
    }
    std::sort(busy.rbegin(), busy.rend());
    for (const auto& [used, name] : busy) std::printf("  thread %s: %.3f s\n", name.c_str(), used);
    with_a_finished_download_shown(display, dump, home.path() / "files" / "finished-1.zip",
                                   std::max(seconds / 3, 5));
    while_downloading(ours_env, data, dump, all.front().process.pid(), std::max(seconds / 3, 5));
    for (std::size_t i = 1; i < all.size(); ++i) {
        std::printf("%s idle on the same display: %.3f s CPU", all[i].name.c_str(), cpu[i]);
        if (cpu[i] > 0)
            std::printf("; ratio ours/%s %.2f\n", all[i].name.c_str(), cpu[0] / cpu[i]);
        else
            std::printf("; no CPU tick counted (10 ms steps), no ratio\n");
    }
    for (Peer& p : all) p.process.stop();
    // What the peers started (their bus, settings daemons) goes with them; their files then can.
    std::this_thread::sleep_for(1s);
}

// The console's `args` against the program whose environment is `env`; true when it answered 0.
bool run_cli(const std::vector<std::string>& env, std::vector<std::string> args) {
    kzo::platform::ProcessSpec spec;
    spec.program = kzo::testing::kProgram + "-cli";
    spec.args = std::move(args);
    spec.clean_environment = true;
    for (const std::string& entry : env) {
        const auto eq = entry.find('=');
        spec.environment.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
    }
    spec.time_limit = std::chrono::seconds(60);
    const auto done = kzo::platform::run_process(spec);
    return done && done->exit_code == 0;
}

// Part 1b: the program with two finished downloads and no progress windows, idle and then while one
// download (from a throttled nginx, running for the whole measurement) shows its row.
void one_running_row(const kzo::testing::XvfbDisplay& display, int seconds) {
    using namespace std::chrono_literals;
    kzo::testing::NginxOptions options;
    options.rate_limit = 32 * 1024;  // a connection's: 256 KiB/s over the download's eight
    auto nginx = kzo::testing::NginxServer::start(options);
    if (!nginx) {
        std::fprintf(stderr, "no nginx, no running row: %s\n", nginx.error().c_str());
        return;
    }
    {
        // At 256 KiB/s: more than two minutes.
        std::ofstream out(nginx->root() / "running.bin", std::ios::binary);
        const std::string block(1024 * 1024, 'r');
        for (int i = 0; i < 40; ++i) out << block;
    }
    kzo::testing::TempDir home("bench-ui-row");
    const std::filesystem::path data = home.path() / "data", dump = home.path() / "dump";
    for (const auto& folder : {data, dump, home.path() / "files", data / "downloads"})
        std::filesystem::create_directories(folder);
    std::string list = finished_list(2, home.path() / "files", false, true);
    (void)kzo::platform::write_text_file(data / "downloads.json", list);
    std::vector<std::string> env = display_env(home, display);
    for (std::string e : {std::string("KZO_OFFSCREEN=1"), std::string("KZO_OFFSCREEN_AT=0,0"),
                          "KZO_DATA_DIR=" + data.string(), "KZO_TEST_UI_DUMP=" + dump.string()})
        env.push_back(std::move(e));
    auto program = start_peer("kivodownloadmanager", {kzo::testing::kProgram}, env);
    if (!program) return;
    const pid_t pid = program->process.pid();
    const auto shows = [&](std::string_view text) {
        auto tree = kzo::platform::read_file(dump / "main.access.txt");
        return tree && tree->find(text) != std::string::npos;
    };
    if (!kzo::testing::eventually([&] { return shows("finished-2"); }, 60s, 100ms)) {
        std::fprintf(stderr, "the program showed no list: %s\n", program->process.log().c_str());
        return;
    }
    std::this_thread::sleep_for(5s);
    double cpu = process_cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double idle = process_cpu_seconds(pid) - cpu;
    const auto idle_rss = resident_mib(pid);
    print_resident_by_mapping(pid, "idle with 2 finished downloads");
    if (!run_cli(env, {"add", nginx->url("/running.bin"), "-o", (data / "downloads").string()})) {
        std::fprintf(stderr, "the download was not added\n");
        return;
    }
    const bool shown = kzo::testing::eventually([&] { return shows("running.bin"); }, 20s, 100ms);
    std::this_thread::sleep_for(3s);  // the run starts and its figures settle into their rate
    const long passes = read_passes(dump / "passes.txt"), draws = read_draws(dump / "passes.txt");
    cpu = process_cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double running = process_cpu_seconds(pid) - cpu;
    const auto running_rss = resident_mib(pid);
    print_resident_by_mapping(pid, "with one running row");
    std::printf(
        "program with 2 finished downloads idle %d s: %.3f s CPU (%.2f %% of a core), RSS %.1f MiB "
        "(peak %.1f MiB)\n",
        seconds, idle, percent_of_a_core(idle, seconds), idle_rss.first, idle_rss.second);
    std::printf(
        "the same with one running download's row %s %d s: %ld passes, %ld main window draws, "
        "%.3f s CPU (%.2f %% of a core), RSS %.1f MiB (peak %.1f MiB)\n",
        shown ? "shown" : "NOT shown", seconds, read_passes(dump / "passes.txt") - passes,
        read_draws(dump / "passes.txt") - draws, running, percent_of_a_core(running, seconds),
        running_rss.first, running_rss.second);
    program->process.stop();
}

struct IdleApp final : App {
    std::atomic<long> passes{0};
    std::atomic<bool> quit{false};
    std::shared_ptr<theme::SystemLookSlot> look;
    std::uint64_t look_seen = 0;
    void logic(Context&) override {
        if (look) (void)theme::follow_system_look(*look, look_seen);
    }
    void ui(Ui& root) override {
        ++passes;
        root.painter().rect_crisp(root.max_rect(), Rgba8::opaque(240, 240, 240));
        const auto icon = root.ctx().images().get("bytes://kzo/bench/icon.svg", kIcon, 24, 24);
        if (icon.texture)
            root.painter().image(*icon.texture, Rect{{8, 8}, {32, 32}}, Rect{{0, 0}, {1, 1}}, kWhite);
        for (int i = 0; i < 3; ++i) {
            WindowBuilder b;
            b.title = "Dialog " + std::to_string(i);
            b.inner_size = Vec2{300, 120};
            root.ctx().show_window(Id::of("dialog", i), b, [](Ui& ui) {
                ui.painter().rect_crisp(ui.max_rect(), Rgba8::opaque(240, 240, 240));
                ui.interact(Rect{{130, 86}, {200, 109}}, Id::from("ok"), Sense::button()).hover_text("OK");
            });
        }
    }
    bool quit_requested() const override { return quit; }
};

// Part 3 ("memory"): the program at rest over 1,000 finished downloads, its first start done (the main window
// alone), `runs` times: its resident memory, the driver's share and the program's own. Under `under` (a
// heaptrack wrapper) the program is killed at rest, so the heap blocks heaptrack counts as leaked are the
// ones it held then. `at_rest` is handed the program's process (not its wrapper's) and the started peer while
// it runs; the program ends before its folder goes.
ResidentShare program_at_rest(const kzo::testing::XvfbDisplay& display, int seconds,
                              const std::vector<std::string>& under,
                              const std::function<void(pid_t, Peer&)>& at_rest = {}) {
    using namespace std::chrono_literals;
    kzo::testing::TempDir home("bench-ui-memory");
    const std::filesystem::path data = home.path() / "data";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(home.path() / "files");
    (void)kzo::platform::write_text_file(data / "downloads.json",
                                         finished_list(1000, home.path() / "files", false, true));
    std::vector<std::string> env = display_env(home, display);
    for (const char* e : {"KZO_OFFSCREEN=1", "KZO_OFFSCREEN_AT=0,0"}) env.emplace_back(e);
    env.push_back("KZO_DATA_DIR=" + data.string());
    if (const char* extra = std::getenv("KZO_BENCH_ENV")) env.emplace_back(extra);
    std::vector<std::string> argv = under;
    // Another build of the program (the one before a change) when KZO_BENCH_PROGRAM names it.
    const char* other = std::getenv("KZO_BENCH_PROGRAM");
    argv.push_back(other != nullptr ? other : kzo::testing::kProgram);
    auto p = start_peer("kivodownloadmanager", argv, env);
    if (!p) return {};
    const bool drew = drew_first_frame(data);
    if (!drew) {
        std::fprintf(stderr, "the program drew no first frame: %s\n", p->process.log().c_str());
        return {};
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Under a wrapper, its child of the program's name (as the kernel keeps it: 15 bytes at most).
    const std::string comm = std::filesystem::path(argv[under.size()]).filename().string().substr(0, 15);
    const pid_t pid = under.empty() ? p->process.pid() : child_named(p->process.pid(), comm);
    ResidentShare share = resident_share(pid);
    if (at_rest) at_rest(pid, *p);
    p->process.stop();
    return share;
}

// The heap bytes alive in a heaptrack file, split by whose they are: the GL driver's (an allocation with a
// frame in one of its libraries, or in code heaptrack could not place, which only the driver's compiler
// makes) and the program's (the rest); with the program's largest call sites. Each backtrace of
// heaptrack_print's leak list starts with "SIZE leaked over N calls from", its frames indented below.
struct HeapSplit {
    double driver = -1, program = -1;
    std::vector<std::pair<double, std::string>> sites;  // the program's, largest first
};

double heaptrack_size(std::string_view text) {
    const double number = std::atof(std::string(text).c_str());
    const char unit = text.empty() ? 'B' : text.back();
    return unit == 'G'   ? number * 1024
           : unit == 'M' ? number
           : unit == 'K' ? number / 1024
                         : number / 1048576;
}

HeapSplit heap_split(const std::filesystem::path& trace) {
    kzo::platform::ProcessSpec spec;
    spec.program = "/usr/bin/heaptrack_print";
    spec.args = {"--print-leaks",     "1", "--print-peaks",      "0", "--print-allocators", "0",
                 "--print-temporary", "0", "--merge-backtraces", "0", "--peak-limit",       "1000000",
                 trace.string()};
    spec.time_limit = std::chrono::seconds(600);
    spec.output_limit = std::size_t{1} << 30;
    spec.stderr_mode = kzo::platform::OutputMode::Discard;
    const auto run = kzo::platform::run_process(spec);
    HeapSplit out;
    if (!run || run->exit_code != 0) return out;
    out.driver = out.program = 0;
    std::map<std::string, double> sites;
    double size = 0;
    bool driver = false;
    std::string site;  // the backtrace's first frame of ours
    const auto flush = [&] {
        if (size <= 0) return;
        (driver ? out.driver : out.program) += size;
        if (!driver) sites[site.empty() ? "(outside the program's code)" : site] += size;
    };
    std::string_view text = run->out;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (const std::size_t over = line.find(" leaked over ");
            over != std::string_view::npos && !line.starts_with(' ')) {
            flush();
            size = heaptrack_size(line.substr(0, over));
            driver = false;
            site.clear();
            continue;
        }
        if (!line.starts_with("  ")) continue;
        const std::string_view item = line.substr(line.find_first_not_of(' '));
        if (item.starts_with("in ")) {
            const std::string_view module = item.substr(3);
            if (driver_library(module) || module == "??") driver = true;
        } else if (!item.starts_with("at ")) {
            if (site.empty() && item.starts_with("kzo::") && item.find("allocat") == std::string_view::npos)
                site = std::string(item.substr(0, 110));
        }
    }
    flush();
    for (const auto& [name, mib] : sites) out.sites.emplace_back(mib, name);
    std::sort(out.sites.rbegin(), out.sites.rend());
    return out;
}

void memory_runs(const kzo::testing::XvfbDisplay& display, int seconds, int runs) {
    std::vector<ResidentShare> shares;
    for (int run = 0; run < runs; ++run) {
        shares.push_back(program_at_rest(display, seconds, {}, [&](pid_t pid, Peer&) {
            if (run == 0) print_resident_by_mapping(pid, "at rest over 1000 finished downloads");
            if (const char* hold = std::getenv("KZO_BENCH_HOLD")) {
                // For a look from outside (gdb, pmap): the program stays until the file is removed.
                std::printf("holding pid %d until %s is removed\n", pid, hold);
                std::fflush(stdout);
                (void)kzo::platform::write_text_file(hold, std::to_string(pid));
                while (std::filesystem::exists(hold))
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }));
        const ResidentShare& s = shares.back();
        std::printf(
            "at rest over 1000 finished downloads, %d s after the first frame: RSS %.1f MiB: the "
            "driver's maps %.1f, heap %.1f, other anonymous %.1f, the program's files %.1f\n",
            seconds, s.total, s.driver, s.heap, s.anonymous, s.program_files);
    }
    if (!std::filesystem::exists("/usr/bin/heaptrack")) {
        std::printf("no heaptrack: the driver's heap is not told from the program's\n");
        return;
    }
    // The same start under heaptrack, killed at rest: what it held then, by whose code allocated it.
    kzo::testing::TempDir traces("bench-ui-heaptrack");
    const std::filesystem::path trace = traces.path() / "at-rest";
    (void)program_at_rest(
        display, seconds, {"/usr/bin/heaptrack", "-o", trace.string()}, [](pid_t pid, Peer& wrapper) {
            ::kill(pid, SIGKILL);
            // heaptrack writes its file out after the program ended.
            (void)kzo::testing::eventually([&] { return !wrapper.process.running(); },
                                           std::chrono::seconds(120), std::chrono::milliseconds(100));
        });
    std::filesystem::path file = trace.string() + ".zst";
    if (!std::filesystem::exists(file)) file = trace.string() + ".gz";
    const HeapSplit heap = heap_split(file);
    if (heap.driver + heap.program <= 0) {
        std::printf("heaptrack's file was not read\n");
        return;
    }
    std::printf(
        "heap alive at rest (heaptrack, a run of its own): the driver's %.1f MiB, the program's %.1f "
        "MiB, its largest call sites:\n",
        heap.driver, heap.program);
    for (std::size_t i = 0; i < heap.sites.size() && i < 12; ++i)
        std::printf("  %6.2f MiB  %s\n", heap.sites[i].first, heap.sites[i].second.c_str());
    // The driver's heap blocks are taken as resident whole; the program's own is the rest.
    for (const ResidentShare& s : shares)
        std::printf(
            "the program's own at rest: %.1f MiB (RSS %.1f less the driver's maps %.1f and heap %.1f)\n",
            s.total - s.driver - heap.driver, s.total, s.driver, heap.driver);
}

// The "Download complete" windows on the display now, by their X ids.
std::vector<std::string> complete_windows(const kzo::testing::XvfbDisplay& display) {
    const auto found = display.run("xdotool", {"search", "--name", "^Download complete$"});
    std::vector<std::string> out;
    if (!found) return out;
    std::size_t at = 0;
    while (at < found->size()) {
        const std::size_t end = std::min(found->find('\n', at), found->size());
        if (end > at) out.push_back(found->substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Adds `url` to the running program without its Download File Info, and waits for `windows` windows.
bool add_and_wait(const kzo::testing::XvfbDisplay& display, const std::vector<std::string>& env,
                  const std::string& url, const std::filesystem::path& folder, std::size_t windows) {
    using namespace std::chrono_literals;
    kzo::platform::ProcessSpec spec;
    spec.program = kzo::testing::kProgram + "-cli";
    spec.args = {"add", "--silent", url, "-o", folder.string()};
    spec.clean_environment = true;
    for (const std::string& entry : env) {
        const auto eq = entry.find('=');
        spec.environment.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
    }
    spec.time_limit = 60s;
    const auto added = kzo::platform::run_process(spec);
    if (!added || added->exit_code != 0) return false;
    return kzo::testing::eventually([&] { return complete_windows(display).size() >= windows; }, 30s, 50ms);
}

// Closes every "Download complete" window through the window manager, as its close box does.
void close_complete_windows(const kzo::testing::XvfbDisplay& display) {
    for (const std::string& id : complete_windows(display)) (void)display.run("wmctrl", {"-i", "-c", id});
    (void)kzo::testing::eventually([&] { return complete_windows(display).empty(); },
                                   std::chrono::seconds(30), std::chrono::milliseconds(100));
}

// Opens `count` more windows, one add after another; false when one did not show.
bool open_complete_windows(const kzo::testing::XvfbDisplay& display, const std::vector<std::string>& env,
                           const kzo::testing::NginxServer& nginx, const std::filesystem::path& folder,
                           int count, int& added) {
    const std::size_t before = complete_windows(display).size();
    for (int i = 1; i <= count; ++i) {
        if (!add_and_wait(display, env, nginx.url("/small.bin?n=" + std::to_string(++added)), folder,
                          before + static_cast<std::size_t>(i))) {
            std::fprintf(stderr, "add %d showed no window\n", added);
            return false;
        }
    }
    return true;
}

// Part 4 ("complete"): what the completion windows cost, open and once closed, and Ctrl+Q with them.
void complete_windows_cost(const kzo::testing::XvfbDisplay& display, int count) {
    using namespace std::chrono_literals;
    auto nginx = kzo::testing::NginxServer::start();
    if (!nginx) {
        std::fprintf(stderr, "no nginx: %s\n", nginx.error().c_str());
        return;
    }
    (void)kzo::platform::write_text_file(nginx->root() / "small.bin", std::string(20000, 's'));
    kzo::testing::TempDir home("bench-ui-complete");
    const std::filesystem::path data = home.path() / "data", files = home.path() / "files";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(files);
    (void)kzo::platform::write_text_file(data / "downloads.json", finished_list(0, files, false, true));
    std::vector<std::string> env = display_env(home, display);
    env.push_back("KZO_DATA_DIR=" + data.string());
    if (const char* extra = std::getenv("KZO_BENCH_ENV")) env.emplace_back(extra);
    const char* other = std::getenv("KZO_BENCH_PROGRAM");
    auto p = start_peer("kivodownloadmanager", {other != nullptr ? other : kzo::testing::kProgram}, env);
    if (!p || !drew_first_frame(data)) return;
    const pid_t pid = p->process.pid();
    std::this_thread::sleep_for(3s);
    const double rest = resident_mib(pid).first;
    int added = 0;
    if (!open_complete_windows(display, env, *nginx, files, 1, added)) return;
    std::this_thread::sleep_for(2s);
    const double one = resident_mib(pid).first;
    if (!open_complete_windows(display, env, *nginx, files, count, added)) return;
    std::this_thread::sleep_for(2s);
    const double all = resident_mib(pid).first;
    const ResidentShare share = resident_share(pid);
    std::printf(
        "RSS at rest %.1f MiB; one add and its window %.1f (+%.1f); %d more windows %.1f (+%.1f, %.2f MiB "
        "a window): the driver's maps %.1f, heap %.1f, other anonymous %.1f\n",
        rest, one, one - rest, count, all, all - one, (all - one) / count, share.driver, share.heap,
        share.anonymous);
    close_complete_windows(display);
    std::this_thread::sleep_for(2s);
    const double closed = resident_mib(pid).first;
    std::printf("all %d windows closed: %.1f MiB (%.1f given back of the %.1f they added)\n", count + 1,
                closed, all - closed, all - rest);
    if (!open_complete_windows(display, env, *nginx, files, count, added)) return;
    std::this_thread::sleep_for(2s);
    const double again = resident_mib(pid).first;
    std::printf("%d windows opened again: %.1f MiB (+%.1f over the closed)\n", count, again, again - closed);
    const auto main_window = display.run("xdotool", {"search", "--name", "^Kivo Download Manager"});
    if (!main_window) return;
    const std::string id = main_window->substr(0, main_window->find('\n'));
    (void)display.run("xdotool", {"windowactivate", "--sync", id});
    const auto asked = std::chrono::steady_clock::now();
    (void)display.run("xdotool", {"key", "ctrl+q"});
    const bool ended = kzo::testing::eventually([&] { return !p->process.running(); }, 60s, 5ms);
    std::printf("Ctrl+Q with %d windows open: %s in %.2f s\n", count, ended ? "ended" : "did NOT end",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
}

// Part 2: the window loop alone.
void toolkit_loop(int seconds) {
    std::string kind;
    auto platform = make_platform(kind);
    auto* glfw = dynamic_cast<GlfwPlatform*>(platform.get());
    Context ctx(std::move(platform));
    if (glfw != nullptr) glfw->attach(ctx);
    IdleApp app;
    auto handle = ctx.handle();
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("kzo-bench-idle-" + std::to_string(::getpid()));
    fs::create_directories(folder / "themes");
    std::ofstream(folder / "colors.json")
        << R"({"special": {"background": "#101010", "foreground": "#e0e0e0"}})";
    theme::ThemeFilesConfig files;
    files.themes_folder = folder / "themes";
    files.pywal_colours = folder / "colors.json";
    files.repaint = [handle] { handle.request_repaint(); };
    theme::ThemeFilesWatcher theme_files(files);
    theme::SystemLookWatcher look(theme::system_look_sources_from_environment(),
                                  std::make_shared<theme::SystemLookSlot>(),
                                  [handle] { handle.request_repaint(); });
    app.look = look.slot();
    long settled = 0;
    double cpu_at_settle = 0;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        settled = app.passes.load();
        cpu_at_settle = cpu_seconds();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        app.quit = true;
        handle.request_repaint();
    });
    run(ctx, app);
    stopper.join();
    // The pass that ends the loop is the stopper's own request, not idle work.
    std::printf("idle %d s (%s): %ld passes after settling, %.3f s CPU\n", seconds, kind.c_str(),
                app.passes.load() - settled - 1, cpu_seconds() - cpu_at_settle);
    std::printf("theme files reloads %llu, system look readings %llu\n",
                static_cast<unsigned long long>(theme_files.reloads()),
                static_cast<unsigned long long>(look.readings()));
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const bool only_the_row = argc > 2 && std::string_view(argv[2]) == "row";
    auto display = kzo::testing::XvfbDisplay::start({.width = 1280, .height = 800, .window_manager = true});
    if (!display) {
        std::fprintf(stderr, "no display of our own (%s): the program's part is left out\n",
                     display.error().c_str());
        toolkit_loop(seconds);
        return 0;
    }
    if (argc > 2 && std::string_view(argv[2]) == "memory") {
        memory_runs(*display, seconds, argc > 3 ? std::atoi(argv[3]) : 3);
        return 0;
    }
    if (argc > 2 && std::string_view(argv[2]) == "complete") {
        complete_windows_cost(*display, argc > 3 ? std::atoi(argv[3]) : 100);
        return 0;
    }
    if (only_the_row) {
        one_running_row(*display, seconds);
        return 0;
    }
    program_beside_peers(*display, seconds);
    one_running_row(*display, seconds);
    const auto in_process = display->use_in_process();
    toolkit_loop(seconds);
    return 0;
}
