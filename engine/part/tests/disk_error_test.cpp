/*
 * Tests how system error codes and unusable destination folders become the failures a user sees.
 * The first test runs a table of errno values through disk_error, where the same code can mean
 * different things depending on whether the file's folder still exists, and then checks the texts.
 * The second builds paths of exact lengths to find where folder_error changes its answer.
 */
#include "engine/part/disk_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/failure/failure_texts.hpp"
#include "engine/part/free_space.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

TEST(DiskError, TheMappingTable) {
    testing::TempDir dir;
    const auto file = dir.path() / "movie.mp4.kzo.part";  // its folder exists
    const auto orphan = dir.path() / "vanished" / "movie.mp4.kzo.part";
    // Looked up, not written down, because the temp folder may lie on any file system and
    // TooBigForDrive carries its name.
    const std::string fs = check_free_space(dir.path()).value().file_system;
    struct Case {
        int code;
        std::filesystem::path file;
        DiskFailure error;
    };
    // Each expected failure owns a separate IoError, so the rows can match only if the comparison
    // looks at the error itself and not at the pointer's address.
    auto io = [](int code, const std::filesystem::path& p) -> DiskFailure {
        return engine::fail::Io{
            std::make_shared<const platform::IoError>(platform::IoError::from_errno(code)), p.string()};
    };
    const std::vector<Case> cases = {
        {ENOSPC, file, engine::fail::DiskFull{}},
        {EDQUOT, file, engine::fail::DiskFull{}},
        {EFBIG, file, engine::fail::TooBigForDrive{0, fs}},
        {ENAMETOOLONG, file, engine::fail::PathTooLong{file.string()}},
        {ENODEV, file, engine::fail::DriveGone{}},
        {ESTALE, file, engine::fail::DriveGone{}},
        {ENXIO, file, engine::fail::DriveGone{}},
        // A missing entry is only a vanished drive when the folder itself is gone.
        {ENOENT, orphan, engine::fail::DriveGone{}},
        {ENOENT, file, io(ENOENT, file)},
        {EIO, orphan, engine::fail::DriveGone{}},
        {EACCES, file, io(EACCES, file)},
        {EROFS, file, io(EROFS, file)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.file.string());
        EXPECT_EQ(disk_error(c.code, c.file), c.error) << failure_log_text(disk_error(c.code, c.file));
    }
    auto denied = disk_error(EACCES, file);
    ASSERT_NE(denied.get<engine::fail::Io>(), nullptr);
    EXPECT_EQ(denied.get<engine::fail::Io>()->error->kind, platform::IoErrorKind::PermissionDenied);
    EXPECT_EQ(denied.get<engine::fail::Io>()->error->os_code, EACCES);
    // The user reads the system's words after the program's; the log keeps which file it was.
    EXPECT_EQ(failure_text(denied), "disk error: Permission denied");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(failure_log_text(denied).rfind("disk: " + file.string() + ": Permission denied", 0), 0u)
        << failure_log_text(denied);
    EXPECT_EQ(disk_error(EFBIG, file, 5'000'000'000),
              DiskFailure(engine::fail::TooBigForDrive{5'000'000'000, fs}));
}

// A folder the system refuses for its length is no drive that went away: the user must choose another.
TEST(DiskError, AFolderTooLongForTheSystemIsAPathTooLongNotAMissingDrive) {
    testing::TempDir dir;
    // Gives a path of exactly the asked length, in short names so that only the total length can
    // be too much. From 11 bytes, adding "/d" passes 4,096 at 4,097; the cut then leaves a final
    // '/', which becomes 'e'. With the slash kept, joining "a.bin" would add no separator and the
    // result would be one byte short.
    const auto deep = [&](std::size_t bytes) {
        std::string path = dir.path().string();
        while (path.size() < bytes) path += "/d";
        path.resize(bytes);
        if (path.back() == '/') path.back() = 'e';
        return std::filesystem::path(path);
    };
    const auto missing = dir.path() / "gone";
    // Joining "/a.bin" adds 6 bytes: 4,090 becomes 4,096, over the limit of 4,095, while 4,000
    // becomes 4,006 and is merely a folder that does not exist. An empty error means the folder is
    // accepted.
    struct Case {
        const char* what;
        std::filesystem::path folder, dest;
        std::optional<DiskFailure> error;
    } cases[] = {
        {"there", dir.path(), dir.path() / "a.bin", std::nullopt},
        {"none named", {}, "a.bin", std::nullopt},
        {"missing", missing, missing / "a.bin", engine::fail::DestinationUnavailable{missing.string()}},
        {"4,096 bytes", deep(4096), deep(4096) / "a.bin",
         engine::fail::PathTooLong{(deep(4096) / "a.bin").string()}},
        {"4,090 bytes, its file past 4,095", deep(4090), deep(4090) / "a.bin",
         engine::fail::PathTooLong{(deep(4090) / "a.bin").string()}},
        {"4,000 bytes, its file within", deep(4000), deep(4000) / "a.bin",
         engine::fail::DestinationUnavailable{deep(4000).string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(folder_error(c.folder, c.dest), c.error);
    }
}

}  // namespace
}  // namespace kzo::engine
