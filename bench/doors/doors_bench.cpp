// Each door's answer time for a good client, first alone and then beside silent and slow clients far
// above the door's places, in one run. Usage: kzo_bench_doors [requests per case] [bad clients of each kind]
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

void print(const char* name, const char* with, const Times& t) {
    std::printf("  %-34s median %8.2f ms  p95 %8.2f ms  max %8.2f ms  failed %zu/%zu  descriptors <= %zu\n",
                with, t.at(0.5), t.at(0.95), t.ms.empty() ? 0.0 : t.ms.back(), t.failed, t.ms.size(),
                t.most_descriptors);
    (void)name;
}

void run(const Door& door, int requests, std::size_t bad_each) {
    std::printf("%s door (port %u)\n", door.name.c_str(), door.port);
    for (int i = 0; i < 5; ++i) (void)door.ask();
    Times alone = measure(door, requests, nullptr);
    print(door.name.c_str(), "good client alone", alone);
    kzo::testing::HeldConnections bad({.port = door.port,
                                       .idle = bad_each,
                                       .slow = bad_each,
                                       .slow_start = door.slow_start,
                                       .slow_rest = "a",
                                       .step = std::chrono::milliseconds(20)});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Times beside = measure(door, requests, &bad);
    const std::string label =
        "beside " + std::to_string(bad_each) + " idle + " + std::to_string(bad_each) + " slow";
    print(door.name.c_str(), label.c_str(), beside);
    std::printf("  bad connections the server closed: %zu\n", bad.closed_by_server());
    std::printf("  ratio beside / alone: median %.2f  p95 %.2f\n",
                beside.at(0.5) / std::max(alone.at(0.5), 1e-6),
                beside.at(0.95) / std::max(alone.at(0.95), 1e-6));
}

}  // namespace

int main(int argc, char** argv) {
    const int requests = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::size_t bad_each = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 256;
    kzo::testing::TempDir scratch("doors-bench");
    // One line per door; a door that does not start is reported and skipped.
    std::vector<std::optional<Door>> doors;
    doors.push_back(kzo::bench::ipc_door(scratch.path()));
    doors.push_back(kzo::bench::cnl_door());
    int missing = 0;
    for (const auto& door : doors) {
        if (!door) {
            ++missing;
            continue;
        }
        run(*door, requests, bad_each);
    }
    return missing == 0 ? 0 : 1;
}
