// The start's freed memory given back once, a few seconds after the first frame, on a thread of its own:
// on a clock the test moves.

#include "app/window/main/settled_trim.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <vector>

#include "testing/eventually.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;

TEST(SettledTrim, GivesMemoryBackOnceThreeSecondsAfterTheFirstFrameAndNotBefore) {
    platform::FakeClock clock;
    SettledTrim trim(clock);
    clock.advance(10s);  // nothing is given back before the first frame
    EXPECT_FALSE(trim.given_back());
    trim.first_frame_shown();
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    trim.first_frame_shown();  // a later frame starts no second wait
    clock.advance(2s);
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    EXPECT_FALSE(trim.given_back());
    clock.advance(1s);
    EXPECT_TRUE(testing::eventually([&] { return trim.given_back(); }, 10s, 1ms));
    EXPECT_EQ(clock.waiters(), 0u);
}

// 2 MiB of read-only data of this program alone in a 2 MiB block of its file: the page cache's blocks it lies
// in hold nothing else, so only reading it brings it back, however large a block the kernel maps at a fault.
constexpr std::size_t kWords = 256 * 1024;
struct alignas(2 << 20) Block {
    std::array<std::uint64_t, kWords> words;
};
constexpr Block block() {
    Block b{};
    for (std::size_t i = 0; i < 512; ++i)
        for (std::size_t j = 0; j < kWords / 512; ++j) b.words[i * (kWords / 512) + j] = i * 40503U + j;
    return b;
}
constexpr Block kTable = block();

// How many of the table's pages are in this process's resident set, after reading them all once when
// `read` is set.
std::size_t resident_table_pages(bool read) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(kTable.words.data());
    if (read) {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < kWords; ++i)
            sum += static_cast<const volatile std::uint64_t*>(kTable.words.data())[i];
        EXPECT_NE(sum, 1U);
    }
    std::vector<std::uint64_t> entries(sizeof kTable / page);
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    const ssize_t got = ::pread(fd, entries.data(), entries.size() * 8, static_cast<off_t>(from / page * 8));
    ::close(fd);
    std::size_t present = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(got > 0 ? got : 0) / 8; ++i)
        present += (entries[i] >> 63) & 1;
    return present;
}

// What the start ran and read leaves the resident set: the program's read-only data it read before, among it.
TEST(SettledTrim, GivesTheStartsCodeAndDataBackToo) {
    platform::FakeClock clock;
    SettledTrim trim(clock);
    const std::size_t read = resident_table_pages(true);
    ASSERT_EQ(read, sizeof kTable / static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
    trim.first_frame_shown();
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    clock.advance(SettledTrim::kAfter);
    ASSERT_TRUE(testing::eventually([&] { return trim.given_back(); }, 10s, 1ms));
    EXPECT_EQ(resident_table_pages(false), 0U) << "of " << read;
}

TEST(SettledTrim, GoingBeforeItIsDueEndsTheWaitAtOnce) {
    platform::FakeClock clock;
    {
        SettledTrim trim(clock);
        trim.first_frame_shown();
        ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    }  // the clock never moves: only the cancel ends the wait, or this test hangs
    EXPECT_EQ(clock.waiters(), 0u);
}

}  // namespace
}  // namespace kzo::window
