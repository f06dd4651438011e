#pragma once
// A file's user attributes as tests read them (the origin marks of finished files), and whether a folder's
// file system takes them at all: an older tmpfs refuses them, and a test then skips what it cannot see.

#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace kzo::testing {

// The attribute's value; none when the file has no attribute of that name or cannot be read.
inline std::optional<std::string> file_attribute(const std::filesystem::path& file, const char* name) {
    char buf[1024];
    const ssize_t n = ::getxattr(file.c_str(), name, buf, sizeof buf);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

// Whether a file made in `folder` (which must exist) takes a user attribute; the probe file is removed.
inline bool takes_user_attributes(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / ".kzo-attribute-probe";
    std::ofstream(probe) << "x";
    const bool taken = ::setxattr(probe.c_str(), "user.kzo-probe", "1", 1, 0) == 0;
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return taken;
}

}  // namespace kzo::testing
