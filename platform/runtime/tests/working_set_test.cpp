#include "platform/runtime/working_set.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kzo::platform {
namespace {

std::size_t page_size() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// How many of the pages from `at` are in this process's resident set (the page map's "present" bit).
std::size_t resident_pages(const void* at, std::size_t pages) {
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    std::vector<std::uint64_t> entries(pages);
    const auto offset = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(at) / page_size() * 8);
    const ssize_t got = ::pread(fd, entries.data(), pages * 8, offset);
    ::close(fd);
    std::size_t present = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got > 0 ? got : 0) / 8; ++i)
        present += (entries[i] >> 63) & 1;
    return present;
}

// How many of the pages from `at` (in a map of a file) the system keeps in its page cache.
std::size_t cached_pages(const void* at, std::size_t pages) {
    std::vector<unsigned char> in(pages);
    if (::mincore(const_cast<void*>(at), pages * page_size(), in.data()) != 0) return 0;
    std::size_t cached = 0;
    for (unsigned char c : in) cached += c & 1;
    return cached;
}

// 2 MiB of read-only data of this program alone in a 2 MiB block of its file: the page cache's blocks it lies
// in hold nothing else, so only reading it brings it back, however large a block the kernel maps at a fault.
constexpr std::size_t kWords = 256 * 1024;
struct alignas(2 << 20) Block {
    std::array<std::uint64_t, kWords> words;
};
constexpr std::uint64_t word(std::size_t i) {
    return i * 0x9E3779B97F4A7C15ULL;
}
constexpr Block block() {
    Block b{};
    for (std::size_t i = 0; i < 512; ++i)
        for (std::size_t j = 0; j < kWords / 512; ++j)
            b.words[i * (kWords / 512) + j] = word(i * (kWords / 512) + j);
    return b;
}
constexpr Block kTable = block();

// The table's pages: where they start and how many.
std::pair<const char*, std::size_t> table_pages() {
    return {reinterpret_cast<const char*>(kTable.words.data()), sizeof kTable / page_size()};
}

// Whether every word of the table reads as written.
bool table_intact() {
    const volatile std::uint64_t* words = kTable.words.data();
    for (std::size_t i = 0; i < kWords; ++i)
        if (words[i] != word(i)) return false;
    return true;
}

// The program's read-only data leaves the resident set, stays in the page cache and reads the same after.
TEST(WorkingSet, ReadOnlyDataLeavesTheResidentSetStaysCachedAndReadsTheSame) {
    const auto [at, pages] = table_pages();
    ASSERT_GE(pages, 64U);
    ASSERT_TRUE(table_intact());
    ASSERT_EQ(resident_pages(at, pages), pages);
    const WorkingSetGiven given = empty_working_set();
    EXPECT_EQ(resident_pages(at, pages), 0U);
    EXPECT_EQ(cached_pages(at, pages), pages);
    EXPECT_GE(given.file_bytes, pages * page_size());
    EXPECT_GE(given.segments, 2U);  // at least this program's code and its read-only data
    EXPECT_TRUE(table_intact());
    EXPECT_EQ(resident_pages(at, pages), pages);
}

bool all_bytes(const char* at, std::size_t size, char c) {
    return std::all_of(at, at + size, [c](char b) { return b == c; });
}

// A read-only page the process wrote (as a debugger's breakpoint or a patch does) holds what was written,
// and so does its anonymous memory: neither is dropped.
TEST(WorkingSet, PagesTheProcessWroteStayWithWhatItWrote) {
    const auto [at, pages] = table_pages();
    char* patched = const_cast<char*>(at) + 8 * page_size();
    const std::string was(patched, page_size());
    ASSERT_EQ(::mprotect(patched, page_size(), PROT_READ | PROT_WRITE), 0);
    std::memset(patched, '#', page_size());
    ASSERT_EQ(::mprotect(patched, page_size(), PROT_READ), 0);
    const std::size_t size = 64 * page_size();
    void* anonymous = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(anonymous, MAP_FAILED);
    std::memset(anonymous, '@', size);
    (void)empty_working_set();
    EXPECT_EQ(resident_pages(patched, 1), 1U);
    EXPECT_EQ(resident_pages(anonymous, 64), 64U);
    EXPECT_TRUE(all_bytes(patched, page_size(), '#'));
    EXPECT_TRUE(all_bytes(static_cast<const char*>(anonymous), size, '@'));
    // Its neighbours it never wrote are the file's, and went.
    EXPECT_EQ(resident_pages(patched - page_size(), 1), 0U);
    EXPECT_EQ(resident_pages(patched + page_size(), 1), 0U);
    ::munmap(anonymous, size);
    ASSERT_EQ(::mprotect(patched, page_size(), PROT_READ | PROT_WRITE), 0);
    std::memcpy(patched, was.data(), was.size());
    ASSERT_EQ(::mprotect(patched, page_size(), PROT_READ), 0);
    EXPECT_TRUE(table_intact());
}

// The map of this program's code that holds `code`: its first and last address.
std::pair<std::uintptr_t, std::uintptr_t> code_map(std::uintptr_t code) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2 && from <= code && code < to)
            return {from, to};
    }
    return {0, 0};
}

// The process's own code leaves the resident set too and still runs: what it runs next comes back.
TEST(WorkingSet, TheProgramsCodeLeavesTheResidentSetAndStillRuns) {
    const auto [from, to] = code_map(reinterpret_cast<std::uintptr_t>(&code_map));
    ASSERT_LT(from, to);
    const std::size_t pages = (to - from) / page_size();
    const std::size_t before = resident_pages(reinterpret_cast<void*>(from), pages);
    ASSERT_GE(before, 16U);
    const WorkingSetGiven given = empty_working_set();
    const std::size_t after = resident_pages(reinterpret_cast<void*>(from), pages);
    // Each page run again brings its neighbours back with it (the kernel maps up to 16 at a fault).
    EXPECT_LT(after, before);
    EXPECT_GE(given.file_bytes, before * page_size());
    EXPECT_TRUE(table_intact());
}

}  // namespace
}  // namespace kzo::platform
