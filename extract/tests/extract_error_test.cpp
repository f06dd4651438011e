/*
 * Checks the error texts users see, the recognition of archives, the name given to an extracted
 * archive and the turning of I/O errors into extraction errors. Most tests are tables of input and
 * expected result, walked by one loop. Only the archive_kind tests need a disk, because that
 * function opens the file it is asked about; archive_base_name is given names of files that are
 * never created.
 */
#include "extract/extract_error.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "extract/tests/fixtures.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::extract {
namespace {

using testing::write_bytes;

TEST(ExtractErrorText, EachKindShowsItsFixedText) {
    struct Case {
        ExtractError error;
        std::string text;
    };
    // Volume 0 stands for an unknown number, so its text names none, while 3 is shown as it is. An
    // I/O error shows its own message with nothing put in front.
    const Case cases[] = {
        {ExtractError::needs_password(), "needs a password"},
        {ExtractError::wrong_password(), "wrong password"},
        {ExtractError::missing_volume(0), "a volume is missing"},
        {ExtractError::missing_volume(3), "volume 3 is missing"},
        {ExtractError::damaged("x is bigger than it says"), "damaged: x is bigger than it says"},
        {ExtractError::too_large(10, 5), "would write 10 bytes (limit 5)"},
        {ExtractError::too_many_entries(), "too many entries or folders too deep"},
        {ExtractError::needs_seven_zip(), "7z and RAR archives need 7-Zip, and none was found"},
        {ExtractError::no_space("disk D: is full"), "not enough free space: disk D: is full"},
        {ExtractError::partial("/dl/x.hatchzip-out"),
         "stopped partway; extracted so far: /dl/x.hatchzip-out"},
        {ExtractError::move_stopped("/dl/a", "/dl/b", "boom"),
         "moving the files stopped (boom); moved to /dl/a, the rest in /dl/b"},
        {ExtractError::not_archive(), "not an archive KZO extracts"},
        {ExtractError::cancelled(), "cancelled"},
        {ExtractError::from_io(platform::IoError::make(platform::IoErrorKind::NotFound, "No such file")),
         "No such file"},
    };
    // A failed case doesn't stop the loop, so one run shows every text that differs.
    for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

TEST(ArchiveKind, RecognisedFromFirstBytesAndForCompressedKindsTheName) {
    kzo::testing::TempDir dir;
    // 262 bytes is the shortest file that holds the whole tar mark: it starts at offset 257 and is
    // 5 bytes long.
    std::string tar_ustar(262, '\0');
    std::memcpy(tar_ustar.data() + 257, "ustar", 5);
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<ArchiveKind> kind;
    };
    // Lengths are given outright because some of the literals hold zero bytes, where a plain
    // conversion would stop. The bytes decide first: notes.txt is a RAR, and b.zip is nothing. The
    // name only tells a compressed tar from a single compressed file, ignoring case, as c.TGZ and
    // c.gz show with equal bytes. The short tar is cut at 261, one byte before its mark is
    // complete.
    const Case cases[] = {
        {"a.bin", std::string("PK\x03\x04", 4), ArchiveKind::Zip},
        {"b.zip",
         std::string("PK\x07\x08"
                     "AA",
                     6),
         std::nullopt},
        {"c.TGZ", std::string("\x1F\x8B\x08", 3), ArchiveKind::TarGz},
        {"c.gz", std::string("\x1F\x8B\x08", 3), ArchiveKind::Gz},
        {"d.gz", std::string("\x1F", 1), std::nullopt},
        {"backup.tar.xz",
         std::string("\xFD"
                     "7zXZ\0rest",
                     10),
         ArchiveKind::TarXz},
        {"backup.xz",
         std::string("\xFD"
                     "7zXZ\0rest",
                     10),
         ArchiveKind::Xz},
        {"short.tar", tar_ustar.substr(0, 261), std::nullopt},
        {"full.tar", tar_ustar, ArchiveKind::Tar},
        {"notes.txt", std::string("Rar!\x1A\x07\x01\x00", 8), ArchiveKind::Rar},
        {"x.dat", std::string("7z\xBC\xAF\x27\x1C\0\0", 8), ArchiveKind::SevenZip},
        {"empty", std::string(), std::nullopt},
    };
    for (const auto& c : cases) {
        write_bytes(dir.path() / c.name, c.bytes);
        auto kind = archive_kind(dir.path() / c.name);
        // There are two levels here: the outer value says the file could be read, the inner one
        // whether its kind was recognised. An unknown or empty file is therefore not an error.
        ASSERT_TRUE(kind.has_value()) << c.name;
        EXPECT_EQ(*kind, c.kind) << c.name;
    }
}

TEST(ArchiveKind, MissingFileIsAnIoError) {
    kzo::testing::TempDir dir;
    auto kind = archive_kind(dir.path() / "absent.zip");
    ASSERT_FALSE(kind.has_value());
    // The plain I/O kind comes through, so a caller can tell a missing file from one that is no
    // archive.
    EXPECT_EQ(kind.error().kind, platform::IoErrorKind::NotFound);
}

TEST(ArchiveBaseName, VolumeBaseOrNameWithoutArchiveEnding) {
    // A double ending such as .tar.gz goes as a whole, and volume marks such as .part01 or .001 go
    // with the ending. The name .zip stays, since removing the ending would leave nothing. Folders
    // in front are dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"a.tar.gz", "a"},           {".zip", ".zip"},     {"photos.ZIP", "photos"},
        {"x.zip.001", "x"},          {"readme", "readme"}, {"Data.Tar.Gz", "Data"},
        {"Film.part01.rar", "Film"}, {"Film.r00", "Film"}, {"Film.7z.001", "Film"},
        {"dir/Movie.tgz", "Movie"},
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(archive_base_name(name), base) << name;
    // A path that ends in a slash has no file name, so the base is empty.
    EXPECT_EQ(archive_base_name(std::filesystem::path("/tmp/")), "");
}

TEST(IoToExtractError, MissingAndForbiddenStayIoOthersAreDamage) {
    using platform::IoError;
    using platform::IoErrorKind;
    // A missing or forbidden file says nothing about the archive's contents, so neither is
    // reported as damage.
    EXPECT_EQ(io_to_extract_error(IoError::make(IoErrorKind::NotFound, "gone")).kind, ExtractErrorKind::Io);
    EXPECT_EQ(io_to_extract_error(IoError::make(IoErrorKind::PermissionDenied, "no")).kind,
              ExtractErrorKind::Io);
    auto damaged = io_to_extract_error(IoError::make(IoErrorKind::InvalidData, "bad header"));
    EXPECT_EQ(damaged.kind, ExtractErrorKind::Damaged);
    // The reader's own message is kept behind the prefix, so the detail isn't lost.
    EXPECT_EQ(damaged.display(), "damaged: bad header");
}

}  // namespace
}  // namespace kzo::extract
