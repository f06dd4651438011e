// torrent-get against other clients in the lab: one file (1 GiB unless given), seeded by 8 peers of the
// engine's Python binding through opentracker, fetched by kivodownloadmanager-cli torrent-get, by a Python
// client of the same engine and by transmission-cli, one after the other in the same run; then the same
// with the seeds capped at 4 MiB/s each; and torrent-create against mktorrent on the same file.
//
//   kzo_bench_torrent_get [MiB] [seeds]      (as root: the lab needs network namespaces)
//   kzo_bench_torrent_get quiet|busy [MiB] [runs]
//
// Prints each client's wall time and CPU time and the ratios the torrent work is held to. `quiet` and `busy`
// fetch 64 MiB (unless given) from one seed, five times (unless given), by torrent-get and by the Python
// client in turn (the first of the two alternating), `busy` with a busy loop on every core beside them; each
// run prints both times until each said its download was complete, their ratio, then the median ratio.
// BENCH_LOGS=1 prints every client's output (torrent-get's progress lines once a second), for finding where a
// slow run waited; BENCH_TCP_ONLY=1 turns uTP off in torrent-get's settings. Each run also says how many UDP
// packets torrent-get's socket dropped for a full receive buffer (its namespace's RcvbufErrors).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/torrent/bench_lab.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/netns.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_maker.hpp"
#include "torrent/trackers.hpp"

namespace {

namespace fs = std::filesystem;
using kzo::bench::children_cpu;
using kzo::bench::same_bytes;
using kzo::bench::write_pattern;
using namespace std::chrono_literals;
using kzo::testing::NetLab;
using kzo::testing::ServerProcess;

constexpr const char* kTracker = "192.0.2.5/24";
constexpr const char* kAnnounce = "http://192.0.2.5:6969/announce";
const std::string kCli = std::string(KZO_BIN_DIR) + "/kivodownloadmanager-cli";

struct Cost {
    double wall = 0;              // seconds
    double cpu = 0;               // user and system seconds of the client's processes
    double done = 0;              // seconds until torrent-get said it was done, before its stop
    std::uint64_t udp_drops = 0;  // UDP packets its socket dropped, a full receive buffer
    bool ok = false;
};

// Runs the client until `done` says so (or it ends), stops it and counts what it cost.
Cost measure(kzo::testing::ServerSpec spec, const std::function<bool(ServerProcess&)>& done,
             std::chrono::seconds limit) {
    Cost cost;
    const double cpu_before = children_cpu();
    const auto start = std::chrono::steady_clock::now();
    auto client = ServerProcess::start(std::move(spec));
    if (!client) {
        std::cerr << client.error() << '\n';
        return cost;
    }
    while (std::chrono::steady_clock::now() - start < limit) {
        if (done(*client)) {
            cost.ok = true;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!cost.ok) std::cerr << "did not finish: " << client->log() << '\n';
    if (std::getenv("BENCH_LOGS")) std::cerr << client->log() << "\n---\n";
    client->stop();
    cost.cpu = children_cpu() - cpu_before;
    return cost;
}

std::vector<std::string> environment(const fs::path& home) {
    return {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "share").string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
}

struct Lab {
    std::unique_ptr<NetLab> net;
    fs::path root;
    fs::path torrent_file;
    fs::path source;
    int hosts = 0;
    std::string next_address() { return fmt::format("203.0.113.{}/24", 50 + hosts++); }
};

struct Round {
    Cost ours, python, transmission;
};

Round fetch_round(Lab& lab, const std::string& name, std::chrono::seconds limit) {
    Round round;
    const fs::path base = lab.root / name;
    const fs::path ours = base / "ours";
    fs::create_directories(ours);
    kzo::testing::ServerSpec get;
    get.argv = {kCli, "torrent-get", lab.torrent_file.string(), "-o", ours.string(), "--seconds", "3600"};
    get.env = environment(base / "home");
    round.ours = measure(
        get, [](ServerProcess& p) { return !p.running(); }, limit);
    round.ours.ok = round.ours.ok && same_bytes(ours / lab.source.filename(), lab.source);

    const fs::path python = base / "python";
    fs::create_directories(python);
    auto ns = lab.net->add_host({lab.next_address()});
    if (ns) {
        kzo::testing::ServerSpec peer;
        peer.argv = NetLab::in_host(
            *ns, {"/usr/bin/python3", KZO_SOURCE_DIR "/testing/torrent_peer.py", "--listen", "0.0.0.0:6881",
                  "--torrent", lab.torrent_file.string(), "--save", python.string(), "--seconds", "3600"});
        peer.stop_grace = 500ms;
        round.python = measure(
            peer, [](ServerProcess& p) { return p.log().find("complete") != std::string::npos; }, limit);
        round.python.ok = round.python.ok && same_bytes(python / lab.source.filename(), lab.source);
    }

    const fs::path trans = base / "transmission";
    fs::create_directories(trans / "config");
    auto tns = lab.net->add_host({lab.next_address()});
    if (tns) {
        kzo::testing::ServerSpec client;
        client.argv = NetLab::in_host(*tns, {"/usr/bin/transmission-cli", "-w", trans.string(), "-g",
                                             (trans / "config").string(), lab.torrent_file.string()});
        client.env = environment(base / "home");
        client.stop_grace = 500ms;
        round.transmission = measure(
            client, [](ServerProcess& p) { return p.log().find("Seeding") != std::string::npos; }, limit);
        round.transmission.ok =
            round.transmission.ok && same_bytes(trans / lab.source.filename(), lab.source);
    }
    return round;
}

void print_round(const std::string& title, const Round& r, double gib) {
    std::cout << title << '\n';
    const auto line = [&](const char* who, const Cost& c) {
        std::cout << fmt::format("  {:<18} {:>8.2f} s  {:>8.2f} s CPU ({:.2f} s per GiB){}\n", who, c.wall,
                                 c.cpu, c.cpu / gib, c.ok ? "" : "  FAILED");
    };
    line("torrent-get", r.ours);
    line("python client", r.python);
    line("transmission-cli", r.transmission);
    if (r.python.wall > 0 && r.python.cpu > 0)
        std::cout << fmt::format("  time / python {:.3f} (at most 1.10), CPU / python {:.3f} (at most 1.2)\n",
                                 r.ours.wall / r.python.wall, r.ours.cpu / r.python.cpu);
    if (r.transmission.wall > 0)
        std::cout << fmt::format("  time / transmission-cli {:.3f} (at most 1.0)\n",
                                 r.ours.wall / r.transmission.wall);
}

void create_round(Lab& lab) {
    const fs::path made = lab.root / "create";
    fs::create_directories(made);
    kzo::testing::ServerSpec ours;
    ours.argv = {kCli, "torrent-create", lab.source.string(), "-o", (made / "ours.torrent").string()};
    ours.env = environment(made / "home");
    const Cost a = measure(
        ours, [](ServerProcess& p) { return !p.running(); }, 600s);
    kzo::testing::ServerSpec theirs;
    theirs.argv = {"/usr/bin/mktorrent", "-l", "21", "-o", (made / "theirs.torrent").string(),
                   lab.source.string()};
    const Cost b = measure(
        theirs, [](ServerProcess& p) { return !p.running(); }, 600s);
    std::cout << fmt::format("torrent-create {:.2f} s, mktorrent {:.2f} s: {:.3f} (at most 1.2)\n", a.wall,
                             b.wall, b.wall > 0 ? a.wall / b.wall : 0.0);
}

std::vector<ServerProcess> start_seeds(Lab& lab, int count, std::uint64_t upload_limit) {
    std::vector<ServerProcess> seeds;
    for (int i = 0; i < count; ++i) {
        kzo::testing::PeerSpec spec;
        spec.address = fmt::format("198.51.100.{}/24", 10 + lab.hosts++);
        spec.torrent = lab.torrent_file;
        spec.save = lab.source.parent_path();
        spec.run_for = 7200s;
        spec.upload_limit = upload_limit;
        auto seed = kzo::testing::start_peer(*lab.net, spec, true);
        if (!seed) {
            std::cerr << seed.error() << '\n';
            continue;
        }
        seeds.push_back(std::move(*seed));
    }
    return seeds;
}

// The load averages of /proc/loadavg, said beside the figures.
std::string load_now() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// A busy loop on every core, stopped when the value goes.
std::vector<ServerProcess> busy_loops(long count) {
    std::vector<ServerProcess> loops;
    for (long i = 0; i < count; ++i) {
        kzo::testing::ServerSpec spec;
        spec.argv = {"/bin/sh", "-c", "while :; do :; done"};
        spec.stop_grace = 100ms;
        auto loop = ServerProcess::start(std::move(spec));
        if (loop) loops.push_back(std::move(*loop));
    }
    return loops;
}

// UDP packets dropped in this namespace (torrent-get's) because a socket's receive buffer was full.
std::uint64_t udp_receive_drops() {
    std::ifstream in("/proc/net/snmp");
    std::string names, values;
    while (std::getline(in, names) && !names.starts_with("Udp: ")) {
    }
    if (!std::getline(in, values)) return 0;
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value)
        if (name == "RcvbufErrors") return std::stoull(value);
    return 0;
}

Cost fetch_ours(Lab& lab, const fs::path& base) {
    const fs::path ours = base / "ours";
    fs::create_directories(ours);
    kzo::testing::ServerSpec get;
    get.argv = {kCli, "--json",      "torrent-get", lab.torrent_file.string(),
                "-o", ours.string(), "--seconds",   "600"};
    get.env = environment(base / "home");
    if (std::getenv("BENCH_TCP_ONLY")) {
        // uTP off in the program's settings, for telling a uTP stall from the rest.
        fs::create_directories(base / "data");
        (void)kzo::platform::write_text_file(base / "data" / "downloads.json",
                                             R"({"version":1,"settings":{"torrent_utp":false},"items":[]})");
        get.env->push_back("KZO_DATA_DIR=" + (base / "data").string());
    }
    const std::uint64_t drops_before = udp_receive_drops();
    const auto start = std::chrono::steady_clock::now();
    std::optional<double> said_done;  // seconds until it printed its "done" line
    Cost cost = measure(
        get,
        [&](ServerProcess& p) {
            if (!said_done && p.log().find("\"done\"") != std::string::npos)
                said_done = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            return !p.running();
        },
        600s);
    cost.ok = cost.ok && same_bytes(ours / lab.source.filename(), lab.source);
    cost.done = said_done.value_or(0);
    cost.udp_drops = udp_receive_drops() - drops_before;
    return cost;
}

Cost fetch_python(Lab& lab, const fs::path& base) {
    const fs::path python = base / "python";
    fs::create_directories(python);
    auto ns = lab.net->add_host({lab.next_address()});
    if (!ns) return {};
    kzo::testing::ServerSpec peer;
    peer.argv = NetLab::in_host(
        *ns, {"/usr/bin/python3", KZO_SOURCE_DIR "/testing/torrent_peer.py", "--listen", "0.0.0.0:6881",
              "--torrent", lab.torrent_file.string(), "--save", python.string(), "--seconds", "600"});
    peer.stop_grace = 500ms;
    Cost cost = measure(
        peer, [](ServerProcess& p) { return p.log().find("complete") != std::string::npos; }, 600s);
    cost.ok = cost.ok && same_bytes(python / lab.source.filename(), lab.source);
    return cost;
}

// The issue's rows: one seed, quiet or beside a busy loop on every core.
int run_rows(Lab& lab, bool busy, std::uint64_t mib, int runs) {
    auto seeds = start_seeds(lab, 1, 0);
    if (seeds.empty()) return 2;
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    std::cout << fmt::format("{} MiB from 1 seed, {}; load before {}\n", mib,
                             busy ? fmt::format("{} busy loops beside", cores) : std::string("quiet"),
                             load_now());
    std::vector<double> ratios;
    bool all_ok = true;
    for (int run = 0; run < runs; ++run) {
        auto loops = busy ? busy_loops(cores) : std::vector<ServerProcess>{};
        const fs::path base = lab.root / fmt::format("{}-{}", busy ? "busy" : "quiet", run);
        Cost ours, python;
        if (run % 2 == 0) {
            ours = fetch_ours(lab, base);
            python = fetch_python(lab, base);
        } else {
            python = fetch_python(lab, base);
            ours = fetch_ours(lab, base);
        }
        const std::string load = load_now();
        loops.clear();
        fs::remove_all(base);
        all_ok = all_ok && ours.ok && python.ok;
        // The same moment on both sides: each client's line that its download is complete (the Python
        // client is stopped there; torrent-get's own stop after its line is printed apart).
        const double ours_done = ours.done > 0 ? ours.done : ours.wall;
        const double ratio = python.wall > 0 ? ours_done / python.wall : 0.0;
        ratios.push_back(ratio);
        std::cout << fmt::format(
            "  run {}: torrent-get done at {:.2f} s{} (ended at {:.2f} s, {} UDP packets dropped), python "
            "client complete at {:.2f} s{}: {:.2f}  (load {})\n",
            run + 1, ours_done, ours.ok ? "" : " FAILED", ours.wall, ours.udp_drops, python.wall,
            python.ok ? "" : " FAILED", ratio, load);
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    std::cout << fmt::format("  median {:.2f}, worst {:.2f} (at most {} {})\n", median,
                             sorted.empty() ? 0.0 : sorted.back(), busy ? "1.2" : "1.0",
                             busy ? "in every run" : "");
    return all_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    kzo::testing::enter_fresh_network_namespace();
    if (auto why = kzo::testing::netns_unavailable()) {
        std::cerr << "no lab here: " << *why << '\n';
        return 2;
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool rows = mode == "quiet" || mode == "busy";
    const int first = rows ? 2 : 1;
    const std::uint64_t mib = argc > first ? std::stoull(argv[first]) : rows ? 64 : 1024;
    const int seed_count = argc > 2 ? std::stoi(argv[2]) : 8;
    kzo::testing::TempDir dir;
    Lab lab;
    auto net = NetLab::create();
    if (!net) {
        std::cerr << net.error() << '\n';
        return 2;
    }
    lab.net = std::move(*net);
    lab.root = dir.path();
    lab.source = dir.path() / "seed" / "payload.bin";
    if (!write_pattern(lab.source, mib << 20)) return 2;
    auto made = kzo::torrent::make_torrent_of(lab.source);
    if (!made) {
        std::cerr << made.error() << '\n';
        return 2;
    }
    auto with = kzo::torrent::add_trackers_to_torrent(made->bytes, {kAnnounce});
    lab.torrent_file = dir.path() / "payload.torrent";
    if (!with || !kzo::platform::write_text_file(lab.torrent_file, *with)) return 2;
    auto tracker = kzo::testing::start_tracker(*lab.net, kTracker, dir.path() / "tracker", {made->info_hash});
    if (!tracker) {
        std::cerr << tracker.error() << '\n';
        return 2;
    }
    if (rows) return run_rows(lab, mode == "busy", mib, argc > 3 ? std::stoi(argv[3]) : 5);
    const double gib = static_cast<double>(mib) / 1024.0;
    create_round(lab);
    {
        auto seeds = start_seeds(lab, seed_count, 0);
        print_round(fmt::format("{} MiB from {} seeds", mib, seeds.size()), fetch_round(lab, "open", 1800s),
                    gib);
    }
    {
        constexpr std::uint64_t kCap = 4u << 20;
        auto seeds = start_seeds(lab, seed_count, kCap);
        const Round capped = fetch_round(lab, "capped", 3600s);
        const double ideal = static_cast<double>(mib << 20) / static_cast<double>(kCap * seeds.size());
        print_round(
            fmt::format("{} MiB from {} seeds capped at 4 MiB/s (ideal {:.1f} s)", mib, seeds.size(), ideal),
            capped, gib);
        if (capped.ours.wall > 0)
            std::cout << fmt::format("  torrent-get / ideal {:.3f} (at most 1.10)\n",
                                     capped.ours.wall / ideal);
    }
    return 0;
}
