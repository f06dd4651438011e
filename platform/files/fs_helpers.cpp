#include "platform/files/fs_helpers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files/regular_file.hpp"
#include "platform/text/text.hpp"

namespace kzo::platform {

namespace fs = std::filesystem;

namespace {

// Closes on every path out of a function.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    // Closes now and reports the result (a delayed write error can surface here).
    int close_now() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

  private:
    int fd_;
};

}  // namespace

fs::path lenient_canonical_path(const fs::path& path) {
    fs::path current = path;
    std::vector<fs::path> removed;
    for (;;) {
        std::error_code ec;
        fs::path canonical = fs::canonical(current, ec);
        if (!ec) {
            for (auto it = removed.rbegin(); it != removed.rend(); ++it) canonical /= *it;
            return canonical;
        }
        // "a/b/" names the same thing as "a/b": drop the empty last component first.
        fs::path trimmed = current;
        while (!trimmed.has_filename() && trimmed.has_relative_path()) trimmed = trimmed.parent_path();
        fs::path last = trimmed.filename();
        fs::path parent = trimmed.parent_path();
        if (last.empty() || last == ".." || parent.empty() || parent == trimmed) return path;
        // "." adds nothing to the joined result.
        if (last != ".") removed.push_back(last);
        current = parent;
    }
}

bool same_typed_text(std::string_view a, std::string_view b) {
    return equal_ignoring_ascii_case(trim_unicode_space(a), trim_unicode_space(b));
}

IoResult<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_os_error();
        }
        if (n == 0)
            return std::unexpected(IoError::because(IoErrorKind::WriteZero, "failed to write whole buffer"));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

IoResult<void> write_text_file(const fs::path& path, std::string_view text) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return last_os_error();
    if (auto written = write_all(fd.get(), text); !written) return written;
    if (fd.close_now() != 0) return last_os_error();
    return {};
}

namespace {
// Reads from the descriptor until its end or until `out` holds `most` bytes.
IoResult<void> append_up_to(int fd, std::string& out, std::size_t most) {
    char buf[65536];
    while (out.size() < most) {
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, most - out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_os_error();
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return {};
}
}  // namespace

IoResult<std::string> read_file(const fs::path& path) {
    return read_file_at_most(path, std::string::npos);
}

IoResult<std::string> read_file_at_most(const fs::path& path, std::size_t limit) {
    std::uint64_t size = 0;
    auto opened = open_regular_file(path, UINT64_MAX, size);
    if (!opened) return std::unexpected(opened.error());
    Fd fd(*opened);
    std::string out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)));
    if (auto read = append_up_to(fd.get(), out, limit); !read) return std::unexpected(read.error());
    return out;
}

namespace {

std::string_view kind_of_special(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// A limit as a count of its largest whole unit: the unit's catalogue text and the count its "{n}" takes.
struct LimitWords {
    std::string_view unit;
    std::uint64_t count = 0;
};

LimitWords limit_words(std::uint64_t bytes) {
    constexpr std::uint64_t kKi = 1024;
    if (bytes >= kKi * kKi && bytes % (kKi * kKi) == 0) return {"{n} MiB", bytes / (kKi * kKi)};
    if (bytes >= kKi && bytes % kKi == 0) return {"{n} KiB", bytes / kKi};
    return {"{n} bytes", bytes};
}

// The unit is worded with the sentence, so that it reads in the interface language where shown.
std::unexpected<IoError> too_large(std::uint64_t limit) {
    const LimitWords words = limit_words(limit);
    return std::unexpected(IoError::because(
        IoErrorKind::InvalidData, "larger than the {limit} such a file may have",
        {{"limit", std::string(words.unit)}, {"n", std::to_string(words.count)}}, {"limit"}));
}

}  // namespace

std::string limit_text(std::uint64_t bytes) {
    const LimitWords words = limit_words(bytes);
    return io_reason_english(IoReason{words.unit, {{"n", std::to_string(words.count)}}});
}

IoResult<int> open_regular_file(const fs::path& path, std::uint64_t limit, std::uint64_t& size) {
    // Without O_NONBLOCK the open of a pipe nobody writes to would wait for ever.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return last_os_error();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return last_os_error();
    if (S_ISDIR(st.st_mode))
        return std::unexpected(IoError::because(IoErrorKind::IsADirectory, "a folder, not a file"));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(IoError::make(
            IoErrorKind::InvalidInput, "not a regular file but " + std::string(kind_of_special(st.st_mode))));
    if (static_cast<std::uint64_t>(st.st_size) > limit) return too_large(limit);
    size = static_cast<std::uint64_t>(st.st_size);
    return fd.release();
}

namespace {

// Why the thing at the name is not a file the program may open as its own.
IoError not_own_file(mode_t mode) {
    IoError error = S_ISLNK(mode) ? IoError::make(IoErrorKind::InvalidInput, "a symbolic link, not a file")
                    : S_ISDIR(mode)
                        ? IoError::because(IoErrorKind::IsADirectory, "a folder, not a file")
                        : IoError::make(IoErrorKind::InvalidInput,
                                        "not a regular file but " + std::string(kind_of_special(mode)));
    // The system's code beside the sentence, for callers that word a failure by its code.
    error.os_code = S_ISLNK(mode) ? ELOOP : S_ISDIR(mode) ? EISDIR : EINVAL;
    return error;
}

}  // namespace

IoResult<int> open_own_file(const fs::path& path, int flags, mode_t mode) {
    struct stat st {};
    // Looked at first, so that a device at the name is never opened for writing at all.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return std::unexpected(not_own_file(st.st_mode));
    // O_NOFOLLOW and O_NONBLOCK hold against a swap since the look: a link then fails, a pipe never waits.
    Fd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (fd.get() < 0) {
        const int err = errno;
        if (err == ELOOP) return std::unexpected(not_own_file(S_IFLNK));
        return std::unexpected(IoError::from_errno(err));
    }
    if (::fstat(fd.get(), &st) != 0) return last_os_error();
    if (!S_ISREG(st.st_mode)) return std::unexpected(not_own_file(st.st_mode));
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) return last_os_error();
    return fd.release();
}

IoResult<std::string> read_regular_file(const fs::path& path, std::uint64_t limit) {
    std::uint64_t size = 0;
    auto opened = open_regular_file(path, limit, size);
    if (!opened) return std::unexpected(opened.error());
    Fd fd(*opened);
    // One byte past the limit tells a file that grew while it was read.
    const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX - 1)) + 1;
    std::string out;
    out.reserve(static_cast<std::size_t>(size));
    if (auto read = append_up_to(fd.get(), out, most); !read) return std::unexpected(read.error());
    if (out.size() > limit) return too_large(limit);
    return out;
}

fs::path folder_or_current(const fs::path& folder) {
    return folder.empty() ? fs::path(".") : folder;
}

IoResult<void> create_private_folder(const fs::path& path) {
    // The empty path names the current folder, as the folder of a bare file name does.
    if (path.empty())
        return is_folder(folder_or_current(path)) ? IoResult<void>{}
                                                  : std::unexpected(IoError::from_errno(ENOTDIR));
    // Walk down from the top so that every folder made here is made (and chmod-ed) by us.
    fs::path prefix;
    for (const fs::path& part : path) {
        prefix /= part;
        if (part.empty() || part == "." || part == ".." || part == prefix.root_path()) continue;
        if (::mkdir(prefix.c_str(), 0700) == 0) {
            // mkdir's mode passes through the umask; state folders must be exactly 0700.
            if (::chmod(prefix.c_str(), 0700) != 0) return last_os_error();
            continue;
        }
        int err = errno;
        struct stat st {};
        if (err == EEXIST && ::stat(prefix.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            return std::unexpected(IoError::from_errno(ENOTDIR));
        }
        // A missing search permission on an ancestor shows as EACCES even where the folder exists.
        if (::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        return std::unexpected(IoError::from_errno(err));
    }
    return {};
}

bool path_present(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool is_folder(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

std::optional<std::uint64_t> regular_file_size(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return std::nullopt;
    const auto n = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return n;
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace kzo::platform
