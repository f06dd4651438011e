#pragma once
// The part file a download writes into: positional writes only, so several connections can fill their
// ranges of one descriptor without a shared file position.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "engine/failure/download_failure.hpp"
#include "platform/files/opened_folder.hpp"

namespace kzo::engine {

// Where another system would first have to mark a file sparse (5 MiB and more); Linux files are sparse
// by nature, so only the length is set.
inline constexpr std::uint64_t kSparseMarkAbove = 5'242'879;

class PartFile {
  public:
    // Read and write, created with mode 0666 less the umask when missing; `truncate` empties a file that
    // is there (a fresh download), a resume keeps it.
    static std::expected<PartFile, DiskFailure> open(const std::filesystem::path& path, bool truncate);
    // The same by its name in the download's folder, opened once: a link swapped in for the folder's path
    // since leads it nowhere else, and a link at the name itself is refused. A file there that another
    // name shares (a hard link) is none of the download's: a fresh one replaces it, a resume is refused.
    static std::expected<PartFile, DiskFailure> open(const platform::OpenedFolder& folder,
                                                     const std::string& name, bool truncate);

    PartFile(PartFile&& other) noexcept;
    PartFile& operator=(PartFile&& other) noexcept;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile();

    // Every byte at the offset; interrupted and short writes are continued.
    std::expected<void, DiskFailure> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // The data on the disk (fdatasync), before a resume state may count it.
    std::expected<void, DiskFailure> sync();
    // The file's length, without allocating the bytes.
    std::expected<void, DiskFailure> set_sparse_length(std::uint64_t length);
    std::expected<std::uint64_t, DiskFailure> size() const;

    const std::filesystem::path& path() const { return path_; }
    bool is_open() const { return fd_ >= 0; }
    int native_handle() const { return fd_; }
    // Closing twice, or after a move, does nothing.
    std::expected<void, DiskFailure> close();

  private:
    PartFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    std::expected<void, DiskFailure> closed_error() const;

    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace kzo::engine
