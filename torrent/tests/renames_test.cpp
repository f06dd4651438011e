/*
 * Checks that the rename table and the renames.json behind it in a session folder stay in step.
 * Every test gets a temporary folder and an empty table. A name goes in through set_rename, which
 * writes the table and the file, or through a renames.json the test writes itself. It is then
 * looked up in the table, compared with the file's text, or read by a second table loaded from the
 * same folder. The key is the torrent's hash in lower case.
 */
#include "torrent/renames.hpp"

#include <gtest/gtest.h>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::torrent {
namespace {

const std::string kHash = "0123456789abcdef0123456789abcdef01234567";

class Renames : public ::testing::Test {
  protected:
    void TearDown() override { remove_rename(table, session.path(), kHash); }
    // A missing file and an empty one both give "" here, so the tests for absence ask path_present
    // instead.
    std::string file_text() { return platform::read_file(session.path() / "renames.json").value_or(""); }
    kzo::testing::TempDir session;
    RenameTable table;
};

TEST_F(Renames, KeysAreTrimmedAndLowerCasedAndTheFileHasItsExactShape) {
    set_rename(table, session.path(), "  0123456789ABCDEF0123456789ABCDEF01234567 ", " new name.mkv ");
    EXPECT_EQ(rename_table_lookup(table, kHash), "new name.mkv");
    EXPECT_EQ(file_text(), "{\n  \"" + kHash + "\": \"new name.mkv\"\n}");
    remove_rename(table, session.path(), kHash);
    EXPECT_FALSE(rename_table_lookup(table, kHash));
    EXPECT_FALSE(platform::path_present(session.path() / "renames.json")) << "no file holding {} is written";
}

TEST_F(Renames, UnsafeValuesChangeNothing) {
    // A step up inside a path, a device name below a folder, a drive path and an empty name.
    for (std::string_view bad : {"a/../b", "dir/CON", "C:\\x", ""}) {
        set_rename(table, session.path(), kHash, bad);
        EXPECT_FALSE(rename_table_lookup(table, kHash)) << bad;
    }
    EXPECT_FALSE(platform::path_present(session.path() / "renames.json"));
}

TEST_F(Renames, TheFileIsReadWholeOrNotAtAll) {
    // A number where a name belongs makes the whole read come back empty.
    ASSERT_TRUE(platform::write_text_file(session.path() / "renames.json", "{\"" + kHash + "\": 5}"));
    EXPECT_TRUE(read_renames_file(session.path()).empty());
    ASSERT_TRUE(
        platform::write_text_file(session.path() / "renames.json",
                                  "{\"" + kHash + "\": \"a.mkv\", \"  \": \"b\", \"other\": \"../x\"}"));
    // The blank key and the pair with "../x" are left out one by one, without costing the good
    // entry its place.
    EXPECT_EQ(read_renames_file(session.path()), (RenameMap{{kHash, "a.mkv"}}));
    // Written by another run: found without load_renames, then kept in the table.
    EXPECT_EQ(renames_for_torrent(table, session.path(), kHash), "a.mkv");
    // The file now holds nothing, so the answer below can only come from the table.
    ASSERT_TRUE(platform::write_text_file(session.path() / "renames.json", "{}"));
    EXPECT_EQ(renames_for_torrent(table, session.path(), kHash), "a.mkv");
}

// Each session has its own table: what one learnt stays with it, and a new one reads the file afresh.
TEST_F(Renames, EntriesGoWithTheirSession) {
    set_rename(table, session.path(), kHash, "kept.mkv");
    {
        RenameTable other;
        EXPECT_FALSE(rename_table_lookup(other, kHash)) << "not another session's table";
        load_renames(other, session.path());
        EXPECT_EQ(rename_table_lookup(other, kHash), "kept.mkv");
        // This takes the name out of the shared file but cannot reach the entry held in `table`.
        remove_rename(other, session.path(), kHash);
        EXPECT_FALSE(rename_table_lookup(other, kHash));
    }
    EXPECT_EQ(rename_table_lookup(table, kHash), "kept.mkv") << "its own entry stays until it drops it";
    RenameTable fresh;
    load_renames(fresh, session.path());
    EXPECT_FALSE(rename_table_lookup(fresh, kHash)) << "the file no longer names it";
}

}  // namespace
}  // namespace kzo::torrent
