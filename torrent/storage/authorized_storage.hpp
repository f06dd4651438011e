#pragma once
// The torrent engine's only way to a download's files: it reads and writes the handles the app gave for the
// torrent, keeps the bytes shared with unchosen files in parts files, and never opens, creates or deletes a
// file by a path of its own.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/files/io_error.hpp"
#include "torrent/storage/open_file_limiter.hpp"
#include "torrent/storage/storage_files.hpp"

namespace kzo::torrent {

inline constexpr std::string_view kNoFilesGiven = "the app gave no files for this torrent";
inline constexpr std::string_view kFinishedNotWritten = "a finished file is not written";
inline constexpr std::string_view kGivenElsewhere = "a file was given again at another path";
inline constexpr std::string_view kReplacedWhilePaused =
    "a file of this torrent was moved, deleted or replaced while it was paused";
inline constexpr std::string_view kLockText = "lock";
inline constexpr std::string_view kStorageLogTarget = "kzo_torrent::authorized_storage";

// The torrent's error as the engine reports a storage failure: what a refusal the app gave turns into.
std::string storage_error_words(const platform::IoError& error);

// One entry of the torrent's file list as the engine numbers them; `path` is relative, "/" separated.
struct StorageLayoutFile {
    std::string path;
    std::uint64_t length = 0;
    bool padding = false;
};
struct StorageLayout {
    std::vector<StorageLayoutFile> files;
    std::uint64_t piece_length = 0;
};

class GrantedFile;

class AuthorizedStorage {
  public:
    enum class EntryKind { Absent, Granted, Parts };

    AuthorizedStorage(std::filesystem::path session_folder, std::string info_hash_hex,
                      OpenFileLimiter& limiter);
    ~AuthorizedStorage();
    AuthorizedStorage(const AuthorizedStorage&) = delete;
    AuthorizedStorage& operator=(const AuthorizedStorage&) = delete;

    // Builds the file list from what the app handed over; on an error the previous list stays.
    platform::IoResult<void> open_files(const StorageLayout& layout);
    platform::IoResult<void> read_block(std::size_t j, std::uint64_t offset, std::span<char> buffer);
    platform::IoResult<void> write_block(std::size_t j, std::uint64_t offset, std::span<const char> bytes);
    platform::IoResult<std::uint64_t> write_block_pair(std::size_t j, std::uint64_t offset,
                                                       std::span<const char> first,
                                                       std::span<const char> second);
    // Refused: the engine never deletes a download's files.
    platform::IoResult<void> delete_file(std::size_t j, const std::filesystem::path& path);
    platform::IoResult<void> delete_empty_folder(const std::filesystem::path& path);
    platform::IoResult<void> set_file_length(std::size_t j, std::uint64_t length);
    void piece_verified(std::uint32_t) {}
    platform::IoResult<void> close_all_files();
    // Flushes the finished file and keeps it read-only.
    platform::IoResult<void> finish_file(std::size_t j);

    std::size_t entry_count() const;
    EntryKind entry_kind(std::size_t j) const;
    // The length on disk of a granted file (through its handle) or of a parts file; none when unknown.
    std::optional<std::uint64_t> stored_length(std::size_t j);
    const std::string& info_hash_hex() const { return info_hash_hex_; }

  private:
    using Entry = std::variant<std::monostate, std::shared_ptr<GrantedFile>, std::shared_ptr<PartsFile>>;
    struct Built;
    enum class State { Open, Closed };

    Entry entry(std::size_t j) const;
    platform::IoResult<void> build_entry(Built& built, std::size_t j, const StorageLayoutFile& file,
                                         std::uint64_t piece_length);
    platform::IoResult<void> build_deferred(Built& built, std::size_t j, ClosedReceipt receipt,
                                            const std::filesystem::path& parts_path,
                                            const StorageLayoutFile& file, std::uint64_t piece_length);
    template <class Use>
    platform::IoResult<void> with_handle(GrantedFile& file, Use&& use);
    platform::IoResult<void> resume_files();
    platform::IoResult<void> regive_file(GrantedFile& file);
    platform::IoResult<std::shared_ptr<AuthorizedTorrent>> lookup() const;
    void sync_closed_early(AuthorizedTorrent* torrent, platform::IoResult<void>& kept);

    std::filesystem::path session_folder_;
    std::string info_hash_hex_;
    OpenFileLimiter& limiter_;
    mutable std::shared_mutex files_lock_;  // the list is swapped only by open_files
    std::vector<Entry> files_;
    std::mutex state_mutex_;
    State state_ = State::Open;
};

}  // namespace kzo::torrent
