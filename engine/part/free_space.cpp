/*
 * Finds the nearest existing folder above a path and asks the system about the file system there.
 * Free space comes from statvfs and the type from statfs; the type's magic number is then looked
 * up in a fixed table of names.
 */
#include "engine/part/free_space.hpp"

#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <system_error>

namespace kzo::engine {

namespace {

struct KnownFileSystem {
    std::uint64_t magic;
    const char* name;
};

// The statfs magic numbers of <linux/magic.h> and the file systems' own headers.
constexpr KnownFileSystem kKnown[] = {
    {0x4d44, "FAT32"},        {0x2011BAB0, "exFAT"}, {0xEF53, "ext4"},         {0x58465342, "xfs"},
    {0x9123683E, "btrfs"},    {0x5346544e, "NTFS"},  {0x6969, "nfs"},          {0x01021994, "tmpfs"},
    {0x794c7630, "overlay"},  {0xF2F52010, "f2fs"},  {0x2fc12fc1, "zfs"},      {0x65735546, "fuse"},
    {0xFF534D42, "cifs"},     {0xFE534D42, "smb2"},  {0x73717368, "squashfs"}, {0x9660, "iso9660"},
    {0x15013346, "udf"},      {0x858458f6, "ramfs"}, {0x3153464a, "jfs"},      {0x52654973, "reiserfs"},
    {0xCA451A4E, "bcachefs"}, {0x01021997, "9p"},
};

}  // namespace

std::string file_system_name(std::uint64_t magic) {
    for (const KnownFileSystem& fs : kKnown)
        if (fs.magic == magic) return fs.name;
    char text[24];
    // At most "0x", 16 digits and the null, 19 characters, so 24 are enough.
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(magic));
    return text;
}

std::optional<FreeSpace> check_free_space(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(path, ec);
    if (ec) return std::nullopt;
    // The path itself may be a file or not exist yet; the first existing folder up the way answers.
    while (!std::filesystem::is_directory(folder, ec)) {
        // The root is its own parent, so without this test the loop would never end there. For
        // "/data/new/a.bin" with only "/data" present, it climbs twice.
        if (!folder.has_relative_path()) return std::nullopt;
        folder = folder.parent_path();
    }
    struct statvfs vfs {};
    struct statfs fs {};
    if (::statvfs(folder.c_str(), &vfs) != 0 || ::statfs(folder.c_str(), &fs) != 0) return std::nullopt;
    FreeSpace out;
    // Blocks open to unprivileged users times the fragment size: 1000 * 4096 is 4,096,000 bytes.
    // Widening first keeps the product in 64 bits.
    out.free = static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
    // Cutting to 32 bits first prevents sign extension: where f_type is a signed 32-bit type,
    // 0x9123683E would otherwise become 0xFFFFFFFF9123683E and miss the table.
    auto magic = static_cast<std::uint64_t>(static_cast<std::uint32_t>(fs.f_type));
    out.file_system = file_system_name(magic);
    // Compared by name, so this text must stay equal to the table's entry.
    if (out.file_system == "FAT32") out.max_file_size = kFatMaxFileSize;
    return out;
}

}  // namespace kzo::engine
