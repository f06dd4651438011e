#include "engine/part/part_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

#include "engine/part/disk_error.hpp"

namespace kzo::engine {

std::expected<PartFile, DiskFailure> PartFile::open(const std::filesystem::path& path, bool truncate) {
    int flags = O_RDWR | O_CREAT | O_CLOEXEC;
    if (truncate) flags |= O_TRUNC;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(disk_error(errno, path));
    return PartFile(fd, path);
}

std::expected<PartFile, DiskFailure> PartFile::open(const platform::OpenedFolder& folder,
                                                    const std::string& name, bool truncate) {
    const std::filesystem::path path = folder.path_of(name);
    auto fd = folder.open_file(name, O_RDWR | O_CREAT);
    if (!fd) return std::unexpected(disk_error(fd.error().os_code, path));
    struct stat st {};
    if (::fstat(*fd, &st) != 0) {
        const int error = errno;
        ::close(*fd);
        return std::unexpected(disk_error(error, path));
    }
    if (st.st_nlink > 1) {
        // Another name shares the file: the program did not make it, and it is not written through. A
        // fresh download makes its own in its place; a resume has none of its bytes there.
        ::close(*fd);
        if (!truncate) return std::unexpected(disk_error(EMLINK, path));
        if (auto removed = folder.remove_file(name); !removed)
            return std::unexpected(disk_error(removed.error().os_code, path));
        fd = folder.open_file(name, O_RDWR | O_CREAT | O_EXCL);
        if (!fd) return std::unexpected(disk_error(fd.error().os_code, path));
    } else if (truncate && ::ftruncate(*fd, 0) != 0) {
        const int error = errno;
        ::close(*fd);
        return std::unexpected(disk_error(error, path));
    }
    return PartFile(*fd, path);
}

PartFile::PartFile(PartFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
    if (this != &other) {
        (void)close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

PartFile::~PartFile() {
    (void)close();
}

std::expected<void, DiskFailure> PartFile::closed_error() const {
    return std::unexpected(disk_error(EBADF, path_));
}

std::expected<void, DiskFailure> PartFile::write_at(std::uint64_t offset,
                                                    std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return closed_error();
    const std::uint64_t end = offset + bytes.size();
    while (!bytes.empty()) {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return std::unexpected(disk_error(EFBIG, path_, end));
        ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(disk_error(errno, path_, end));
        }
        if (n == 0) {
            // A write that takes nothing makes no progress; the disk is as good as full.
            return std::unexpected(disk_error(ENOSPC, path_, end));
        }
        offset += static_cast<std::uint64_t>(n);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, DiskFailure> PartFile::sync() {
    if (fd_ < 0) return closed_error();
    int r;
    do {
        r = ::fdatasync(fd_);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return std::unexpected(disk_error(errno, path_));
    return {};
}

std::expected<void, DiskFailure> PartFile::set_sparse_length(std::uint64_t length) {
    if (fd_ < 0) return closed_error();
    if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return std::unexpected(disk_error(EFBIG, path_, length));
    int r;
    do {
        r = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
    if (r != 0) return std::unexpected(disk_error(errno, path_, length));
    return {};
}

std::expected<std::uint64_t, DiskFailure> PartFile::size() const {
    if (fd_ < 0) return std::unexpected(disk_error(EBADF, path_));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::unexpected(disk_error(errno, path_));
    return static_cast<std::uint64_t>(st.st_size);
}

std::expected<void, DiskFailure> PartFile::close() {
    if (fd_ < 0) return {};
    // The descriptor is gone whatever close says; retrying could close another thread's new one.
    int r = ::close(std::exchange(fd_, -1));
    if (r != 0 && errno != EINTR) return std::unexpected(disk_error(errno, path_));
    return {};
}

}  // namespace kzo::engine
