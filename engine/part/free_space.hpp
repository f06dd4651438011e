#pragma once
// Free space and the file-system facts a download checks before it sizes its part file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kzo::engine {

// FAT keeps file sizes in 32 bits.
inline constexpr std::uint64_t kFatMaxFileSize = 4'294'967'295;

struct FreeSpace {
    std::uint64_t free = 0;   // bytes this user may still take
    std::string file_system;  // "ext4", "FAT32", "tmpfs", ...; "0x<magic>" for one without a name here
    std::optional<std::uint64_t> max_file_size;  // known only where the file system has a small one
    bool operator==(const FreeSpace&) const = default;
};

// The facts of the file system holding `path`, asked of its nearest existing folder (the path itself when
// it is one). None when no folder on the way up exists or the system does not answer.
std::optional<FreeSpace> check_free_space(const std::filesystem::path& path);

// The name of a file system from its statfs magic number.
std::string file_system_name(std::uint64_t magic);

}  // namespace kzo::engine
