/*
 * Exercises the busy holds on their own, then all three path tables across two owners. Each test
 * builds its own PathTables, so holds do not carry over from one test to the next. The target
 * files are never created, since the tables compare paths and do not look at files.
 */
#include "engine/paths/busy.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/paths/claims.hpp"
#include "engine/paths/saving.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;

TEST(BusyPaths, HoldsCompareAfterNormalising) {
    const PathTables tables;
    testing::TempDir dir;
    fs::path target = dir.path() / "file.bin";
    {
        // "sub" need not exist: table_path removes "sub/.." from the path lexically.
        BusyPathHold hold = hold_busy_path(tables, dir.path() / "sub" / ".." / "file.bin");
        EXPECT_EQ(hold.path(), target);
        EXPECT_TRUE(is_path_busy(tables, target));
        EXPECT_FALSE(is_path_busy(tables, dir.path()));  // the folder is another path
        EXPECT_FALSE(is_path_busy(tables, dir.path() / "File.bin"));
    }
    EXPECT_FALSE(is_path_busy(tables, target));
}

TEST(BusyPaths, OverlappingHoldsKeepThePathBusy) {
    const PathTables tables;
    testing::TempDir dir;
    fs::path target = dir.path() / "file.bin";
    // The two holds bring the count to 2, so releasing one leaves 1 and the path stays busy.
    BusyPathHold del = hold_busy_path(tables, target);
    BusyPathHold move = hold_busy_path(tables, target);
    del.release();
    EXPECT_TRUE(is_path_busy(tables, target));
    // Moving hands over the table pointer and leaves the count at 1; only the new owner can lower
    // it.
    BusyPathHold moved = std::move(move);
    move.release();  // moved-from: gives nothing back
    EXPECT_TRUE(is_path_busy(tables, target));
    moved.release();
    EXPECT_FALSE(is_path_busy(tables, target));
}

TEST(BusyPaths, WaiterWakesWhenTheHoldsEnd) {
    const PathTables tables;
    testing::TempDir dir;
    fs::path target = dir.path() / "file.bin";
    wait_while_path_busy(tables, target);  // not busy: returns at once

    BusyPathHold first = hold_busy_path(tables, target);
    BusyPathHold second = hold_busy_path(tables, target);
    std::atomic<bool> done = false;
    std::thread waiter([&] {
        // The extra "." makes the waiter depend on normalising too: without it the wait would look
        // up another key and return early.
        wait_while_path_busy(tables, dir.path() / "." / "file.bin");
        done = true;
    });
    first.release();
    // One hold is still in place, so this is false whether or not the waiter has started running
    // yet.
    EXPECT_FALSE(done.load());
    second.release();
    // The join returns only once the wait has ended; if the last release did not wake the waiter,
    // the test would hang here.
    waiter.join();
    EXPECT_TRUE(done.load());
}

// Two owners (two cores in one process) never see each other's holds, of any kind.
TEST(PathTables, TwoOwnersKeepTheirOwnPaths) {
    testing::TempDir dir("kzo-tables");
    const fs::path target = dir.path() / "file.bin";
    const PathTables first;
    const PathTables second;
    BusyPathHold busy = hold_busy_path(first, target);
    auto claim = claim_file_name(first, target);
    SavingReservation saving = reserve_saving_path(first, target);
    ASSERT_TRUE(claim);
    EXPECT_TRUE(is_path_busy(first, target));
    EXPECT_TRUE(is_file_name_claimed(first, target));
    // The guard is a temporary that unlocks at the end of this statement. Kept in a variable, it
    // would still hold the mutex when `saving` is released at the end of the test.
    EXPECT_EQ(saving_paths(first).paths.size(), 1u);
    EXPECT_FALSE(is_path_busy(second, target));
    EXPECT_FALSE(is_file_name_claimed(second, target));
    EXPECT_TRUE(saving_paths(second).paths.empty());
    wait_while_path_busy(second, target);    // returns: the other owner's hold is not its own
    wait_while_path_saving(second, target);  // the same
    EXPECT_TRUE(claim_file_name(second, target));
}

}  // namespace
}  // namespace kzo::engine
