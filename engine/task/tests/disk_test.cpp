// Downloads meeting the disk's limits: a small tmpfs that is too small from the start or fills up
// mid-way, a destination folder removed while writing, and a path too long for its part file.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "engine/failure/download_failure.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/task/tests/download_fixture.hpp"
#include "testing/small_tmpfs.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;
using namespace test;
using testing::TestReply;

constexpr std::size_t kMiB = 1024 * 1024;

using DiskTest = ServedDownloadTest;

TEST_F(DiskTest, AKnownSizeTooBigForTheDiskFailsAtTheStart) {
    testing::SmallTmpfs disk(2 * kMiB);
    KZO_SKIP_UNLESS_MOUNTED(disk);
    TestReply reply;
    reply.body = random_bytes(4 * kMiB, 50);
    reply.ranges = true;
    server->route("/big", reply);
    const fs::path dest = disk.path() / "big.bin";
    auto handle = spawn_download(runtime, target_for(server->url("/big"), dest), quick_options());
    auto result = wait_for(runtime, handle);
    ASSERT_FALSE(result);
    const auto* no_space = result.error().get<engine::fail::NoSpace>();
    ASSERT_NE(no_space, nullptr) << result.error();
    EXPECT_EQ(no_space->needed, 4 * kMiB);
    EXPECT_LE(no_space->free, 2 * kMiB);
    EXPECT_FALSE(fs::exists(part_file_path(dest)));
}

TEST_F(DiskTest, AHiddenSizeFillsTheDiskThenAResumeFinishesOnceThereIsRoom) {
    testing::SmallTmpfs disk(2 * kMiB);
    KZO_SKIP_UNLESS_MOUNTED(disk);
    const std::string data = random_bytes(3 * kMiB, 51);
    TestReply reply;
    reply.body = data;
    reply.chunked = true;
    server->route("/hidden", reply);
    const fs::path dest = disk.path() / "hidden.bin";
    auto handle = spawn_download(runtime, target_for(server->url("/hidden"), dest), quick_options());
    auto result = wait_for(runtime, handle);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), FailureKind::DiskFull) << result.error();
    EXPECT_TRUE(fs::exists(part_file_path(dest)));
    EXPECT_FALSE(fs::exists(dest));

    ASSERT_TRUE(disk.resize(8 * kMiB));
    auto resumed = spawn_resume(runtime, resume_file_path(dest), {}, quick_options());
    ASSERT_TRUE(resumed) << resumed.error();
    auto done = wait_for(runtime, *resumed);
    ASSERT_TRUE(done) << done.error();
    EXPECT_TRUE(read_file(dest) == data);
}

TEST_F(DiskTest, AFolderRemovedWhileWritingIsADriveGone) {
    const std::string data = random_bytes(2 * kMiB, 52);
    TestReply reply;
    reply.body = data;
    reply.ranges = true;
    reply.throttle_bytes_per_sec = kMiB;
    server->route("/away", reply);
    const fs::path folder = dir.path() / "stick";
    fs::create_directories(folder);
    auto options = quick_options();
    options.connections = 2;
    options.checkpoint_every = std::chrono::milliseconds(50);
    auto handle = spawn_download(runtime, target_for(server->url("/away"), folder / "away.bin"), options);
    wait_until_written(handle, 256 * 1024);
    // The task may create its side file's temporary file in between; removing again gets it too.
    std::error_code ec;
    for (int i = 0; i < 100 && fs::exists(folder); ++i) fs::remove_all(folder, ec);
    ASSERT_FALSE(fs::exists(folder));
    auto result = wait_for(runtime, handle);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), FailureKind::DriveGone) << result.error();
    EXPECT_EQ(download_snapshot(handle).state, RunState::Failed);
}

TEST_F(DiskTest, APathTooLongForThePartFileFailsBeforeAnythingIsCreated) {
    TestReply reply;
    reply.body = "x";
    server->route("/x", reply);
    // The name fits on its own, but not with the part file's suffix and the spare the task keeps.
    const fs::path dest = dir.path() / (std::string(240, 'n') + ".bin");
    auto handle = spawn_download(runtime, target_for(server->url("/x"), dest), quick_options());
    auto result = wait_for(runtime, handle);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), engine::DownloadFailure(engine::fail::PathTooLong{dest.string()}));
    EXPECT_EQ(server->hits("/x"), 0u);
}

// A fresh start over an old download's files drops the old state before it touches the part file: the
// state counts bytes that a truncated part file no longer holds, so it must never outlive the truncation,
// not even when the part file then cannot be opened at all.
TEST_F(DiskTest, AFreshStartDropsTheOldStateBeforeThePartFile) {
    TestReply reply;
    reply.body = std::string(64 * 1024, 'n');
    reply.ranges = true;
    server->route("/new", reply);
    const fs::path dest = dir.path() / "taken.bin";
    ResumeState old;
    old.url = server->url("/old");
    old.dest = dest;
    old.size = 64 * 1024;
    old.ranges = true;
    old.segments = {Segment{0, 32 * 1024, 64 * 1024}};
    old.part_length = 64 * 1024;
    ASSERT_TRUE(save_resume_state(old, resume_file_path(dest)));
    // A part file that cannot be opened stops the start right where the truncation would be.
    fs::create_directory(part_file_path(dest));
    auto handle = spawn_download(runtime, target_for(server->url("/new"), dest), quick_options());
    auto result = wait_for(runtime, handle);
    ASSERT_FALSE(result);
    EXPECT_FALSE(fs::exists(resume_file_path(dest))) << "the old state outlived the fresh start";
}

}  // namespace
}  // namespace kzo::engine
