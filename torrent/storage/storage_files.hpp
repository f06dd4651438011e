#pragma once
// What the app hands the torrent storage: open file handles per torrent, through one process-wide table,
// and the parts files that keep the bytes chosen files share with files the user did not choose.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/io_error.hpp"
#include "torrent/storage/open_file_limiter.hpp"

namespace kzo::torrent {

// An owned file descriptor; -1 when empty.
class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { reset(); }

    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset();

  private:
    int fd_ = -1;
};

// Read and write with every share; `create` makes a missing file.
platform::IoResult<FileHandle> open_read_write(const std::filesystem::path& path, bool create);
platform::IoResult<FileHandle> open_read_only(const std::filesystem::path& path);
platform::IoResult<std::uint64_t> handle_size(const FileHandle& file);
// Positioned; a read returning 0 bytes ends it, and the count read so far is returned.
platform::IoResult<std::size_t> read_at(const FileHandle& file, std::uint64_t offset, std::span<char> buffer);
// The whole buffer; a write of 0 bytes is a WriteZero error.
platform::IoResult<void> write_all_at(const FileHandle& file, std::uint64_t offset,
                                      std::span<const char> bytes);
platform::IoResult<void> flush_handle(const FileHandle& file);

struct PreparedFile {
    int index = 0;
    std::filesystem::path path;
    FileHandle handle;
};
// A known file whose handle the preparation closed again: only the path and index matter here.
struct ClosedReceipt {
    int index = 0;
    std::filesystem::path path;
};
struct PreparedFiles {
    std::vector<PreparedFile> files;
    std::vector<int> skipped;  // files the user did not choose
    std::vector<ClosedReceipt> closed;
    std::vector<int> unidentified;  // among `files`, those without an identity: never closed early
};

using PrepareCallback = std::function<platform::IoResult<PreparedFiles>()>;
using OpenCallback = std::function<platform::IoResult<PreparedFile>(int index)>;

struct AuthorizedTorrent {
    std::filesystem::path destination;
    std::shared_ptr<PrepareCallback> prepare;
    std::mutex prepared_mutex;
    std::optional<PreparedFiles> prepared;  // the start's own preparation, taken by the first use
    std::shared_ptr<OpenCallback> open;     // may be empty
};

// Key: the session folder and the info hash as 40 lowercase hexadecimal digits. A replaced entry is released.
void register_authorized_torrent(const std::filesystem::path& session_folder, std::string_view info_hash_hex,
                                 std::shared_ptr<AuthorizedTorrent> torrent);
// Counts registrations: a check that waits for its torrent's files is tried again only after one.
std::uint64_t authorized_generation();
void forget_authorized_torrent(const std::filesystem::path& session_folder, std::string_view info_hash_hex);
std::shared_ptr<AuthorizedTorrent> find_authorized_torrent(const std::filesystem::path& session_folder,
                                                           std::string_view info_hash_hex);

// A torrent with both hashes reaches its storage under its version 2 hash cut to 40 digits, while the app
// knows it by its version 1 hash: the session notes the pair before it adds such a torrent, and the storage
// takes the key it gives (the given hash itself when none was noted).
void note_storage_key(const std::filesystem::path& session_folder, std::string_view engine_hex,
                      std::string_view key_hex);
std::string storage_key(const std::filesystem::path& session_folder, std::string_view engine_hex);

// The file indices of a torrent that have a parts file entry since its last successful open.
std::set<int> parts_file_indices(const std::filesystem::path& session_folder, std::string_view info_hash_hex);
void set_parts_file_indices(const std::filesystem::path& session_folder, std::string_view info_hash_hex,
                            std::set<int> indices);
// Drops the torrent's handed-over files and its parts-file indices together; a missing entry is no error.
void forget_storage_entries(const std::filesystem::path& session_folder, std::string_view info_hash_hex);

// `<session>/<hash>.parts`; none unless the text is exactly 40 hexadecimal digits (either case).
std::optional<std::filesystem::path> parts_folder_path(const std::filesystem::path& session_folder,
                                                       std::string_view info_hash_hex);

// Where a block of a file of `file_length` bytes with pieces of `piece_length` lives in its parts file: the
// first and last piece length of the file are kept, the middle is not.
struct PartsPlace {
    enum Kind { Kept, Middle, Outside } kind = Outside;
    std::uint64_t offset = 0;
};
PartsPlace map_parts_block(std::uint64_t file_length, std::uint64_t piece_length, std::uint64_t offset,
                           std::uint64_t length);

class PartsFile final : public OpenFileLimiter::Closable, public std::enable_shared_from_this<PartsFile> {
  public:
    PartsFile(std::filesystem::path path, OpenFileLimiter& limiter, std::uint64_t file_length,
              std::uint64_t piece_length);
    ~PartsFile();

    platform::IoResult<void> read_block(std::uint64_t offset, std::span<char> buffer);
    platform::IoResult<void> write_block(std::uint64_t offset, std::span<const char> bytes);
    // Flushes what was written (reopening a file closed early) and closes.
    platform::IoResult<void> close();
    // The parts file's length on disk; none when it does not exist.
    std::optional<std::uint64_t> stored_length() const;

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t last_use() const override { return last_use_.load(); }
    bool close_early() override;

  private:
    // Runs `use` with the handle under the shared lock.
    platform::IoResult<void> with_handle(
        bool for_write, const std::function<platform::IoResult<void>(const FileHandle&)>& use);
    platform::IoResult<void> open_locked(bool for_write);

    std::filesystem::path path_;
    OpenFileLimiter& limiter_;
    std::uint64_t limiter_id_;
    std::atomic<std::uint64_t> last_use_;
    std::uint64_t file_length_;
    std::uint64_t piece_length_;
    std::shared_mutex lock_;
    FileHandle handle_;
    std::atomic<bool> unsynced_{false};
};

// Writes a parts file's bytes into the handed, still empty file and deletes the parts file; a file that is
// not empty only loses the parts file. A missing parts file is no error.
platform::IoResult<void> merge_parts_file(const std::filesystem::path& parts_path, const FileHandle& file,
                                          std::uint64_t file_length, std::uint64_t piece_length);

}  // namespace kzo::torrent
