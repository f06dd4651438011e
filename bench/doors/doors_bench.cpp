// Each door's answer time for a good client, first alone and then beside idle and slow clients far above
// the door's places, in one run and one table: the IPC listener and the phone remote of a real headless
// program (the remote over TLS, its slow clients slow in their handshakes and in their heads) and the
// Click'n'Load receiver. Usage: kzo_bench_doors [requests per case] [bad clients of each kind]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/doors/doors.hpp"
#include "testing/held_connections.hpp"
#include "testing/temp_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using kzo::bench::Door;

struct Times {
    std::vector<double> ms;
    std::size_t failed = 0;
    std::size_t most_descriptors = 0;
    double at(double share) const {
        if (ms.empty()) return 0;
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(share * static_cast<double>(ms.size())))];
    }
};

std::size_t descriptors(const Door& door, const kzo::testing::HeldConnections* bad) {
    if (door.pid) return kzo::testing::open_descriptors(*door.pid);
    return bad ? bad->descriptors_beside_ours() : kzo::testing::open_descriptors(::getpid()) - 1;
}

Times measure(const Door& door, int requests, const kzo::testing::HeldConnections* bad) {
    Times t;
    for (int i = 0; i < requests; ++i) {
        auto begun = Clock::now();
        bool ok = door.ask();
        t.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
        if (!ok) ++t.failed;
        t.most_descriptors = std::max(t.most_descriptors, descriptors(door, bad));
    }
    std::sort(t.ms.begin(), t.ms.end());
    return t;
}

void row(const std::string& door, const std::string& with, const Times& t, const Times* alone,
         std::size_t closed) {
    char ratio[32] = "";
    if (alone)
        std::snprintf(ratio, sizeof ratio, "%.2f / %.2f", t.at(0.5) / std::max(alone->at(0.5), 1e-6),
                      t.at(0.95) / std::max(alone->at(0.95), 1e-6));
    std::printf("| %-12s | %-34s | %8.2f | %8.2f | %8.2f | %-13s | %5zu/%-5zu | %11zu | %7s |\n",
                door.c_str(), with.c_str(), t.at(0.5), t.at(0.95), t.ms.empty() ? 0.0 : t.ms.back(), ratio,
                t.failed, t.ms.size(), t.most_descriptors, alone ? std::to_string(closed).c_str() : "");
}

void run(const Door& door, int requests, std::size_t bad_each) {
    for (int i = 0; i < 5; ++i) (void)door.ask();
    Times alone = measure(door, requests, nullptr);
    row(door.name, "alone", alone, nullptr, 0);
    auto spec = door.bad;
    spec.port = door.port;
    spec.idle = bad_each;
    spec.slow = bad_each;
    spec.slow_handshakes = spec.tls ? bad_each : 0;
    kzo::testing::HeldConnections bad(spec);
    // The bad clients connect and take what they can before the good one asks.
    std::this_thread::sleep_for(std::chrono::seconds(spec.tls ? 3 : 1));
    Times beside = measure(door, requests, &bad);
    std::string label = std::to_string(bad_each) + " idle + " + std::to_string(bad_each) + " slow";
    if (spec.tls)
        label = std::to_string(bad_each) + " idle + " + std::to_string(bad_each) + "+" +
                std::to_string(bad_each) + " slow TLS";
    row(door.name, label, beside, &alone, bad.closed_by_server());
}

}  // namespace

int main(int argc, char** argv) {
    const int requests = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::size_t bad_each = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 256;
    kzo::testing::TempDir scratch("doors-bench");
    // A door that does not start is reported and skipped.
    std::vector<std::optional<Door>> doors;
    doors.push_back(kzo::bench::ipc_door(scratch.path()));
    doors.push_back(kzo::bench::remote_door(scratch.path()));
    doors.push_back(kzo::bench::cnl_door());
    std::printf(
        "%d requests per case; times in ms; ratio = beside / alone (median / p95); failed = no right\n"
        "answer; descriptors = most the server held; closed = bad connections the server closed\n\n",
        requests);
    std::printf("| %-12s | %-34s | %8s | %8s | %8s | %-13s | %11s | %11s | %7s |\n", "door", "good client",
                "median", "p95", "max", "ratio", "failed", "descriptors", "closed");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(14, '-').c_str(), std::string(36, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(10, '-').c_str(),
                std::string(15, '-').c_str(), std::string(13, '-').c_str(), std::string(13, '-').c_str(),
                std::string(9, '-').c_str());
    int missing = 0;
    for (const auto& door : doors) {
        if (!door) {
            ++missing;
            continue;
        }
        run(*door, requests, bad_each);
        std::fflush(stdout);
    }
    return missing == 0 ? 0 : 1;
}
