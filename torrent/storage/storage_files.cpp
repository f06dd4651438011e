/*
 * Wraps descriptor I/O, holds the process's tables of granted torrents, and keeps the first and
 * last piece length of a file's bytes in a parts file. PartsFile opens its handle on demand:
 * read_block and write_block translate offsets with map_parts_block, then work inside with_handle
 * under a shared lock. close and close_early take that lock exclusively, so neither pulls the
 * handle from under running I/O. unsynced_ outlives an early close and tells close that a flush is
 * still owed. merge_parts_file reverses the mapping when the bytes move into the real file.
 */
#include "torrent/storage/storage_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/files/fs_helpers.hpp"

namespace kzo::torrent {

namespace fs = std::filesystem;
using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

// Closes the descriptor held so far, then takes the other's and leaves -1 there. Without the self
// check, reset would close the very descriptor that should be kept.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void FileHandle::reset() {
    // The descriptor is gone whatever close says; retrying could close another thread's new one.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

namespace {

// A signal can interrupt open, so EINTR is tried again. O_CLOEXEC keeps the descriptor out of
// programs the process starts.
IoResult<FileHandle> open_with(const fs::path& path, int flags, mode_t mode = 0666) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return platform::last_os_error();
    return FileHandle(fd);
}

std::unexpected<IoError> error_of(IoErrorKind kind, std::string text = {}) {
    return std::unexpected(IoError::make(kind, std::move(text)));
}

}  // namespace

// An existing file keeps its content, since no flag truncates it; without create, a missing file
// is an error.
IoResult<FileHandle> open_read_write(const fs::path& path, bool create) {
    return open_with(path, O_RDWR | (create ? O_CREAT : 0));
}

IoResult<FileHandle> open_read_only(const fs::path& path) {
    return open_with(path, O_RDONLY);
}

IoResult<std::uint64_t> handle_size(const FileHandle& file) {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) return platform::last_os_error();
    return static_cast<std::uint64_t>(st.st_size);
}

// Returns fewer bytes than asked when the file ends first: 100 bytes asked at offset 50 of an
// 80-byte file give 30, not an error. pread leaves the descriptor's position alone, so threads can
// share a handle.
IoResult<std::size_t> read_at(const FileHandle& file, std::uint64_t offset, std::span<char> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got =
            ::pread(file.fd(), buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return platform::last_os_error();
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

IoResult<void> write_all_at(const FileHandle& file, std::uint64_t offset, std::span<const char> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            ::pwrite(file.fd(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return platform::last_os_error();
        // Retrying after a zero-byte write could loop forever, so it ends as an error. Bytes
        // written by earlier rounds stay in the file.
        if (put == 0) return error_of(IoErrorKind::WriteZero, "failed to write whole buffer");
        done += static_cast<std::size_t>(put);
    }
    return {};
}

IoResult<void> flush_handle(const FileHandle& file) {
    if (::fsync(file.fd()) != 0) return platform::last_os_error();
    return {};
}

namespace {

using Key = std::pair<std::string, std::string>;

struct Tables {
    std::mutex mutex;
    std::map<Key, std::shared_ptr<AuthorizedTorrent>> authorized;
    std::map<Key, std::set<int>> parts;
    std::map<Key, std::string> keys;  // by the hash the engine gives the storage
    // Grows by one with each registration, so a caller can compare it with a value it kept to
    // notice a new grant.
    std::atomic<std::uint64_t> generation{0};
};

Tables& tables() {
    // Process-wide: the torrent library's storages reach these tables through free functions.
    static Tables t;
    return t;
}

Key key_of(const fs::path& session_folder, std::string_view hex) {
    // The folder is normalised as text only: "/s/./a" and "/s/x/../a" both become "/s/a", while
    // links are not resolved. The hex goes in unchanged, so its case matters.
    return {session_folder.lexically_normal().string(), std::string(hex)};
}

}  // namespace

void register_authorized_torrent(const fs::path& session_folder, std::string_view info_hash_hex,
                                 std::shared_ptr<AuthorizedTorrent> torrent) {
    // Declared before the lock and so destroyed after the unlock: if this was the last reference,
    // the old torrent's teardown does not run under the table mutex.
    std::shared_ptr<AuthorizedTorrent> replaced;
    std::lock_guard lock(tables().mutex);
    auto& slot = tables().authorized[key_of(session_folder, info_hash_hex)];
    replaced = std::exchange(slot, std::move(torrent));
    tables().generation.fetch_add(1);
}

std::uint64_t authorized_generation() {
    return tables().generation.load();
}

void forget_authorized_torrent(const fs::path& session_folder, std::string_view info_hash_hex) {
    std::shared_ptr<AuthorizedTorrent> removed;
    std::lock_guard lock(tables().mutex);
    auto it = tables().authorized.find(key_of(session_folder, info_hash_hex));
    if (it == tables().authorized.end()) return;
    removed = std::move(it->second);
    tables().authorized.erase(it);
}

std::shared_ptr<AuthorizedTorrent> find_authorized_torrent(const fs::path& session_folder,
                                                           std::string_view info_hash_hex) {
    std::lock_guard lock(tables().mutex);
    auto it = tables().authorized.find(key_of(session_folder, info_hash_hex));
    return it == tables().authorized.end() ? nullptr : it->second;
}

void note_storage_key(const fs::path& session_folder, std::string_view engine_hex, std::string_view key_hex) {
    std::lock_guard lock(tables().mutex);
    tables().keys[key_of(session_folder, engine_hex)] = std::string(key_hex);
}

// A hash with no noted key stands for itself, so callers need not check whether note_storage_key
// ran.
std::string storage_key(const fs::path& session_folder, std::string_view engine_hex) {
    std::lock_guard lock(tables().mutex);
    auto it = tables().keys.find(key_of(session_folder, engine_hex));
    return it == tables().keys.end() ? std::string(engine_hex) : it->second;
}

// Returns a copy, which later changes to the table do not touch. An unknown torrent and one with
// an empty set look the same.
std::set<int> parts_file_indices(const fs::path& session_folder, std::string_view info_hash_hex) {
    std::lock_guard lock(tables().mutex);
    auto it = tables().parts.find(key_of(session_folder, info_hash_hex));
    return it == tables().parts.end() ? std::set<int>{} : it->second;
}

void set_parts_file_indices(const fs::path& session_folder, std::string_view info_hash_hex,
                            std::set<int> indices) {
    std::lock_guard lock(tables().mutex);
    tables().parts[key_of(session_folder, info_hash_hex)] = std::move(indices);
}

// Both entries go under one lock, so another thread does not find the parts indices gone and the
// grant still there.
void forget_storage_entries(const fs::path& session_folder, std::string_view info_hash_hex) {
    std::shared_ptr<AuthorizedTorrent> removed;  // released after the lock
    std::lock_guard lock(tables().mutex);
    const Key key = key_of(session_folder, info_hash_hex);
    if (auto it = tables().authorized.find(key); it != tables().authorized.end()) {
        removed = std::move(it->second);
        tables().authorized.erase(it);
    }
    tables().parts.erase(key);
}

std::optional<fs::path> parts_folder_path(const fs::path& session_folder, std::string_view info_hash_hex) {
    // Only 40 hex digits pass, so no separator or dot can get into the folder name. Capitals are
    // lowered, giving both spellings of a hash the same path.
    if (info_hash_hex.size() != 40) return std::nullopt;
    std::string name;
    for (char c : info_hash_hex) {
        const bool digit = c >= '0' && c <= '9';
        const bool lower = c >= 'a' && c <= 'f';
        const bool upper = c >= 'A' && c <= 'F';
        if (!digit && !lower && !upper) return std::nullopt;
        name += upper ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return session_folder / (name + ".parts");
}

// The parts file holds the head, then the tail directly after it. With a length of 100 and pieces
// of 10, offset 5 stays 5 and offset 95 becomes 95 - 80 = 15. A file of at most two pieces has no
// middle and keeps its offsets.
PartsPlace map_parts_block(std::uint64_t file_length, std::uint64_t piece_length, std::uint64_t offset,
                           std::uint64_t length) {
    const std::uint64_t end = offset + length;
    // The first test catches a sum that wrapped round, which would otherwise pass as a small end.
    if (end < offset || end > file_length) return {PartsPlace::Outside, 0};
    // 2·P ≥ L, written so that it cannot overflow.
    if (end <= piece_length || piece_length >= file_length || piece_length >= file_length - piece_length)
        return {PartsPlace::Kept, offset};
    // A block that starts in the head but runs past it also counts as middle: offset 5 with length
    // 10 in the example above. Past this line the file is longer than two pieces, so the
    // subtraction below cannot wrap.
    if (offset < file_length - piece_length) return {PartsPlace::Middle, 0};
    return {PartsPlace::Kept, offset - (file_length - 2 * piece_length)};
}

PartsFile::PartsFile(fs::path path, OpenFileLimiter& limiter, std::uint64_t file_length,
                     std::uint64_t piece_length)
    : path_(std::move(path)),
      limiter_(limiter),
      limiter_id_(limiter.next_id()),
      last_use_(limiter.next_use()),
      file_length_(file_length),
      piece_length_(piece_length) {}

PartsFile::~PartsFile() {
    // close and close_early withdraw the registration along with the handle, so only a file still
    // open has one left.
    if (handle_) limiter_.remove(limiter_id_);
}

// The caller holds lock_ exclusively. A read does not create the file, so a missing one surfaces
// as NotFound, which read_block relies on. Both cases open for reading and writing, so a handle
// first opened by a read also serves later writes.
IoResult<void> PartsFile::open_locked(bool for_write) {
    if (handle_) return {};
    // Parts files are the program's own state: private, like the rest of the data folder.
    if (for_write) {
        if (auto made = platform::create_private_folder(path_.parent_path()); !made) return made;
    }
    auto opened = open_with(path_, O_RDWR | (for_write ? O_CREAT : 0), 0600);
    if (!opened) return std::unexpected(opened.error());
    last_use_ = limiter_.next_use();
    handle_ = std::move(*opened);
    return {};
}

// The shared lock is held while use runs, which lets blocks overlap but makes close wait. It
// cannot be turned from exclusive to shared, so after opening the loop goes round again, and
// another thread may close the file in that gap; hence the several attempts.
IoResult<void> PartsFile::with_handle(bool for_write,
                                      const std::function<IoResult<void>(const FileHandle&)>& use) {
    last_use_ = limiter_.next_use();
    for (int attempt = 0; attempt < 3; ++attempt) {
        {
            std::shared_lock shared(lock_);
            if (handle_) return use(handle_);
        }
        bool opened_now = false;
        {
            std::unique_lock exclusive(lock_);
            // Of two threads that both found the file closed, only the one that really opens it
            // registers it.
            opened_now = !handle_;
            if (auto opened = open_locked(for_write); !opened) return opened;
            if (!handle_) return error_of(IoErrorKind::Other, "closed");
        }
        // Registered outside the lock: the limiter may ask this very file's neighbours to close.
        if (opened_now) limiter_.add(limiter_id_, weak_from_this());
    }
    return error_of(IoErrorKind::Other, "a parts file was closed while in use");
}

IoResult<void> PartsFile::read_block(std::uint64_t offset, std::span<char> buffer) {
    // Zeros come first so that whatever is not stored reads as zeros with success: a middle or
    // outside block, a missing parts file, or the rest of a short read.
    std::fill(buffer.begin(), buffer.end(), '\0');
    const PartsPlace place = map_parts_block(file_length_, piece_length_, offset, buffer.size());
    if (place.kind != PartsPlace::Kept) return {};
    auto read = with_handle(false, [&](const FileHandle& file) -> IoResult<void> {
        auto got = read_at(file, place.offset, buffer);
        if (!got) return std::unexpected(got.error());
        return {};
    });
    if (!read && read.error().kind == IoErrorKind::NotFound) return {};
    return read;
}

IoResult<void> PartsFile::write_block(std::uint64_t offset, std::span<const char> bytes) {
    const PartsPlace place = map_parts_block(file_length_, piece_length_, offset, bytes.size());
    if (place.kind != PartsPlace::Kept) return error_of(IoErrorKind::InvalidInput);
    return with_handle(true, [&](const FileHandle& file) {
        // Set before the write, so that bytes from a write that fails halfway are flushed as well.
        unsynced_.store(true);
        return write_all_at(file, place.offset, bytes);
    });
}

IoResult<void> PartsFile::close() {
    FileHandle taken;
    {
        std::unique_lock exclusive(lock_);
        // Taking the handle waits for running blocks to finish; the slow flush then happens
        // without the lock.
        taken = std::move(handle_);
    }
    if (taken) limiter_.remove(limiter_id_);
    if (!unsynced_.exchange(false)) return {};
    if (taken) return flush_handle(taken);
    // Closed early with writes not yet flushed: open it once more to flush them.
    auto reopened = open_read_write(path_, false);
    // A file that no longer exists has nothing left to flush. After other failures the flag is set
    // again, so a later close retries.
    if (!reopened && reopened.error().kind == IoErrorKind::NotFound) return {};
    if (!reopened) {
        unsynced_.store(true);
        return std::unexpected(reopened.error());
    }
    return flush_handle(*reopened);
}

std::optional<std::uint64_t> PartsFile::stored_length() const {
    return platform::regular_file_size(path_);
}

bool PartsFile::close_early() {
    // Does not wait: a file in the middle of a read or write refuses, and the limiter's thread
    // moves on.
    std::unique_lock exclusive(lock_, std::try_to_lock);
    if (!exclusive.owns_lock() || !handle_) return false;
    // No flush happens here; unsynced_ stays set, and close reopens the file to do it.
    handle_.reset();
    limiter_.remove(limiter_id_);
    return true;
}

IoResult<void> merge_parts_file(const fs::path& parts_path, const FileHandle& file, std::uint64_t file_length,
                                std::uint64_t piece_length) {
    auto data = platform::read_file(parts_path);
    if (!data && data.error().kind == IoErrorKind::NotFound) return {};
    if (!data) return std::unexpected(data.error());
    auto size = handle_size(file);
    if (!size) return std::unexpected(size.error());
    // Only an empty file receives the kept bytes. One that already has a length is left alone, and
    // its parts file is still removed below.
    if (*size == 0 && !data->empty()) {
        const std::span<const char> bytes(*data);
        const std::uint64_t n = bytes.size();
        // With a length of 100, pieces of 10 and 15 bytes kept, the first 10 go to offset 0 and
        // the other 5 to offset 90. A shorter file needs no split, as its offsets were not
        // shifted.
        if (2 * piece_length < file_length) {
            auto head = write_all_at(file, 0, bytes.first(std::min(n, piece_length)));
            if (!head) return head;
            if (n > piece_length) {
                auto tail = bytes.subspan(piece_length, std::min(n - piece_length, piece_length));
                if (auto put = write_all_at(file, file_length - piece_length, tail); !put) return put;
            }
        } else if (auto put = write_all_at(file, 0, bytes.first(std::min(n, file_length))); !put) {
            return put;
        }
        // The flush must come before the removal: otherwise a crash could lose the bytes from both
        // places.
        if (auto flushed = flush_handle(file); !flushed) return flushed;
    }
    std::error_code ec;
    fs::remove(parts_path, ec);
    if (ec) return std::unexpected(IoError::from_errno(ec.value()));
    return {};
}

}  // namespace kzo::torrent
