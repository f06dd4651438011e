#include "engine/paths/busy.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;

TEST(BusyPaths, HoldsCompareAfterNormalising) {
    testing::TempDir dir;
    fs::path target = dir.path() / "file.bin";
    {
        BusyPathHold hold = hold_busy_path(dir.path() / "sub" / ".." / "file.bin");
        EXPECT_EQ(hold.path(), target);
        EXPECT_TRUE(is_path_busy(target));
        EXPECT_FALSE(is_path_busy(dir.path()));  // the folder is another path
        EXPECT_FALSE(is_path_busy(dir.path() / "File.bin"));
    }
    EXPECT_FALSE(is_path_busy(target));
}

TEST(BusyPaths, OverlappingHoldsKeepThePathBusy) {
    testing::TempDir dir;
    fs::path target = dir.path() / "file.bin";
    BusyPathHold del = hold_busy_path(target);
    BusyPathHold move = hold_busy_path(target);
    del.release();
    EXPECT_TRUE(is_path_busy(target));
    BusyPathHold moved = std::move(move);
    move.release();  // moved-from: gives nothing back
    EXPECT_TRUE(is_path_busy(target));
    moved.release();
    EXPECT_FALSE(is_path_busy(target));
}

TEST(BusyPaths, WaiterWakesWhenTheHoldsEnd) {
    testing::TempDir dir;
    fs::path target = dir.path() / "file.bin";
    wait_while_path_busy(target);  // not busy: returns at once

    BusyPathHold first = hold_busy_path(target);
    BusyPathHold second = hold_busy_path(target);
    std::atomic<bool> done = false;
    std::thread waiter([&] {
        wait_while_path_busy(dir.path() / "." / "file.bin");
        done = true;
    });
    first.release();
    EXPECT_FALSE(done.load());
    second.release();
    waiter.join();
    EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace kzo::engine
