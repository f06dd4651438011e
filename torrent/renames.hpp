#pragma once
// The names the user chose for single-file torrents: one table in memory per session, owned by the session
// and shared with its storage, backed by "renames.json" in the session folder, so the storage, the file
// list and deletions all see one name.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::torrent {

using RenameMap = std::map<std::string, std::string>;

// The entries by lower-case info hash, reached from the session's disk threads under the mutex.
struct RenameTable {
    std::mutex mutex;
    RenameMap entries;
};

// Adds the file's valid entries to the table; those already there under other keys stay.
void load_renames(RenameTable& table, const std::filesystem::path& session_folder);
// The table, then the file (a hit there joins the table).
std::optional<std::string> renames_for_torrent(RenameTable& table,
                                               const std::filesystem::path& session_folder,
                                               std::string_view info_hash);
// A value that breaks the name rules changes nothing.
void set_rename(RenameTable& table, const std::filesystem::path& session_folder, std::string_view info_hash,
                std::string_view new_path);
void remove_rename(RenameTable& table, const std::filesystem::path& session_folder,
                   std::string_view info_hash);
// The table alone (the file is not read).
std::optional<std::string> rename_table_lookup(RenameTable& table, std::string_view info_hash);

// The path the torrent's metadata gives its only real file; none for several or unreadable bytes.
std::optional<std::string> single_file_name(std::string_view torrent_bytes);

// Never fail: a missing or damaged file reads as empty, a failed write leaves the file as it was, and an
// empty map deletes the file.
RenameMap read_renames_file(const std::filesystem::path& session_folder);
void write_renames_file(const std::filesystem::path& session_folder, const RenameMap& renames);

}  // namespace kzo::torrent
