#include "platform/files/mapped_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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

// Every reader opens as a reader of the program's own files does: a pipe nobody writes to and a link to a
// device that never ends are refused at once, never waited on nor read on.
TEST(MappedFile, EveryReaderRefusesPipesAndDevicesAtOnce) {
    kzo::testing::TempDir dir("odd-files");
    const std::filesystem::path pipe = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::filesystem::path zero = dir.path() / "zero";
    std::filesystem::create_symlink("/dev/zero", zero);
    for (const auto& odd : {pipe, zero}) {
        SCOPED_TRACE(odd.string());
        EXPECT_EQ(MappedFile::open(odd).error().kind, IoErrorKind::InvalidInput);
        EXPECT_EQ(read_file(odd).error().kind, IoErrorKind::InvalidInput);
        EXPECT_EQ(read_file_at_most(odd, 100).error().kind, IoErrorKind::InvalidInput);
    }
    EXPECT_EQ(read_file(pipe).error().text, "not a regular file but a named pipe");
    ASSERT_TRUE(write_text_file(dir.path() / "five", "12345"));
    EXPECT_EQ(MappedFile::open(dir.path() / "five", 4).error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(MappedFile::open(dir.path() / "five", 5)->bytes(), "12345");
    EXPECT_EQ(read_file_at_most(dir.path() / "five", 3).value(), "123") << "cut, as before";
}

}  // namespace
}  // namespace kzo::platform
