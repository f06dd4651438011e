/*
 * Exercises the table of paths being saved: a reservation adds a hold under the normalised path, a
 * release takes one away, and the entry goes with its last hold. The tests read the counts through
 * a guard, which also carries the lock and the condition variable that a waiter can sleep on. Each
 * test has its own PathTables, so its counts start from nothing.
 */
#include "engine/paths/saving.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;

// The guard lives until the function returns, so the count is read under its lock. A path without
// an entry reads as 0, which is why the first test also checks with contains that the entry itself
// has gone.
std::uint64_t holds_of(const PathTables& tables, const fs::path& path) {
    SavingPathsGuard guard = saving_paths(tables);
    auto it = guard.paths.find(path);
    return it == guard.paths.end() ? 0 : it->second;
}

TEST(SavingPaths, CountsHoldsPerNormalisedPath) {
    const PathTables tables;
    testing::TempDir dir;
    fs::path target = dir.path() / "file.bin";
    SavingReservation first = reserve_saving_path(tables, target);
    SavingReservation second = reserve_saving_path(tables, dir.path() / "." / "x" / ".." / "file.bin");
    EXPECT_EQ(second.path(), target);
    EXPECT_EQ(holds_of(tables, target), 2u);

    release_reserved_name(first);
    EXPECT_FALSE(first.held());
    EXPECT_EQ(holds_of(tables, target), 1u);
    release_reserved_name(first);  // released once only
    EXPECT_EQ(holds_of(tables, target), 1u);

    {
        // A move carries the hold over without adding one: the count stays at 1, and the end of
        // this scope gives it back.
        SavingReservation moved = std::move(second);
        EXPECT_EQ(holds_of(tables, target), 1u);
    }
    EXPECT_EQ(holds_of(tables, target), 0u);
    SavingPathsGuard guard = saving_paths(tables);
    EXPECT_FALSE(guard.paths.contains(target));
}

TEST(SavingPaths, WaiterWakesWhenTheLastHoldGoes) {
    const PathTables tables;
    testing::TempDir dir;
    fs::path target = dir.path() / "file.bin";
    wait_while_path_saving(tables, target);  // nothing holds it: returns at once

    SavingReservation first = reserve_saving_path(tables, target);
    SavingReservation second = reserve_saving_path(tables, target);
    std::atomic<bool> done = false;
    // The waiter may start before or after either release. A lost wake-up would show as a hang in
    // join, not as a failed check.
    std::thread waiter([&] {
        wait_while_path_saving(tables, target);
        done = true;
    });
    release_reserved_name(first);
    EXPECT_FALSE(done.load());  // one hold is left, whatever the waiter has seen
    release_reserved_name(second);
    waiter.join();
    EXPECT_TRUE(done.load());
}

TEST(SavingPaths, OtherPathsDoNotHoldAWaiter) {
    const PathTables tables;
    testing::TempDir dir;
    // Holding the parent folder too shows that a waiter matches the whole path, not a prefix of
    // it.
    SavingReservation folder = reserve_saving_path(tables, dir.path());
    SavingReservation other = reserve_saving_path(tables, dir.path() / "other.bin");
    wait_while_path_saving(tables, dir.path() / "file.bin");  // returns: only neighbours are held
    EXPECT_EQ(holds_of(tables, dir.path() / "file.bin"), 0u);
}

TEST(SavingPaths, ShutdownCanWaitOnTheGuard) {
    const PathTables tables;
    testing::TempDir dir;
    fs::path a = dir.path() / "a";
    fs::path b = dir.path() / "b";
    auto ra = reserve_saving_path(tables, a);
    auto rb = reserve_saving_path(tables, b);
    std::thread releaser([&] {
        release_reserved_name(ra);
        release_reserved_name(rb);
    });
    {
        SavingPathsGuard guard = saving_paths(tables);
        // Sleeping gives up guard.lock, which lets the releaser in. The predicate asks for both
        // paths, so a wake-up after the first release does not end the wait.
        guard.changed.wait(guard.lock, [&] { return !guard.paths.contains(a) && !guard.paths.contains(b); });
    }
    releaser.join();
    EXPECT_EQ(holds_of(tables, a) + holds_of(tables, b), 0u);
}

}  // namespace
}  // namespace kzo::engine
