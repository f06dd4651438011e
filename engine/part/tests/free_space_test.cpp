/*
 * Tests the free space and file-system name reported for a path, including paths that do not exist
 * yet. A small private tmpfs allows exact figures; the ordinary temp folder allows only looser
 * checks, since other programs may write there.
 */
#include "engine/part/free_space.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/files/fs_helpers.hpp"
#include "testing/small_tmpfs.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

TEST(FreeSpace, OfASmallTmpfsAndOfPathsNotThereYet) {
    testing::SmallTmpfs fs(4 << 20);
    // Mounting can be refused to an ordinary user, and the figures below hold only on this mount.
    KZO_SKIP_UNLESS_MOUNTED(fs);
    auto empty = check_free_space(fs.path());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->file_system, "tmpfs");
    EXPECT_EQ(empty->max_file_size, std::nullopt);
    EXPECT_LE(empty->free, 4u << 20);
    EXPECT_GT(empty->free, 3u << 20);

    // A file that does not exist yet, in folders that do not either, is answered by the mount.
    EXPECT_EQ(check_free_space(fs.path() / "a" / "b" / "movie.mp4"), empty);

    ASSERT_TRUE(platform::write_text_file(fs.path() / "one-mib", std::string(1 << 20, 'x')).has_value());
    auto after = check_free_space(fs.path() / "one-mib");
    ASSERT_TRUE(after.has_value());
    // 1 MiB fills whole memory pages, so tmpfs loses exactly that much.
    EXPECT_EQ(after->free, empty->free - (1u << 20));
}

TEST(FreeSpace, OfTheTempFolder) {
    testing::TempDir dir;
    auto space = check_free_space(dir.path() / "not" / "yet.bin");
    ASSERT_TRUE(space.has_value());
    EXPECT_FALSE(space->file_system.empty());
    // Only the names are compared, as free space may change between the two calls.
    EXPECT_EQ(check_free_space(dir.path())->file_system, space->file_system);
}

// A number without a known name comes back as its hex text, as in the last row.
TEST(FreeSpace, FileSystemNames) {
    struct Case {
        std::uint64_t magic;
        std::string name;
    };
    for (const Case& c : std::vector<Case>{{0x4d44, "FAT32"},
                                           {0x2011BAB0, "exFAT"},
                                           {0xEF53, "ext4"},
                                           {0x58465342, "xfs"},
                                           {0x9123683E, "btrfs"},
                                           {0x5346544e, "NTFS"},
                                           {0x6969, "nfs"},
                                           {0x01021994, "tmpfs"},
                                           {0x1234abcd, "0x1234abcd"}})
        EXPECT_EQ(file_system_name(c.magic), c.name);
}

}  // namespace
}  // namespace kzo::engine
