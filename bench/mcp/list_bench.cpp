// The list tool's own work on a large answer: reading 10,000 downloads, filtering, sorting and writing the
// result, as each list_downloads call does once. Run build/release/bench/kzo_bench_mcp_list.

#include <chrono>
#include <cstdio>
#include <string>

#include "ipc/answers.hpp"
#include "mcp/tools.hpp"

namespace {

// Builds one answer text that every timed call reads again, so making it stays outside the timing.
// Indexes divisible by 5 are "Downloading" and the rest "Complete": of 10,000 entries, 2,000 and
// 8,000.
std::string make_answer(std::size_t count) {
    kzo::ipc::ListAnswer answer;
    for (std::size_t i = 0; i < count; ++i) {
        kzo::ipc::DownloadInfo d;
        d.id = i + 1;
        d.file = "Été file-" + std::to_string(i) + ".zip";
        d.url = "https://files.example.test/folder/file-" + std::to_string(i) + ".zip";
        d.path = "/home/user/Downloads/" + d.file;
        d.status = i % 5 == 0 ? "Downloading" : "Complete";
        d.category = "Compressed";
        d.size = 1'000'000 + i;
        d.downloaded = i;
        answer.downloads.push_back(std::move(d));
    }
    answer.queues = {{"Main download queue", false, {1, 2, 3}}};
    return kzo::ipc::write_list_answer(answer);
}

// Gives the mean seconds of one finish_list call over the runs, or -1 at the first call that
// fails. The answer is passed unchanged each time, so each run repeats the full read.
double time_of(const kzo::mcp::ListArgs& args, const std::string& answer, std::size_t runs) {
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < runs; ++i)
        if (kzo::mcp::finish_list(args, answer).failed) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           static_cast<double>(runs);
}

}  // namespace

int main() {
    constexpr std::size_t kCount = 10'000;
    constexpr std::size_t kRuns = 20;
    const std::string answer = make_answer(kCount);
    kzo::mcp::ListArgs everything;
    kzo::mcp::ListArgs search;
    // The case differs from the names in the list. As a substring with case ignored, it fits
    // numbers 99, 990 to 999 and 9900 to 9999, which is 111 names; the status below leaves 89 of
    // them.
    search.search = "FILE-99";
    search.status = "complete";
    std::printf(
        "answer of %zu downloads, %zu bytes: default list %.4f s, search and status %.4f s per call\n",
        kCount, answer.size(), time_of(everything, answer, kRuns), time_of(search, answer, kRuns));
    return 0;
}
