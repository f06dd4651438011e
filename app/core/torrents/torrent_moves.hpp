#pragma once
// Moving or renaming a finished torrent download's file or folder: the torrent leaves the session before
// any file changes, the ownership record learns the identities of files that became new files (a move to
// another file system), and the torrent is shared again from where its files are now when it was shared
// before and sharing goes on.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/ports/torrent_port.hpp"
#include "app/core/torrents/ownership/ledger.hpp"
#include "app/core/torrents/ownership/prepare_files.hpp"
#include "app/core/torrents/torrent_run.hpp"
#include "app/core/torrents/torrent_start.hpp"

namespace kzo::app {

// Sizes by file index of the claimed files whose identity is one the record holds for them.
std::map<std::uint64_t, std::uint64_t> owned_files_present(const Ledger& ledger,
                                                           const PrepareRequest& request);
// Gives the remembered files found at their new place (same size) their new identities in the record;
// true when a receipt changed.
bool follow_owned_files(Ledger& ledger, const PrepareRequest& moved,
                        const std::map<std::uint64_t, std::uint64_t>& remembered);

// Where the torrent's files live after `from` became `to`: the folder itself, or the file's new folder.
std::filesystem::path moved_torrent_folder(const model::TorrentSpec& spec, const std::filesystem::path& from,
                                           const std::filesystem::path& to);

// What happens to the files: a move to another folder, or a rename in place of the torrent's folder (its
// whole name) or of its one file.
enum class FileChange { Move, RenameFolder, RenameFile };

struct TorrentMoveInput {
    FileChange change = FileChange::Move;
    std::string key;
    model::TorrentSpec spec;
    std::filesystem::path from;
    std::filesystem::path to;
    bool keep_sharing = false;
    std::set<std::string> known;
    net::AdapterBinding binding;
    std::vector<std::string> peers;
    // An assistant's: the folders its files must lie in where it is shared again from.
    std::optional<std::vector<std::filesystem::path>> write_roots;
};

struct TorrentMoveResult {
    MovedFiles path;
    std::optional<engine::RunError> sharing_error;
};

// Blocking: out of the session, `move`, the record, back into the session.
TorrentMoveResult run_torrent_move(const TorrentContext& context, const KeptWrites& writes,
                                   TorrentMoveInput input, const FileMove& move);

}  // namespace kzo::app
