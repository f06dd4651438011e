// Writes and reads a download list of 100,000 items and prints how long each direction took.
// Run build/release/bench/kzo_bench_list_file.

#include <chrono>
#include <cstdio>
#include <vector>

#include "app/model/list_file.hpp"

namespace {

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

}  // namespace

int main() {
    constexpr std::size_t kCount = 100'000;
    auto items = make_items(kCount);
    kzo::model::ListView view;
    view.next_id = kCount + 1;
    view.items.reserve(items.size());
    for (const auto& i : items) view.items.push_back(&i);

    auto start = std::chrono::steady_clock::now();
    auto text = kzo::model::write_list_file(view);
    double write_s = seconds_since(start);
    if (!text) return 1;

    start = std::chrono::steady_clock::now();
    auto back = kzo::model::read_list_file(*text);
    double read_s = seconds_since(start);
    if (!back || back->items.size() != kCount) return 1;

    std::printf("list of %zu items, %zu bytes: write %.3f s, read %.3f s\n", kCount, text->size(), write_s,
                read_s);
    return 0;
}
