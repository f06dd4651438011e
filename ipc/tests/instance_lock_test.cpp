/*
 * Checks that one process at a time can own a folder through its instance.lock file. Most owners
 * are child processes started through Peer, which print "locked" or "busy" and keep the lock until
 * their stdin closes or they are killed. Reading that word first is what orders the steps: once
 * "locked" has arrived, the owner surely holds the lock.
 */
#include "ipc/instance_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "ipc/tests/ipc_test_support.hpp"
#include "testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace kzo::ipc;
using kzo::ipc::test::Peer;
using kzo::ipc::test::peer_program;

namespace {

TEST(InstanceLock, OneOwnerPerFolderAcrossProcesses) {
    // Declared before the peers, so on leaving the test the peers are destroyed, and waited for,
    // before the folder object is.
    kzo::testing::TempDir dir;
    // Neither "a" nor "b" exists yet, so the lock has to create the whole path.
    fs::path folder = dir.path() / "a" / "b";
    Peer owner(peer_program(), {"lock", folder.string()});
    ASSERT_EQ(owner.read_line(), "locked");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is created private";

    auto begun = std::chrono::steady_clock::now();
    Peer second(peer_program(), {"lock", folder.string()});
    EXPECT_EQ(second.read_line(), "busy");
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(2)) << "never waits";
    second.finish();
    EXPECT_FALSE(lock_folder(folder)) << "this process is refused too";

    // Deleting the lock file while the owner runs must not let anyone in.
    fs::remove(folder / "instance.lock");
    Peer third(peer_program(), {"lock", folder.string()});
    EXPECT_EQ(third.read_line(), "busy");
    third.finish();

    // kill_hard also waits for the child, so the owner is gone before the next peer tries.
    owner.kill_hard();  // a crash releases the lock as well
    Peer next(peer_program(), {"lock", folder.string()});
    EXPECT_EQ(next.read_line(), "locked");
}

// Only a lock another process holds reads as WouldBlock; a folder that can't take the file says its own
// error, which the start-up shows instead of "another copy uses it".
TEST(InstanceLock, AClaimTellsAHeldLockFromAnUnusableFolder) {
    kzo::testing::TempDir dir;
    fs::path held = dir.path() / "held";
    Peer owner(peer_program(), {"lock", held.string()});
    ASSERT_EQ(owner.read_line(), "locked");
    auto busy = claim_folder(held);
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().kind, kzo::platform::IoErrorKind::WouldBlock);

    fs::path blocked = dir.path() / "blocked";
    // A directory with the lock file's name makes the folder unusable without any process holding
    // a lock.
    fs::create_directories(blocked / "instance.lock");
    auto refused = claim_folder(blocked);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().kind, kzo::platform::IoErrorKind::WouldBlock);
    EXPECT_FALSE(refused.error().text.empty());

    auto taken = claim_folder(dir.path() / "free");
    EXPECT_TRUE(taken) << taken.error().text;
}

TEST(InstanceLock, ExistingFileKeepsItsContent) {
    kzo::testing::TempDir dir;
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the lock opens it.
    std::ofstream(dir.path() / "instance.lock") << "left by an older run";
    {
        // The inner scope ends the lock's life before the content is read and the folder is locked
        // again.
        auto lock = lock_folder(dir.path());
        ASSERT_TRUE(lock);
    }
    std::ifstream in(dir.path() / "instance.lock");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "left by an older run");
    EXPECT_TRUE(lock_folder(dir.path())) << "released when the holder is dropped";
}

TEST(InstanceLock, DifferentDataFoldersRunSideBySide) {
    kzo::testing::TempDir dir;
    // The children find their folder through KZO_DATA_DIR alone, so "one" and "two" don't compete,
    // while the third peer shares "two" and is refused.
    Peer one(peer_program(), {"lock-data-folder"}, {"KZO_DATA_DIR=" + (dir.path() / "one").string()});
    Peer two(peer_program(), {"lock-data-folder"}, {"KZO_DATA_DIR=" + (dir.path() / "two").string()});
    EXPECT_EQ(one.read_line(), "locked");
    EXPECT_EQ(two.read_line(), "locked");
    Peer three(peer_program(), {"lock-data-folder"}, {"KZO_DATA_DIR=" + (dir.path() / "two").string()});
    EXPECT_EQ(three.read_line(), "busy");
}

}  // namespace
