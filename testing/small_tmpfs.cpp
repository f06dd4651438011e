/*
 * Mounts a tmpfs on a folder inside its own temporary directory and detaches it when the object
 * goes; a refused mount is kept as text in failure_ rather than thrown.
 */
#include "testing/small_tmpfs.hpp"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace kzo::testing {

namespace {
std::string size_option(std::uint64_t bytes) {
    return "size=" + std::to_string(bytes) + ",mode=0700";
}
}  // namespace

SmallTmpfs::SmallTmpfs(std::uint64_t bytes) : mount_point_(dir_.path() / "fs") {
    std::filesystem::create_directory(mount_point_);
    const std::string options = size_option(bytes);
    if (::mount("tmpfs", mount_point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        mounted_ = true;
    else
        failure_ = std::strerror(errno);
}

SmallTmpfs::~SmallTmpfs() {
    // MNT_DETACH unhooks the mount even while files on it are open, before dir_ is destroyed.
    if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
}

bool SmallTmpfs::resize(std::uint64_t bytes) {
    if (!mounted_) return false;
    const std::string options = size_option(bytes);
    return ::mount("tmpfs", mount_point_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                   options.c_str()) == 0;
}

}  // namespace kzo::testing
