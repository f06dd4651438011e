// Writes and reads download lists of 100,000 and 1,000,000 items and prints how long each direction took,
// on one thread and on the machine's cores (the list file's own choice), with the ratio.
// Run build/release/bench/kzo_bench_list_file [counts...].

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/list_file.hpp"

namespace {

// Builds items whose id, address, file name and sizes differ from one to the next, while the
// status, date and log are the same in all. Ids run from 1 to count, which is why bench sets the
// next id to count + 1.
std::vector<kzo::model::Item> make_items(std::size_t count) {
    std::vector<kzo::model::Item> items(count);
    for (std::size_t i = 0; i < count; ++i) {
        kzo::model::Item& it = items[i];
        it.id = i + 1;
        it.url = "https://files.example.test/folder/file-" + std::to_string(i) + ".zip";
        it.file_name = "file-" + std::to_string(i) + ".zip";
        it.dest = "/home/user/Downloads/" + it.file_name;
        it.size = 1'000'000 + i;
        it.downloaded = i;
        it.status = kzo::model::DownloadStatus::Complete;
        it.added = "Mar 07 14:00:00 2025";
        it.log = {{1741356000, "Added from the clipboard"}, {1741356309, "Complete"}};
    }
    return items;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds for each direction. The best write and the best read are kept apart and may come from
// different runs.
struct Figures {
    double write_s = 0;
    double read_s = 0;
};

// The best of `runs` writes and reads; false when a text does not read back whole.
bool measure(const kzo::model::ListView& view, const kzo::model::ListTextOptions& options, int runs,
             Figures& best, std::size_t& bytes) {
    // Each run writes the list and reads that same text back, with the same options for both.
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        auto text = kzo::model::write_list_file(view, options);
        // Taken before the text is checked or measured, so only the writing counts.
        const double write_s = seconds_since(start);
        if (!text) return false;
        bytes = text->size();
        start = std::chrono::steady_clock::now();
        auto back = kzo::model::read_list_file(*text, options);
        const double read_s = seconds_since(start);
        // Compares the number of items, not their fields.
        if (!back || back->items.size() != view.items.size()) return false;
        // The first run must be taken as it is: the figures start at 0, and no measured time would
        // be below that.
        if (run == 0 || write_s < best.write_s) best.write_s = write_s;
        if (run == 0 || read_s < best.read_s) best.read_s = read_s;
    }
    return true;
}

// Measures the same items twice, with one thread and with the default options, and prints both
// with their ratio. Returns false without printing figures when either measurement fails.
bool bench(std::size_t count) {
    const auto items = make_items(count);
    kzo::model::ListView view;
    view.next_id = count + 1;
    view.items.reserve(items.size());
    // The view holds pointers into items, so that vector must neither grow nor go away while the
    // view is in use.
    for (const auto& i : items) view.items.push_back(&i);
    // Long lists run once to keep the benchmark short: 100,000 items get three runs, 1,000,000 get
    // one.
    const int runs = count > 200'000 ? 1 : 3;
    Figures one;
    Figures all;
    std::size_t bytes = 0;
    if (!measure(view, kzo::model::ListTextOptions{.threads = 1}, runs, one, bytes)) return false;
    if (!measure(view, kzo::model::ListTextOptions{}, runs, all, bytes)) return false;
    // Megabytes of 1,000,000 bytes, from the size of the last text written.
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("list of %zu items, %.1f MB (best of %d):\n", count, mb, runs);
    std::printf("  one thread:  write %.3f s (%.0f MB/s), read %.3f s (%.0f MB/s)\n", one.write_s,
                mb / one.write_s, one.read_s, mb / one.read_s);
    std::printf("  all cores:   write %.3f s (%.0f MB/s), read %.3f s (%.0f MB/s)\n", all.write_s,
                mb / all.write_s, all.read_s, mb / all.read_s);
    // Below 1 means the cores helped: 0.25 is a quarter of the one-thread time.
    std::printf("  all / one:   write %.2f, read %.2f\n", all.write_s / one.write_s, all.read_s / one.read_s);
    // The text is still written and read in memory at this size, so the figures above stand; the
    // note only says that such a list could not be saved. The shift by 20 turns bytes into MiB.
    if (bytes > kzo::model::kMostListFileBytes)
        std::printf("  (larger than the %llu MiB a list file may have: a save of it is refused)\n",
                    static_cast<unsigned long long>(kzo::model::kMostListFileBytes >> 20));
    return true;
}

}  // namespace

// Each argument is an item count; without arguments the two default sizes run. The first count
// that fails ends the program with exit code 1, and later ones are not tried.
int main(int argc, char** argv) {
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::strtoull(argv[i], nullptr, 10));
    if (counts.empty()) counts = {100'000, 1'000'000};
    for (std::size_t count : counts)
        if (!bench(count)) return 1;
    return 0;
}
