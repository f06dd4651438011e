#pragma once
// Split archives: volume names, gathering a set from its folder, checking it is complete, and reading the
// volumes as one stream. Works on names and a few bytes at either end; never decompresses.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/files/io_error.hpp"

namespace kzo::extract {

enum class VolumeScheme { RarPart, RarOld, Split };

std::string_view volume_scheme_name(VolumeScheme scheme);

struct VolumeName {
    std::string base;  // letters as written
    std::uint32_t number = 0;
    VolumeScheme scheme = VolumeScheme::Split;
    bool operator==(const VolumeName&) const = default;
};

// A spanned ZIP part: .z01, .z02 ... and the final .zip.
struct ZipSpanName {
    std::string base;
    std::optional<std::uint32_t> part;  // none: the final part
    bool operator==(const ZipSpanName&) const = default;
};

struct VolumeSet {
    std::filesystem::path first;
    std::vector<std::filesystem::path> volumes;
};

// A set that lacks a volume: its number, 0 when it cannot be numbered.
struct MissingVolumeNumber {
    std::uint32_t number = 0;
};

using VolumeFailure = std::variant<MissingVolumeNumber, platform::IoError>;

template <class T>
using VolumeResult = std::expected<T, VolumeFailure>;

std::optional<VolumeName> volume_names(std::string_view file_name);
std::string volume_set_key(std::string_view file_name, const VolumeName& name);
std::optional<ZipSpanName> zip_span_name(std::string_view file_name);
// "RarPart/film", "Split/film.7z.", "ZipSpan/film"; none for other names.
std::optional<std::string> volume_set_id(std::string_view file_name);

struct FolderFile {
    std::string name;
    std::filesystem::path path;
};
// Plain files (no folders, no links) directly inside the folder, in listing order.
platform::IoResult<std::vector<FolderFile>> list_folder_files(const std::filesystem::path& folder);

// How many disks the ZIP ending in this file says it has; 1 when unreadable or unrecognised.
platform::IoResult<std::uint32_t> zip_disk_count(const std::filesystem::path& path);

VolumeResult<VolumeSet> find_volume_set(const std::filesystem::path& path);

// The volumes laid end to end, read like one file.
class VolumeStream {
  public:
    VolumeStream() = default;
    VolumeStream(VolumeStream&& other) noexcept;
    VolumeStream& operator=(VolumeStream&& other) noexcept;
    VolumeStream(const VolumeStream&) = delete;
    VolumeStream& operator=(const VolumeStream&) = delete;
    ~VolumeStream();

    // Up to `size` bytes at the position; 0 at or past the end.
    platform::IoResult<std::size_t> read(void* buffer, std::size_t size);
    void seek(std::uint64_t position) { position_ = position; }
    std::uint64_t position() const { return position_; }
    std::uint64_t total_size() const { return total_; }

  private:
    friend VolumeResult<VolumeStream> open_volumes(const std::vector<std::filesystem::path>& paths);
    struct Volume {
        int fd = -1;
        std::uint64_t size = 0;
    };
    void close_all();
    std::vector<Volume> volumes_;
    std::uint64_t total_ = 0;
    std::uint64_t position_ = 0;
};

VolumeResult<VolumeStream> open_volumes(const std::vector<std::filesystem::path>& paths);

}  // namespace kzo::extract
