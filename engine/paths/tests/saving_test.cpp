#include "engine/paths/saving.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;

std::uint64_t holds_of(const fs::path& path) {
    SavingPathsGuard guard = saving_paths();
    auto it = guard.paths.find(path);
    return it == guard.paths.end() ? 0 : it->second;
}

TEST(SavingPaths, CountsHoldsPerNormalisedPath) {
    testing::TempDir dir;
    fs::path target = dir.path() / "file.bin";
    SavingReservation first = reserve_saving_path(target);
    SavingReservation second = reserve_saving_path(dir.path() / "." / "x" / ".." / "file.bin");
    EXPECT_EQ(second.path(), target);
    EXPECT_EQ(holds_of(target), 2u);

    release_reserved_name(first);
    EXPECT_FALSE(first.held());
    EXPECT_EQ(holds_of(target), 1u);
    release_reserved_name(first);  // released once only
    EXPECT_EQ(holds_of(target), 1u);

    {
        SavingReservation moved = std::move(second);
        EXPECT_EQ(holds_of(target), 1u);
    }
    EXPECT_EQ(holds_of(target), 0u);
    SavingPathsGuard guard = saving_paths();
    EXPECT_FALSE(guard.paths.contains(target));
}

TEST(SavingPaths, WaiterWakesWhenTheLastHoldGoes) {
    testing::TempDir dir;
    fs::path target = dir.path() / "file.bin";
    wait_while_path_saving(target);  // nothing holds it: returns at once

    SavingReservation first = reserve_saving_path(target);
    SavingReservation second = reserve_saving_path(target);
    std::atomic<bool> done = false;
    std::thread waiter([&] {
        wait_while_path_saving(target);
        done = true;
    });
    release_reserved_name(first);
    EXPECT_FALSE(done.load());  // one hold is left, whatever the waiter has seen
    release_reserved_name(second);
    waiter.join();
    EXPECT_TRUE(done.load());
}

TEST(SavingPaths, OtherPathsDoNotHoldAWaiter) {
    testing::TempDir dir;
    SavingReservation folder = reserve_saving_path(dir.path());
    SavingReservation other = reserve_saving_path(dir.path() / "other.bin");
    wait_while_path_saving(dir.path() / "file.bin");  // returns: only neighbours are held
    EXPECT_EQ(holds_of(dir.path() / "file.bin"), 0u);
}

TEST(SavingPaths, ShutdownCanWaitOnTheGuard) {
    testing::TempDir dir;
    fs::path a = dir.path() / "a";
    fs::path b = dir.path() / "b";
    auto ra = reserve_saving_path(a);
    auto rb = reserve_saving_path(b);
    std::thread releaser([&] {
        release_reserved_name(ra);
        release_reserved_name(rb);
    });
    {
        SavingPathsGuard guard = saving_paths();
        guard.changed.wait(guard.lock, [&] { return !guard.paths.contains(a) && !guard.paths.contains(b); });
    }
    releaser.join();
    EXPECT_EQ(holds_of(a) + holds_of(b), 0u);
}

}  // namespace
}  // namespace kzo::engine
