#pragma once
// A tmpfs of a given size mounted in a private folder, for tests that need a real file system that fills
// up. Mounting needs root (or the right capability); without it the test says why and skips.

#include <cstdint>
#include <filesystem>
#include <string>

#include "testing/temp_dir.hpp"

namespace kzo::testing {

class SmallTmpfs {
  public:
    explicit SmallTmpfs(std::uint64_t bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& failure() const { return failure_; }
    const std::filesystem::path& path() const { return mount_point_; }
    // Gives it a new size, keeping what is on it; false when the remount is refused.
    bool resize(std::uint64_t bytes);

  private:
    TempDir dir_{"tmpfs"};
    std::filesystem::path mount_point_;
    bool mounted_ = false;
    std::string failure_;
};

}  // namespace kzo::testing

#define KZO_SKIP_UNLESS_MOUNTED(fs) \
    if ((fs).mounted()) {           \
    } else                          \
        GTEST_SKIP() << "cannot mount a tmpfs here: " << (fs).failure()
