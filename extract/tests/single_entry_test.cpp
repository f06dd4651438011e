/*
 * Checks two small helpers for taking one entry out of an archive: the error for an entry that was
 * skipped, and a slot that holds the path of the file that was moved.
 */
#include "extract/single_entry.hpp"

#include <gtest/gtest.h>

namespace kzo::extract {
namespace {

TEST(SingleEntry, SkippedEntryErrorNamesTheEntry) {
    auto e = skipped_entry_error("docs/a.txt", "through a link");
    EXPECT_EQ(e.kind, ExtractErrorKind::Io);
    EXPECT_EQ(e.io.kind, platform::IoErrorKind::InvalidInput);
    EXPECT_EQ(e.display(), "docs/a.txt: through a link");
}

// An empty slot turns into a damage error naming the entry. A second path replaces the first, so
// /dl/second comes back.
TEST(SingleEntry, TheSlotKeepsTheLastMovedFile) {
    std::optional<std::filesystem::path> slot;
    auto missing = moved_file_or_missing(slot, "a.txt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "damaged: a.txt wasn't written");
    remember_moved_file(slot, "/dl/first");
    remember_moved_file(slot, "/dl/second");
    EXPECT_EQ(moved_file_or_missing(slot, "a.txt").value(), "/dl/second");
}

}  // namespace
}  // namespace kzo::extract
