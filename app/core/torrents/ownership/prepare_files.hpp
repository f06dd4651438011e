#pragma once
// Before the engine touches a download's files: each claimed file is one the program made and that is still
// the same file, one the user allowed, or a missing one made now. Any other existing file stops the start
// until the user agrees (ConsentRequired, its files still open); the record learns what was made. A failure
// is the system's (platform::IoError), a path refused, the record's fault, or the consent asked, made a text
// where it is shown.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/torrents/ownership/ledger.hpp"
#include "app/core/view/torrents/torrent_records.hpp"
#include "engine/request/running.hpp"
#include "torrent/storage/storage_files.hpp"

namespace kzo::app {

struct PrepareRequest {
    model::Ownership ownership;
    std::filesystem::path torrents_folder;
    std::filesystem::path root;                          // the torrent's folder
    std::optional<std::filesystem::path> single_file;    // the file's full path when it claims exactly one
    std::optional<std::vector<std::uint64_t>> selected;  // none: every claimed file
    // Held to these folders (an assistant's torrent): the torrent's folder must lie in one, links resolved
    // as they are at each preparation.
    std::optional<std::vector<std::filesystem::path>> write_roots;
    // A start's own preparation: a stop asked meanwhile ends it at the next file (an Interrupted error), what
    // it made recorded. Never kept past the call.
    const std::atomic<bool>* stop = nullptr;
};

struct ConsentRequired {
    std::vector<torrent::PreparedFile> files;
};

// A claimed path the preparation will not use.
enum class PathRefused {
    OutsideDestination,  // a file's folder leads outside the torrent's folder
    InvalidFolder,       // a folder to make has no parent
    UnsafePath,          // the record names a path a torrent may not hold
};

using PrepareFailure =
    std::variant<platform::IoError, PathRefused, RecordFault, ConsentRequired, engine::DownloadFailure>;
using PrepareOutcome = std::expected<torrent::PreparedFiles, PrepareFailure>;

inline constexpr std::size_t kOpenFilesKept = 32;

// `consented`: files the user allowed, taken from an earlier ConsentRequired.
PrepareOutcome prepare_torrent_files(const PrepareRequest& request,
                                     std::vector<torrent::PreparedFile> consented = {});

// The failure's text in the interface language: the system's words, the refusal's, the record's fault, or
// "This torrent needs permission to use {file} before it can start.".
std::string prepare_failure_text(const PrepareFailure& failure);
// The same, kept as the failure it is until it is shown or logged.
engine::RunError prepare_failure(const PrepareFailure& failure);

// Where a claim's file lives.
std::filesystem::path claim_full_path(const PrepareRequest& request, const model::Claim& claim);

// A new download's first record: each claimed file already there (or found there by the add window) is
// protected, and one the window found with its identity is allowed as that file. `existing` holds
// canonical_path_key keys.
Ledger first_ownership_record(const PrepareRequest& request, const std::vector<PathFacts>& existing);

}  // namespace kzo::app
