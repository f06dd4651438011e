// The category of 1,000,000 file names over 20 user categories and the built-in ones, as the intake and the
// link grabber's passes ask it: names per second on one core (over one category book, made before the clock
// starts), and the allocations per name, counted by this program's own operator new; then what making a
// book costs (its index with it), as a settings swap that changed the categories pays it. No public tool
// does this, so it prints plain figures; it fails (exit 1) below 5 million names a second, with any
// allocation per name, or above 1 ms a book. Run build/release/bench/kzo_bench_categories.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "app/core/view/categories/category_book.hpp"

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// 20 user categories of four types each, some of them wildcards, none of them the built-ins' types.
kzo::model::Settings settings_with_user_categories() {
    kzo::model::Settings s = kzo::model::default_settings();
    for (std::uint32_t id = 1; id <= 20; ++id) {
        const std::string n = std::to_string(id);
        s.custom_categories.push_back(
            {id, "Mine " + n, "u" + n + "a, u" + n + "b; *.U" + n + "C  u" + n + "d*", std::nullopt});
    }
    return s;
}

// Names with the built-ins' types, the user categories' types, unknown types and no type at all.
std::vector<std::string> names(std::size_t count) {
    const char* types[] = {"zip", "ZIP",  "rar",  "r07", "tar.gz", "pdf", "mp3", "flac", "exe", "mkv",
                           "u7a", "u19C", "u3dx", "jpg", "html",   "bin", "",    "iso",  "md",  "webm"};
    std::mt19937_64 gen(20);
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = "file-" + std::to_string(gen() % 100000);
        const char* type = types[gen() % std::size(types)];
        if (*type != '\0') name += std::string(".") + type;
        out.push_back(std::move(name));
    }
    return out;
}

}  // namespace

int main() {
    constexpr std::size_t kNames = 1'000'000;
    const kzo::model::Settings settings = settings_with_user_categories();
    const std::shared_ptr<const kzo::app::CategoryBook> book = kzo::app::CategoryBook::of(settings);
    const std::vector<std::string> all = names(kNames);

    std::uint64_t digest = 0;
    const std::uint64_t before = allocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& name : all) {
        const kzo::model::CategoryKind category = book->category_for_file_name(name);
        digest = digest * 31 + static_cast<std::uint64_t>(category.kind) * 64 + category.id;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t allocated = allocations.load() - before;
    const double per_second = static_cast<double>(kNames) / seconds;
    std::printf("category_for_file_name: %zu names, 20 user categories: %.3f s, %.1f M names/s on one core\n",
                kNames, seconds, per_second / 1e6);
    std::printf("allocations: %llu (%.3f per name); digest %016llx\n",
                static_cast<unsigned long long>(allocated), static_cast<double>(allocated) / kNames,
                static_cast<unsigned long long>(digest));

    // Each book follows the one before, as a swap makes them, with lists that differ from it.
    constexpr int kBooks = 2000;
    std::shared_ptr<const kzo::app::CategoryBook> last = book;
    kzo::model::Settings changed = settings;
    const auto made_from = std::chrono::steady_clock::now();
    for (int i = 0; i < kBooks; ++i) {
        changed.custom_categories.front().name = "Mine " + std::to_string(i);
        last = kzo::app::CategoryBook::of(changed, last);
    }
    const double per_book =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - made_from).count() / kBooks;
    std::printf("a new category book (20 user categories, its index made): %.1f us; generation %llu\n",
                per_book * 1e6, static_cast<unsigned long long>(last->generation()));
    const bool ok = per_second >= 5e6 && allocated == 0 && per_book < 1e-3;
    if (!ok) std::printf("FAILED: below 5 M names/s, an allocation per name or above 1 ms a book\n");
    return ok ? 0 : 1;
}
