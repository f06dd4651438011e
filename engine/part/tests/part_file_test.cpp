#include "engine/part/part_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/failure/records.hpp"
#include "engine/part/free_space.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/small_tmpfs.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string contents(const std::filesystem::path& p) {
    auto r = platform::read_file(p);
    return r ? *r : std::string("<unreadable>");
}

TEST(PartFile, WritesAtOffsetsIntoASparseFile) {
    testing::TempDir dir;
    auto path = dir.path() / "movie.mp4.kzo.part";
    auto file = PartFile::open(path, true);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->path(), path);
    constexpr std::uint64_t kLength = 16ull << 20;
    ASSERT_TRUE(file->set_sparse_length(kLength).has_value());
    EXPECT_EQ(file->size().value(), kLength);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, kLength / 2) << "the length is not allocated";

    // Out of order, as several connections write; the last one reaches the end.
    ASSERT_TRUE(file->write_at(5, bytes_of("world")).has_value());
    ASSERT_TRUE(file->write_at(0, bytes_of("hello")).has_value());
    ASSERT_TRUE(file->write_at(kLength - 3, bytes_of("end")).has_value());
    ASSERT_TRUE(file->sync().has_value());
    EXPECT_EQ(file->size().value(), kLength);
    const std::string all = contents(path);
    ASSERT_EQ(all.size(), kLength);
    EXPECT_EQ(all.substr(0, 10), "helloworld");
    EXPECT_EQ(all.substr(10, 5), std::string(5, '\0'));
    EXPECT_EQ(all.substr(kLength - 3), "end");

    // Shortening cuts the file.
    ASSERT_TRUE(file->set_sparse_length(7).has_value());
    EXPECT_EQ(contents(path), "hellowo");
}

TEST(PartFile, ResumeKeepsTheBytesAFreshStartEmptiesThem) {
    testing::TempDir dir;
    auto path = dir.path() / "a.kzo.part";
    ASSERT_TRUE(platform::write_text_file(path, "0123456789").has_value());
    {
        auto resumed = PartFile::open(path, false);
        ASSERT_TRUE(resumed.has_value());
        EXPECT_EQ(resumed->size().value(), 10u);
        ASSERT_TRUE(resumed->write_at(10, bytes_of("ab")).has_value());
    }
    EXPECT_EQ(contents(path), "0123456789ab");
    auto fresh = PartFile::open(path, true);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->size().value(), 0u);
    EXPECT_EQ(contents(path), "");
}

// A part file that another name shares is not the download's own: nothing is written through it.
TEST(PartFile, AHardLinkAtThePartNameIsReplacedByAFreshStartAndRefusedByAResume) {
    for (const bool fresh : {true, false}) {
        SCOPED_TRACE(fresh ? "fresh" : "resume");
        testing::TempDir dir;
        const auto outside = dir.path() / "outside.txt";
        ASSERT_TRUE(platform::write_text_file(outside, "the user's").has_value());
        std::filesystem::create_hard_link(outside, dir.path() / "d.kzo.part");
        auto folder = platform::OpenedFolder::open(dir.path());
        ASSERT_TRUE(folder.has_value());
        {
            auto opened = PartFile::open(*folder, "d.kzo.part", fresh);
            ASSERT_EQ(opened.has_value(), fresh);
            if (opened) {
                ASSERT_TRUE(opened->write_at(0, bytes_of("ours")).has_value());
            }
        }
        EXPECT_EQ(contents(outside), "the user's");
        EXPECT_EQ(contents(dir.path() / "d.kzo.part"), fresh ? "ours" : "the user's");
        EXPECT_EQ(std::filesystem::hard_link_count(outside), fresh ? 1u : 2u);
    }
}

TEST(PartFile, MovedAndClosedFiles) {
    testing::TempDir dir;
    auto path = dir.path() / "b.kzo.part";
    auto opened = PartFile::open(path, true);
    ASSERT_TRUE(opened.has_value());
    PartFile file = std::move(*opened);
    EXPECT_FALSE(opened->is_open());
    EXPECT_TRUE(file.is_open());
    ASSERT_TRUE(file.write_at(0, bytes_of("x")).has_value());
    ASSERT_TRUE(file.close().has_value());
    EXPECT_TRUE(file.close().has_value());
    EXPECT_FALSE(file.write_at(0, bytes_of("y")).has_value());
    EXPECT_FALSE(file.sync().has_value());
    EXPECT_FALSE(file.size().has_value());
    EXPECT_EQ(contents(path), "x");
}

TEST(PartFile, OpenFailuresAreDiskErrors) {
    testing::TempDir dir;
    auto in_missing_folder = PartFile::open(dir.path() / "gone" / "c.kzo.part", true);
    ASSERT_FALSE(in_missing_folder.has_value());
    EXPECT_EQ(in_missing_folder.error().kind(), FailureKind::DriveGone);

    auto long_name = dir.path() / (std::string(300, 'n') + ".kzo.part");
    auto too_long = PartFile::open(long_name, true);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error(), DiskFailure(engine::fail::PathTooLong{long_name.string()}));

    auto folder = PartFile::open(dir.path(), false);
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().kind(), FailureKind::Io);
}

TEST(PartFile, LengthBeyondAnyFileIsTooBigForTheDrive) {
    testing::TempDir dir;
    auto file = PartFile::open(dir.path() / "d.kzo.part", true);
    ASSERT_TRUE(file.has_value());
    const auto huge = std::numeric_limits<std::uint64_t>::max();
    auto r = file->set_sparse_length(huge);
    ASSERT_FALSE(r.has_value());
    auto space = check_free_space(dir.path());
    ASSERT_TRUE(space.has_value());
    EXPECT_EQ(r.error(), DiskFailure(engine::fail::TooBigForDrive{huge, space->file_system}));
}

TEST(PartFile, AFullDriveIsDiskFull) {
    testing::SmallTmpfs fs(1 << 20);
    KZO_SKIP_UNLESS_MOUNTED(fs);
    auto file = PartFile::open(fs.path() / "e.kzo.part", true);
    ASSERT_TRUE(file.has_value());
    // A sparse length is not a reservation: the writes still fill the drive.
    ASSERT_TRUE(file->set_sparse_length(4 << 20).has_value());
    const std::vector<std::uint8_t> chunk(256 << 10, 0x5A);
    std::expected<void, DiskFailure> r;
    std::uint64_t offset = 0;
    for (int i = 0; i < 16 && r; ++i, offset += chunk.size()) r = file->write_at(offset, chunk);
    ASSERT_FALSE(r.has_value()) << "16 x 256 KiB fitted into a 1 MiB drive";
    EXPECT_EQ(r.error(), DiskFailure(engine::fail::DiskFull{}));
}

}  // namespace
}  // namespace kzo::engine
