// Finds the links in a 64 MiB text of words and links, and compares the time with
// grep -oE 'https?://[^[:space:]]+' on the same text (its output counted, so it reads all) in the same run;
// also prints the peak memory beside the text's size. Fails (exit 1) above 3 times grep's time or 3 times the
// text. Run build/release/bench/kzo_bench_links_in_text.

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/core/view/links/links.hpp"

namespace {

std::string make_text(std::size_t size) {
    std::mt19937_64 gen(64);
    std::string text;
    text.reserve(size + 256);
    const char* words[] = {"download ", "the ", "file ", "from ", "(see ", "mirror) ", "**bold** ", "and, "};
    while (text.size() < size) {
        if (gen() % 8 == 0) {
            text += "https://files" + std::to_string(gen() % 1000) + ".example.com/folder/file-" +
                    std::to_string(gen() % 100000) + ".zip. ";
        } else {
            text += words[gen() % 8];
        }
        if (gen() % 16 == 0) text += '\n';
    }
    return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    constexpr std::size_t kSize = 64u << 20;
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kzo-links-bench.txt";
    {
        std::string text = make_text(kSize);
        std::ofstream(file, std::ios::binary) << text;
    }
    auto start = std::chrono::steady_clock::now();
    std::string command = "grep -oE 'https?://[^[:space:]]+' '" + file.string() + "' | wc -l > /dev/null";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "grep failed\n");
    double grep_seconds = seconds_since(start);

    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove(file);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    start = std::chrono::steady_clock::now();
    auto links = kzo::app::links_in_text(text);
    double ours = seconds_since(start);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    double peak_mib = static_cast<double>(after.ru_maxrss) / 1024.0;
    // A digest of the addresses in order, to compare the results of two builds.
    std::uint64_t digest = 1469598103934665603ull;
    for (const auto& link : links) {
        for (unsigned char c : link.address) digest = (digest ^ c) * 1099511628211ull;
        digest = (digest ^ 0xff) * 1099511628211ull;
    }
    double text_mib = static_cast<double>(text.size()) / (1 << 20);
    std::printf("links_in_text: %zu links in %.0f MiB: %.2f s; grep -oE: %.2f s; ratio %.2f\n", links.size(),
                text_mib, ours, grep_seconds, ours / grep_seconds);
    std::printf("links digest: %016llx\n", static_cast<unsigned long long>(digest));
    std::printf("peak memory: %.0f MiB for a %.0f MiB text (%.2f times)\n", peak_mib, text_mib,
                peak_mib / text_mib);
    return (ours <= 3 * grep_seconds && peak_mib <= 3 * text_mib) ? 0 : 1;
}
