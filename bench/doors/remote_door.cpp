#include "bench/doors/remote_door.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "testing/door_crowd.hpp"
#include "testing/eventually.hpp"
#include "testing/ports.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::bench {

namespace {

using namespace std::chrono_literals;
constexpr std::string_view kRequest =
    "GET /api/texts HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";

// Good requests one after the other: their times, -1 for one that got no answer.
std::vector<long long> good_requests(std::uint16_t port, int rounds) {
    std::vector<long long> times;
    for (int i = 0; i < rounds; ++i) {
        times.push_back(testing::timed_https_request("127.0.0.1", port, std::string(kRequest), 5s));
        std::this_thread::sleep_for(200ms);
    }
    return times;
}

double mean_of_answered(const std::vector<long long>& times) {
    double sum = 0;
    int count = 0;
    for (long long t : times)
        if (t >= 0) sum += static_cast<double>(t), ++count;
    return count ? sum / count : 0;
}

}  // namespace

std::expected<DoorTiming, std::string> remote_door_timing(const std::string& program, std::size_t crowd,
                                                          int rounds) {
    testing::TempDir home("remote-door-bench");
    const std::uint16_t port = testing::free_loopback_port();
    testing::ServerSpec spec;
    spec.argv = {program,       "--headless",
                 "--data",      (home.path() / "data").string(),
                 "--listen",    "127.0.0.1",
                 "--port",      std::to_string(port),
                 "--downloads", (home.path() / "incoming").string()};
    spec.env = std::vector<std::string>{"HOME=" + home.path().string(), "PATH=/usr/bin:/bin"};
    spec.port = port;
    spec.start_limit = 60s;
    auto server = testing::ServerProcess::start(std::move(spec));
    if (!server) return std::unexpected(server.error());
    DoorTiming timing{"remote", 0, 0, 0, 0, rounds, crowd};
    timing.alone_ms = mean_of_answered(good_requests(port, rounds));
    std::vector<long long> crowded;
    {
        testing::DoorCrowd bad("127.0.0.1", port,
                               {.silent = crowd, .slow = crowd, .every = 2000ms, .limit = 300s});
        (void)testing::eventually([&] { return bad.open() >= crowd; }, 30s);
        std::this_thread::sleep_for(2s);
        crowded = good_requests(port, rounds);
    }
    server->stop();
    timing.crowded_ms = mean_of_answered(crowded);
    timing.failed = static_cast<int>(std::count(crowded.begin(), crowded.end(), -1));
    timing.worst_ms = static_cast<double>(*std::max_element(crowded.begin(), crowded.end()));
    if (timing.failed) timing.worst_ms = 5000;
    return timing;
}

std::string remote_door_line(const DoorTiming& t) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s door: alone %.1f ms; with %zu silent and %zu slow connections %.1f ms (x%.1f), worst "
                  "%.0f ms, %d of %d unanswered",
                  t.door.c_str(), t.alone_ms, t.crowd, t.crowd, t.crowded_ms,
                  t.alone_ms > 0 ? t.crowded_ms / t.alone_ms : 0.0, t.worst_ms, t.failed, t.rounds);
    return line;
}

}  // namespace kzo::bench
