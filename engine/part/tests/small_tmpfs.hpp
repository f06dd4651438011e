#pragma once
// A tmpfs of a given size mounted in a private folder, for tests that need a real file system that
// fills up. Mounting needs root (or the right capability); without it the test says why and skips.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "testing/temp_dir.hpp"

namespace kzo::engine::test {

class SmallTmpfs {
public:
    explicit SmallTmpfs(std::uint64_t bytes) : mount_point_(dir_.path() / "fs") {
        std::filesystem::create_directory(mount_point_);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", mount_point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            mounted_ = true;
        else
            failure_ = std::strerror(errno);
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& failure() const { return failure_; }
    const std::filesystem::path& path() const { return mount_point_; }

private:
    testing::TempDir dir_{"tmpfs"};
    std::filesystem::path mount_point_;
    bool mounted_ = false;
    std::string failure_;
};

}  // namespace kzo::engine::test

#define KZO_SKIP_UNLESS_MOUNTED(fs) \
    if ((fs).mounted()) {           \
    } else                          \
        GTEST_SKIP() << "cannot mount a tmpfs here: " << (fs).failure()
