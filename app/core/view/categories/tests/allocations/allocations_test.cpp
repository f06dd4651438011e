// The category of a file name costs no allocation once the index is there: this test program counts every
// operator new (its own, so it runs apart from the other tests) around a pass over many names.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/core/view/categories/categories.hpp"
#include "app/core/view/categories/category_book.hpp"

namespace {
// Atomic because operator new may run on any thread of the program, not just the one in the test.
std::atomic<std::uint64_t> allocations{0};
}  // namespace

// Replaces the allocator of the whole program, so allocations inside the library code under test
// are counted as well.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would read as out of memory here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace kzo::app {
namespace {

TEST(CategoryLookup, AllocatesNothingPerName) {
    model::Settings s = model::default_settings();
    // All twenty list "w*", so only the list order decides who gets "what"; "t7" and "T20" belong
    // to one category each.
    for (std::uint32_t id = 1; id <= 20; ++id)
        s.custom_categories.push_back(
            {id, "Mine " + std::to_string(id), "t" + std::to_string(id) + " w*", {}});
    const std::shared_ptr<const CategoryBook> book = CategoryBook::of(s);
    const auto category_for_file_name = [&](std::string_view name) {
        return book->category_for_file_name(name);
    };
    std::vector<std::string> names;
    // Covers plain, wildcard, empty and unmatched extensions, in both cases.
    for (const char* type : {"zip", "R07", "mp3", "t7", "T20", "what", "", "x.", "tar.gz", "ÉTÉ"})
        for (int i = 0; i < 100; ++i) names.push_back("name-" + std::to_string(i) + "." + type);
    names.push_back("no-dot");
    names.push_back("long." + std::string(200, 'z'));
    std::vector<model::CategoryKind> first;
    for (const std::string& name : names) first.push_back(category_for_file_name(name));

    // Sized before the counter is read, so that storing the results allocates nothing inside the
    // measured loop.
    std::vector<model::CategoryKind> again(names.size());
    const std::uint64_t before = allocations.load();
    for (std::size_t i = 0; i < names.size(); ++i) again[i] = category_for_file_name(names[i]);
    // Taken before the checks below, whose messages may allocate.
    const std::uint64_t counted = allocations.load() - before;
    EXPECT_EQ(counted, 0u) << "over " << names.size() << " names";
    EXPECT_EQ(again, first);
    EXPECT_EQ(category_for_file_name("a.wav"), model::CategoryKind::custom(1)) << "the wildcard of the first";
    EXPECT_EQ(category_for_file_name("a.t7"), model::CategoryKind::custom(7));
    EXPECT_EQ(category_for_file_name("a.zip"), (model::CategoryKind{model::Category::Compressed, 0}));
}

}  // namespace
}  // namespace kzo::app
