#pragma once
// A torrent download's ownership record: which of its files and folders the program made (with their
// identities), which were there before, and which the user allowed. It lives in the torrents folder's
// "ownership" folder under the download's token; every read-change-write holds the token's lock. A record's
// own fault is a RecordFault beside the system's failure, made a text where it is shown or logged.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/view/torrents/torrent_records.hpp"
#include "engine/request/running.hpp"
#include "model/item.hpp"
#include "platform/files/file_identity.hpp"
#include "platform/files/io_error.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::app {

inline constexpr std::uint64_t kFolderIndex = 18446744073709551615ull;

struct Receipt {
    std::string path;  // relative to the torrent's folder, "/" separated; empty: the folder itself
    std::uint64_t index = 0;
    platform::FileIdentity identity;
    bool operator==(const Receipt&) const = default;
};

struct Ledger {
    std::uint32_t version = 2;
    std::string token;
    std::vector<std::uint64_t> protected_files;  // claimed files that were there before
    std::vector<Receipt> consented;
    std::vector<Receipt> files;        // made by the program
    std::vector<Receipt> directories;  // made by the program
    bool operator==(const Ledger&) const = default;
};

// What is wrong with a record itself, whoever reads it.
enum class RecordFault {
    Invalid,   // not a record, or another download's
    Mismatch,  // its claims do not name the torrent's files
};

// A record that could not be read or written: the system's failure, or the record's fault.
using RecordFailure = std::variant<platform::IoError, RecordFault>;
template <class T = void>
using RecordResult = std::expected<T, RecordFailure>;

// The failure kept as a run's: the system's words, or the fault's catalogue text.
engine::RunError record_failure(const RecordFailure& failure);

// RecordFault::Invalid unless 64 hexadecimal digits.
RecordResult<void> check_record_key(std::string_view token);
std::filesystem::path ownership_record_path(const std::filesystem::path& torrents_folder,
                                            std::string_view token);
// The lock of a token, the same object for the whole run.
std::shared_ptr<std::mutex> ownership_lock(std::string_view token);

// One state of a token's record on disk: the writes this process made of it and the file's own facts (all
// zero when there is none). Taken under the token's lock, the same version means the same bytes, so a reader
// that asks for many files may keep what it read.
struct RecordVersion {
    std::uint64_t writes = 0;
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const RecordVersion&) const = default;
};
RecordVersion record_version(const std::filesystem::path& torrents_folder, std::string_view token);

// A missing record is a fresh one (every claim protected); a damaged one, or another download's, is
// RecordFault::Invalid.
RecordResult<Ledger> read_ownership(const model::Ownership& ownership,
                                    const std::filesystem::path& torrents_folder);
// Written through a flushed temporary file; nothing is written when the bytes are the same.
RecordResult<void> write_ownership(const Ledger& ledger, const std::filesystem::path& torrents_folder);
std::string ledger_json(const Ledger& ledger);
std::optional<Ledger> parse_ledger(std::string_view bytes);

// A new download's ownership: a fresh random token and a claim for every real file of the torrent.
model::Ownership new_ownership(const std::vector<torrent::TorrentFileEntry>& files);
// The claims must name the torrent's real files in order, with their paths when there are several; else
// RecordFault::Mismatch, or the torrent's own failure when the bytes are no torrent.
std::expected<void, engine::RunError> check_claims_against_torrent(const model::Ownership& ownership,
                                                                   std::string_view bytes,
                                                                   std::string_view info_hash);

}  // namespace kzo::app
