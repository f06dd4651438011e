#include "tools/pieces/pieces_join.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "engine/naming/suffixes.hpp"
#include "i18n/io_error_text.hpp"
#include "platform/files/regular_file.hpp"
#include "tools/pieces/pieces_state.hpp"
#include "tools/pieces/transfer_failure.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

std::unexpected<JoinFailure> part_failure(int error) {
    return std::unexpected(JoinFailure{{}, system_failure(error)});
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Copies `in` from its start to the end of `out` at `at`; the bytes copied. The kernel copies while it can,
// plain reads and writes where it cannot (another file system, an old kernel).
std::expected<std::uint64_t, int> copy_all(int in, int out, std::uint64_t at) {
    std::uint64_t total = 0;
    bool kernel = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = -1;
        if (kernel) {
            loff_t to = static_cast<loff_t>(at + total);
            n = ::copy_file_range(in, nullptr, out, &to, 1 << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
        } else {
            n = ::read(in, buffer, sizeof buffer);
            for (ssize_t put = 0; n > 0 && put < n;) {
                const ssize_t w = ::pwrite(out, buffer + put, static_cast<std::size_t>(n - put),
                                           static_cast<off_t>(at + total + static_cast<std::uint64_t>(put)));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) return std::unexpected(w < 0 ? errno : ENOSPC);
                put += w;
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(errno);
        if (n == 0) return total;
        total += static_cast<std::uint64_t>(n);
    }
}

}  // namespace

PiecesJoiner::PiecesJoiner(fs::path folder, fs::path output, std::uint64_t count)
    : folder_(std::move(folder)),
      output_(std::move(output)),
      part_(engine::part_file_path(output_)),
      count_(count) {}

PiecesJoiner::~PiecesJoiner() {
    if (fd_ < 0) return;
    close_part();
    std::error_code ec;
    if (!finished_) fs::remove(part_, ec);
}

void PiecesJoiner::close_part() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

engine::RunError join_failure_error(const JoinFailure& failure) {
    if (failure.file.empty()) return engine::io_run_error(failure.error);
    engine::RunError::Message message{"{file}: {problem}", {{"file", failure.file}}, i18n::kFailureContext};
    return message.with_error("problem", failure.error);
}

std::string join_failure_text(const JoinFailure& failure) {
    return engine::run_error_log_text(join_failure_error(failure));
}

std::expected<void, JoinFailure> PiecesJoiner::append(bool all) {
    if (fd_ < 0) {
        // A link or a pipe at the part's name is never written through or waited on.
        auto opened = platform::open_own_file(part_, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (!opened) return part_failure(opened.error().os_code);
        fd_ = *opened;
        next_ = 0;
        size_ = 0;
    }
    for (; next_ < count_; ++next_) {
        const fs::path path = piece_file_name(folder_, next_);
        Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
        if (in.fd < 0 && errno == ENOENT && !all) return {};
        if (in.fd < 0) return std::unexpected(JoinFailure{path.filename().string(), system_failure(errno)});
        auto copied = copy_all(in.fd, fd_, size_);
        if (!copied)
            return std::unexpected(JoinFailure{path.filename().string(), system_failure(copied.error())});
        // The disk starts on these bytes now, not when the final sync asks for all of them at once.
        if (*copied > 0)
            ::sync_file_range(fd_, static_cast<off_t>(size_), static_cast<off_t>(*copied),
                              SYNC_FILE_RANGE_WRITE);
        size_ += *copied;
    }
    return {};
}

void PiecesJoiner::advance() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock || finished_ || failed_) return;
    if (!append(false)) failed_ = true;
}

std::expected<std::uint64_t, JoinFailure> PiecesJoiner::finish() {
    std::lock_guard lock(mutex_);
    if (failed_) close_part();
    failed_ = false;
    // A failure leaves the part file closed where it is, and the next finish joins from the start.
    auto appended = append(true);
    if (appended && ::fsync(fd_) != 0) appended = part_failure(errno);
    const int closed = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    if (appended && closed != 0) appended = part_failure(errno);
    if (!appended) return std::unexpected(appended.error());
    std::error_code ec;
    fs::rename(part_, output_, ec);
    if (ec) return std::unexpected(JoinFailure{{}, system_failure(ec)});
    finished_ = true;
    fs::remove_all(folder_, ec);
    return size_;
}

}  // namespace kzo::tools
