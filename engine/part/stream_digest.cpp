/*
 * Hashes a file's bytes with several algorithms in one pass. The prefix read back from disk and
 * the live writes both go through wrote, which compares each offset with the running total fed_
 * under the mutex. The first gap or overlap sets spoilt_, which nothing clears, so finish gives
 * digests at most once.
 */
#include "engine/part/stream_digest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kzo::engine {

StreamDigest::StreamDigest(const std::vector<HashAlgo>& algos) {
    hashers_.reserve(algos.size());
    for (HashAlgo algo : algos) hashers_.emplace_back(algo);
}

std::expected<void, platform::IoError> StreamDigest::feed_prefix(const std::filesystem::path& path,
                                                                 std::uint64_t length) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return platform::last_os_error();
    std::vector<std::uint8_t> buffer(kHashReadSize);
    std::uint64_t at = 0;
    std::expected<void, platform::IoError> result;
    while (at < length) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - at));
        const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = platform::last_os_error();
            break;
        }
        if (n == 0) {
            result = std::unexpected(platform::IoError::because(platform::IoErrorKind::Other,
                                                                "the file is shorter than expected"));
            break;
        }
        // The offsets start at 0, so a non-empty prefix has to be fed before any write: with 100
        // bytes already fed, the first piece would spoil the digests.
        wrote(at, std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        at += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    // The lock is taken only now because wrote locks the same non-recursive mutex for each piece.
    if (!result) {
        std::lock_guard lock(mutex_);
        spoilt_ = true;
    }
    return result;
}

void StreamDigest::wrote(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (spoilt_) return;
    if (offset != fed_) {
        spoilt_ = true;
        return;
    }
    for (Hasher& h : hashers_) h.update(bytes);
    fed_ += bytes.size();
}

bool StreamDigest::usable() const {
    std::lock_guard lock(mutex_);
    return !spoilt_;
}

std::optional<std::vector<std::vector<std::uint8_t>>> StreamDigest::finish(std::uint64_t size) {
    std::lock_guard lock(mutex_);
    if (spoilt_ || fed_ != size) {
        spoilt_ = true;
        return std::nullopt;
    }
    // Finishing uses up the hashers, so the flag turns away later writes and a second finish.
    spoilt_ = true;
    std::vector<std::vector<std::uint8_t>> out;
    out.reserve(hashers_.size());
    for (Hasher& h : hashers_) out.push_back(h.finish());
    return out;
}

}  // namespace kzo::engine
