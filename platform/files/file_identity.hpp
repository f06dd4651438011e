#pragma once
// Which file a path names, proved again later: the device, the inode and the birth time. A file system
// without birth times gives no identity ("unsupported"), since a reused inode could not be told apart.
// Paths are opened without following a final symbolic link.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/io_error.hpp"

namespace kzo::platform {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t birth_seconds = 0;
    std::uint32_t birth_nanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;

    // 40 hexadecimal digits for records; read back by parse.
    std::string text() const;
    static std::optional<FileIdentity> parse(std::string_view text);
};

inline constexpr std::string_view kNoBirthTime = "unsupported";

IoResult<FileIdentity> file_identity(const std::filesystem::path& path);
IoResult<FileIdentity> descriptor_identity(int fd);
// The path the open descriptor names now ("/proc/self/fd").
IoResult<std::filesystem::path> descriptor_path(int fd);

// Removes the file only while the path still names a regular file of that identity; false when it names
// another one (or none). The check goes through the parent folder, so the gap before the removal is short,
// not closed.
IoResult<bool> delete_if_same_file(const std::filesystem::path& path, const FileIdentity& identity);

}  // namespace kzo::platform
