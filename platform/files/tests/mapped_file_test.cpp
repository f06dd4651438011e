#include "platform/files/mapped_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::platform {
namespace {

TEST(MappedFile, GivesTheBytesAndReadsLetGoPagesAgain) {
    kzo::testing::TempDir dir("mapped");
    std::string text;
    for (int i = 0; i < 100000; ++i) text += std::to_string(i) + ",";
    ASSERT_TRUE(write_text_file(dir.path() / "big", text));
    auto mapped = MappedFile::open(dir.path() / "big");
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->bytes(), text);
    mapped->release_before(text.size() / 2);
    mapped->release_before(text.size() * 2);  // past the end: only what is there
    EXPECT_EQ(mapped->bytes(), text);
    // Ranges, as readers on several threads let them go: the whole pages inside, read again as they were.
    mapped->release_range(4097, text.size() - 5000);
    mapped->release_range(text.size() - 10, text.size() * 2);
    mapped->release_range(9000, 100);
    EXPECT_EQ(mapped->bytes(), text);

    ASSERT_TRUE(write_text_file(dir.path() / "empty", ""));
    auto empty = MappedFile::open(dir.path() / "empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->bytes().empty());
    empty->release_before(10);

    EXPECT_FALSE(MappedFile::open(dir.path() / "missing"));
    EXPECT_FALSE(MappedFile::open(dir.path())) << "a folder is no file";

    MappedFile moved = std::move(*mapped);
    EXPECT_EQ(moved.bytes(), text);
}

}  // namespace
}  // namespace kzo::platform
