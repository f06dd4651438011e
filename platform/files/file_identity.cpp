/*
 * Builds a file's identity from one statx call, whether the file is given by path, by open
 * descriptor or by name inside an open folder. The identity turns into fixed-width text and back,
 * so that it can be stored and compared later. Deletion takes a fresh identity and removes the
 * name only if that equals the stored one.
 */
#include "platform/files/file_identity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>

namespace kzo::platform {

namespace fs = std::filesystem;

namespace {

// Never follows a final link, so a link gets its own identity and not its target's.
IoResult<FileIdentity> from_statx(int dir, const char* name, int flags) {
    struct statx sx {};
    if (::statx(dir, name, flags | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME | STATX_TYPE, &sx) != 0)
        return last_os_error();
    // statx succeeds even where it can't supply a birth time; only the mask tells whether the
    // field was filled.
    if (!(sx.stx_mask & STATX_BTIME))
        return std::unexpected(IoError::make(IoErrorKind::Other, std::string(kNoBirthTime)));
    FileIdentity id;
    // Major number in the upper half, minor in the lower: device 8:1 becomes 0x0000000800000001.
    id.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    id.inode = sx.stx_ino;
    id.birth_seconds = sx.stx_btime.tv_sec;
    id.birth_nanoseconds = sx.stx_btime.tv_nsec;
    return id;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string FileIdentity::text() const {
    char out[41];
    std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(device),
                  static_cast<unsigned long long>(inode));
    std::string text(out, 32);
    char birth[25];
    // Seconds before 1970 are written as their two's complement bits, -1 as sixteen f's; parse
    // reads them unsigned and casts back.
    std::snprintf(birth, sizeof birth, "%016llx%08x", static_cast<unsigned long long>(birth_seconds),
                  birth_nanoseconds);
    return text + birth;
}

std::optional<FileIdentity> FileIdentity::parse(std::string_view text) {
    // 16 digits each for device, inode and seconds, and 8 for the nanoseconds.
    if (text.size() != 56) return std::nullopt;
    const auto hex = [&](std::size_t at, std::size_t length, auto& value) {
        const char* first = text.data() + at;
        // from_chars stops quietly at the first character that is no digit, so the end is compared
        // too: "12g4" would otherwise pass as 0x12.
        auto [end, ec] = std::from_chars(first, first + length, value, 16);
        return ec == std::errc() && end == first + length;
    };
    FileIdentity id;
    std::uint64_t seconds = 0;
    if (!hex(0, 16, id.device) || !hex(16, 16, id.inode) || !hex(32, 16, seconds) ||
        !hex(48, 8, id.birth_nanoseconds))
        return std::nullopt;
    for (char c : text)
        if (c >= 'A' && c <= 'F') return std::nullopt;  // one spelling only
    id.birth_seconds = static_cast<std::int64_t>(seconds);
    return id;
}

IoResult<FileIdentity> file_identity(const fs::path& path) {
    return from_statx(AT_FDCWD, path.c_str(), 0);
}

IoResult<FileIdentity> descriptor_identity(int fd) {
    // With AT_EMPTY_PATH the empty name means the descriptor itself.
    return from_statx(fd, "", AT_EMPTY_PATH);
}

IoResult<fs::path> descriptor_path(int fd) {
    std::error_code ec;
    fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec) return std::unexpected(IoError::from_errno(ec.value()));
    return target;
}

IoResult<bool> delete_if_same_file(const fs::path& path, const FileIdentity& identity) {
    // A bare name like "a.txt" has an empty parent, hence ".". Holding the folder open makes the
    // look, the identity and the removal act in the same folder, even if a folder above is renamed
    // meanwhile.
    Fd parent{::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                     O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (parent.fd < 0) return last_os_error();
    const std::string name = path.filename().string();
    struct stat st {};
    if (::fstatat(parent.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return false;
        return last_os_error();
    }
    // Tested before the identity, so a folder or link gives false even where birth times are
    // missing.
    if (!S_ISREG(st.st_mode)) return false;
    auto now = from_statx(parent.fd, name.c_str(), 0);
    if (!now) return std::unexpected(now.error());
    if (!(*now == identity)) return false;
    if (::unlinkat(parent.fd, name.c_str(), 0) != 0) return last_os_error();
    return true;
}

}  // namespace kzo::platform
