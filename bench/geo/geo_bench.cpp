// The built-in country table: how long its load takes (decompressing, checking and indexing, as the
// "geo-ip" thread does) beside `xz -dc` decompressing the same bytes, the memory the loaded table keeps,
// and the time of single look-ups over random IPv4 and IPv6 keys (median, p99, largest). Limits: a load
// under 200 ms and 12 MiB, a p99 under 2 us. `kzo_bench_geo [look-ups] [loads]` (1,000,000 and 10).
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/core/view/geo/geo_loader.hpp"
#include "platform/runtime/process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Takes a copy, so the caller's times keep their order. With an even count it picks the upper of
// the two middle values: for 10 times that is index 5, the sixth smallest. No times give 0.
double median(std::vector<double> v) {
    std::ranges::sort(v);
    return v.empty() ? 0 : v[v.size() / 2];
}

// xz's own time for the same stream, from a file in the temporary folder.
std::vector<double> xz_times(std::span<const std::uint8_t> xz, int runs) {
    const auto path = std::filesystem::temp_directory_path() / "kzo-bench-geo.xz";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // xz opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(xz.data()), static_cast<std::streamsize>(xz.size()));
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        kzo::platform::ProcessSpec spec;
        spec.program = "xz";
        spec.args = {"-dc", path.string()};
        // Discarded output keeps the cost of storing the decompressed bytes out of xz's time.
        spec.stdout_mode = kzo::platform::OutputMode::Discard;
        const auto start = Clock::now();
        const auto got = kzo::platform::run_process(spec);
        // A missing or failing xz ends the runs early; with no times at all, main prints the ratio
        // as 0.00.
        if (!got || !got->succeeded()) break;
        // Includes starting the process, which the load in this program does not have to pay.
        times.push_back(ms_since(start));
    }
    std::filesystem::remove(path);
    return times;
}

}  // namespace

// Times the repeated loads first, then xz on the same bytes, then the look-ups on one more table.
// A build without the table, or a table that is refused, ends with exit code 1; the limits are
// reported as ok or OVER in the text.
int main(int argc, char** argv) {
    using namespace kzo::geo;
    const std::size_t lookups = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    const int loads = argc > 2 ? std::atoi(argv[2]) : 10;
    const auto xz = embedded_geo_database();
    if (xz.empty()) {
        std::printf("this build has no country table (configured with -DKZO_GEOIP=OFF)\n");
        return 1;
    }
    std::vector<double> load_ms;
    std::size_t kept_bytes = 0, bytes = 0;
    for (int i = 0; i < loads; ++i) {
        const std::size_t heap_before = mallinfo2().uordblks;
        const auto start = Clock::now();
        auto db = load_geo_database(xz);
        // The time is taken before the result is checked and before the heap is read again, so
        // neither is part of it.
        load_ms.push_back(ms_since(start));
        if (!db) {
            std::printf("the table is refused: %s\n", geo_refusal_text(db.error()).c_str());
            return 1;
        }
        // Read while this round's table is still alive, so the difference is what the table keeps
        // and not what the load has already freed. The last round's figure is the one printed.
        kept_bytes = mallinfo2().uordblks - heap_before;
        bytes = db->byte_size();
    }
    const std::vector<double> xz_ms = xz_times(xz, loads);
    // The tables of the loop are gone by now; this loader stays in scope until the end of main,
    // past the last use of the pointer it gives.
    GeoLoader loader;
    const GeoDatabase* db = loader.wait();

    // The fixed seed gives each run the same keys, and they are all made before the clock starts.
    std::mt19937_64 rng(42);
    std::vector<std::pair<GeoTable, std::uint64_t>> keys(lookups);
    for (auto& k : keys)
        k = rng() & 1 ? std::pair{GeoTable::V4, rng() & 0xffffffffu} : std::pair{GeoTable::V6, rng()};
    std::vector<double> ns(lookups);
    // Adds up the answers and is printed at the end, so the compiler cannot drop the look-ups as
    // unused.
    unsigned sink = 0;
    const auto all = Clock::now();
    for (std::size_t i = 0; i < lookups; ++i) {
        const auto t = Clock::now();
        sink += db->lookup(keys[i].first, keys[i].second);
        // Each sample also holds the cost of reading the clock, so the figures are slightly above
        // the bare look-up.
        ns[i] = std::chrono::duration<double, std::nano>(Clock::now() - t).count();
    }
    const double all_ms = ms_since(all);
    std::ranges::sort(ns);
    // For 1,000,000 sorted times this is index 990,000; the upper bound keeps the index inside the
    // list.
    const double p99 = ns[std::min(lookups - 1, lookups * 99 / 100)];

    const double load = median(load_ms), heap_mib = static_cast<double>(kept_bytes) / (1 << 20);
    std::printf("table: %zu KiB compressed, %zu KiB decompressed, %zu codes, %zu IPv4 and %zu IPv6 records\n",
                xz.size() / 1024, bytes / 1024, db->code_count(), db->record_count(GeoTable::V4),
                db->record_count(GeoTable::V6));
    std::printf(
        "load (median of %d): %.1f ms, largest %.1f ms; xz -dc of the same stream: %.1f ms; ours / xz %.2f"
        "   [limit 200 ms: %s]\n",
        loads, load, *std::ranges::max_element(load_ms), median(xz_ms),
        xz_ms.empty() ? 0.0 : load / median(xz_ms), load < 200 ? "ok" : "OVER");
    std::printf("memory kept by a loaded table: %.2f MiB   [limit 12 MiB: %s]\n", heap_mib,
                heap_mib < 12 ? "ok" : "OVER");
    // Look-ups per millisecond divided by 1000 are millions per second: 1,000,000 in 50 ms are
    // 20,000 per ms, so 20 M/s.
    std::printf(
        "%zu random look-ups (half IPv4, half IPv6): median %.0f ns, p99 %.0f ns, largest %.0f ns, "
        "%.1f M/s with the clock reads   [limit p99 2 us: %s]   (%u)\n",
        lookups, ns[lookups / 2], p99, ns.back(), static_cast<double>(lookups) / all_ms / 1000,
        p99 < 2000 ? "ok" : "OVER", sink % 2);
    return 0;
}
