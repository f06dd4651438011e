#include "engine/part/disk_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/part/free_space.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

TEST(DiskError, TheMappingTable) {
    testing::TempDir dir;
    const auto file = dir.path() / "movie.mp4.kzo.part";  // its folder exists
    const auto orphan = dir.path() / "vanished" / "movie.mp4.kzo.part";
    const std::string fs = check_free_space(dir.path()).value().file_system;
    struct Case {
        int code;
        std::filesystem::path file;
        net::DownloadError error;
    };
    auto io = [](int code, const std::filesystem::path& p) {
        auto e = platform::IoError::from_errno(code);
        return net::DownloadError::io(e.with_text(p.string() + ": " + e.text));
    };
    const std::vector<Case> cases = {
        {ENOSPC, file, net::fail::DiskFull{}},
        {EDQUOT, file, net::fail::DiskFull{}},
        {EFBIG, file, net::fail::TooBigForDrive{0, fs}},
        {ENAMETOOLONG, file, net::fail::PathTooLong{file.string()}},
        {ENODEV, file, net::fail::DriveGone{}},
        {ESTALE, file, net::fail::DriveGone{}},
        {ENXIO, file, net::fail::DriveGone{}},
        // A missing entry is only a vanished drive when the folder itself is gone.
        {ENOENT, orphan, net::fail::DriveGone{}},
        {ENOENT, file, io(ENOENT, file)},
        {EIO, orphan, net::fail::DriveGone{}},
        {EACCES, file, io(EACCES, file)},
        {EROFS, file, io(EROFS, file)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.file.string());
        EXPECT_EQ(disk_error(c.code, c.file), c.error) << net::fmt_download_error(disk_error(c.code, c.file));
    }
    auto denied = disk_error(EACCES, file);
    ASSERT_NE(denied.get<net::fail::Io>(), nullptr);
    EXPECT_EQ(denied.get<net::fail::Io>()->error->kind, platform::IoErrorKind::PermissionDenied);
    EXPECT_EQ(denied.get<net::fail::Io>()->error->os_code, EACCES);
    EXPECT_EQ(disk_error(EFBIG, file, 5'000'000'000),
              net::DownloadError(net::fail::TooBigForDrive{5'000'000'000, fs}));
}

}  // namespace
}  // namespace kzo::engine
