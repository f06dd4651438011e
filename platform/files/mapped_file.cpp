/*
 * Maps a whole regular file read-only and owns the mapping until destruction or move. The
 * descriptor is needed only while mapping. Released pages stay mapped, so views from bytes()
 * remain valid and a later read loads the page from the file again.
 */
#include "platform/files/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/files/regular_file.hpp"

namespace kzo::platform {

IoResult<MappedFile> MappedFile::open(const std::filesystem::path& path, std::uint64_t limit) {
    std::uint64_t length = 0;
    auto opened = open_regular_file(path, limit, length);
    if (!opened) return std::unexpected(opened.error());
    const int fd = *opened;
    const auto size = static_cast<std::size_t>(length);
    // mmap refuses a length of zero, so an empty file is held as a null pointer, which the other
    // methods test for.
    if (size == 0) {
        ::close(fd);
        return MappedFile(nullptr, 0);
    }
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The error is taken before close, which may change errno. The mapping outlives the
    // descriptor.
    auto error = data == MAP_FAILED ? std::optional(last_os_error()) : std::nullopt;
    ::close(fd);
    if (error) return *error;
    ::madvise(data, size, MADV_SEQUENTIAL);
    return MappedFile(static_cast<const char*>(data), size);
}

// The source is left null and empty, so its destructor unmaps nothing.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        if (data_) ::munmap(const_cast<char*>(data_), size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(const_cast<char*>(data_), size_);
}

void MappedFile::release_before(std::size_t offset) {
    if (!data_) return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounded down, so the page holding `offset` stays: with 4096-byte pages, 10000 gives 8192.
    const std::size_t whole = std::min(offset, size_) / page * page;
    if (whole > 0) ::madvise(const_cast<char*>(data_), whole, MADV_DONTNEED);
}

void MappedFile::release_range(std::size_t from, std::size_t to) {
    if (!data_) return;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // The start rounds up and the end down, keeping pages shared with neighbouring ranges. With
    // 4096-byte pages, [5000, 13000) releases [8192, 12288); a range within one page releases
    // nothing.
    const std::size_t begin = (std::min(from, size_) + page - 1) / page * page;
    const std::size_t end = std::min(to, size_) / page * page;
    if (end > begin) ::madvise(const_cast<char*>(data_) + begin, end - begin, MADV_DONTNEED);
}

}  // namespace kzo::platform
