// torrent-get against other clients in the lab: one file (1 GiB unless given), seeded by 8 peers of the
// engine's Python binding through opentracker, fetched by kivodownloadmanager-cli torrent-get, by a Python
// client of the same engine and by transmission-cli, one after the other in the same run; then the same
// with the seeds capped at 4 MiB/s each; and torrent-create against mktorrent on the same file.
//
//   kzo_bench_torrent_get [MiB] [seeds]      (as root: the lab needs network namespaces)
//
// Prints each client's wall time and CPU time and the ratios the torrent work is held to.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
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
    double wall = 0;  // seconds
    double cpu = 0;   // user and system seconds of the client's processes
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

}  // namespace

int main(int argc, char** argv) {
    kzo::testing::enter_fresh_network_namespace();
    if (auto why = kzo::testing::netns_unavailable()) {
        std::cerr << "no lab here: " << *why << '\n';
        return 2;
    }
    const std::uint64_t mib = argc > 1 ? std::stoull(argv[1]) : 1024;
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
