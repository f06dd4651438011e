/*
 * Checks how move_zip_entry_out takes a written file out of its staging folder: a free name beside
 * existing files, a staging folder with nothing in it, and a move that fails. Each test sets up
 * the staging folder itself, without a ZIP or a download.
 */
#include "app/core/commands/zip_start.hpp"

#include <gtest/gtest.h>

#include "testing/file_text.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using kzo::testing::read_file;
using kzo::testing::write_file;

TEST(ZipEntryMove, TheWrittenFileLandsBesideItsStagingFolder) {
    kzo::testing::TempDir dir;
    write_file(dir.path() / "a.txt", "old");
    auto staging = extract::make_staging_folder(dir.path());
    ASSERT_TRUE(staging);
    const fs::path staged = staging->path();
    write_file(staged / "a.txt", "new");

    // The last argument serves the error text only, so the file lands in the staging folder's
    // parent and not in docs; the taken name a.txt becomes a (1).txt.
    auto landed = move_zip_entry_out(std::move(*staging), "a.txt", "docs/a.txt");
    ASSERT_TRUE(landed) << landed.error().text;
    EXPECT_EQ(*landed, dir.path() / "a (1).txt");
    EXPECT_EQ(read_file(*landed), "new");
    EXPECT_EQ(read_file(dir.path() / "a.txt"), "old");
    EXPECT_FALSE(fs::exists(staged));
}

TEST(ZipEntryMove, AStagingFolderWithoutTheFileSaysTheEntryWasNotWritten) {
    kzo::testing::TempDir dir;
    auto staging = extract::make_staging_folder(dir.path());
    ASSERT_TRUE(staging);

    auto landed = move_zip_entry_out(std::move(*staging), "a.txt", "docs/a.txt");
    ASSERT_FALSE(landed);
    EXPECT_EQ(landed.error().kind, platform::IoErrorKind::Other);
    EXPECT_EQ(landed.error().text, "damaged: docs/a.txt wasn't written");
    // A default-made directory iterator is the end iterator, so equality means the folder is empty
    // and the staging folder is gone.
    EXPECT_EQ(fs::directory_iterator(dir.path()), fs::directory_iterator());
}

TEST(ZipEntryMove, AFailedMoveGivesItsOwnError) {
    kzo::testing::TempDir dir;
    const fs::path gone = dir.path() / ".kzo-extract-gone";
    // This folder was never created, so the direct move supplies the error to compare with.
    auto direct = extract::move_out_of_staging(extract::StagingFolder(dir.path(), gone), "a.txt", 2, {});
    ASSERT_FALSE(direct);
    ASSERT_EQ(direct.error().kind, extract::ExtractErrorKind::Io);

    auto landed = move_zip_entry_out(extract::StagingFolder(dir.path(), gone), "a.txt", "docs/a.txt");
    ASSERT_FALSE(landed);
    EXPECT_EQ(landed.error().kind, direct.error().io.kind);
    EXPECT_EQ(landed.error().text, direct.error().io.text);
    EXPECT_EQ(landed.error().os_code, direct.error().io.os_code);
}

}  // namespace
}  // namespace kzo::app
