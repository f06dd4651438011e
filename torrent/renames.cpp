/*
 * Keeps the chosen names in two places, a map in memory and a JSON object on disk from info hash
 * to path. A change goes into the table under its mutex, then the file is read, altered and
 * written back whole with the mutex released; a lookup tries the table and falls back to the file.
 * The info hash a caller passes is trimmed and lower-cased first, so its spelling doesn't matter.
 * Paths must pass check_torrent_path when they are set and again when the file is read.
 */
#include "torrent/renames.hpp"

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"
#include "torrent/names.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::torrent {

namespace {

constexpr std::string_view kFileName = "renames.json";
constexpr std::uint64_t kMostRenamesBytes = std::uint64_t{64} << 20;

std::string key_of(std::string_view info_hash) {
    return platform::to_ascii_lower(platform::trim_unicode_space(info_hash));
}

}  // namespace

RenameMap read_renames_file(const std::filesystem::path& session_folder) {
    auto text = platform::read_regular_file(session_folder / kFileName, kMostRenamesBytes);
    if (!text) return {};
    auto value = json::parse(*text);
    if (!value || !value->is_object()) return {};
    RenameMap out;
    for (const json::Member& member : *value->if_object()) {
        const std::string* path = member.value.if_string();
        // One value that isn't a string rejects the whole file, while the sweep below drops only
        // the entries at fault.
        if (!path) return {};
        out[member.key] = *path;
    }
    std::erase_if(out, [](const auto& entry) {
        return platform::trim_unicode_space(entry.first).empty() ||
               !check_torrent_path(platform::trim_unicode_space(entry.second));
    });
    return out;
}

void write_renames_file(const std::filesystem::path& session_folder, const RenameMap& renames) {
    if (renames.empty()) {
        platform::remove_quietly(session_folder / kFileName);
        return;
    }
    (void)platform::create_private_folder(session_folder);
    json::Writer writer(json::WriteOptions{.pretty = true});
    writer.begin_object();
    for (const auto& [key, path] : renames) {
        writer.key(key);
        writer.string_value(path);
    }
    writer.end_object();
    (void)safesave::save_file(session_folder / kFileName, writer.text());
}

void load_renames(RenameTable& table, const std::filesystem::path& session_folder) {
    RenameMap file = read_renames_file(session_folder);
    std::lock_guard lock(table.mutex);
    // The file was read before the lock, so no disk thread waits here for I/O. Keys that differ
    // only in case or outer spaces fold into one entry and the last in map order wins: of "AB" and
    // "ab", "ab" does.
    for (const auto& [key, path] : file)
        table.entries[key_of(key)] = std::string(platform::trim_unicode_space(path));
}

std::optional<std::string> rename_table_lookup(RenameTable& table, std::string_view info_hash) {
    const std::string key = key_of(info_hash);
    std::lock_guard lock(table.mutex);
    auto found = table.entries.find(key);
    if (found == table.entries.end()) return std::nullopt;
    // A copy, since the entry may change or go once the lock is released.
    return found->second;
}

std::optional<std::string> renames_for_torrent(RenameTable& table,
                                               const std::filesystem::path& session_folder,
                                               std::string_view info_hash) {
    // The lookup has released the mutex by the time it returns. The mutex isn't recursive, so the
    // lock further down must not wrap this call.
    if (auto hit = rename_table_lookup(table, info_hash)) return hit;
    const std::string key = key_of(info_hash);
    RenameMap file = read_renames_file(session_folder);
    auto found = file.find(key);
    if (found == file.end()) return std::nullopt;
    std::lock_guard lock(table.mutex);
    table.entries[key] = found->second;
    return found->second;
}

void set_rename(RenameTable& table, const std::filesystem::path& session_folder, std::string_view info_hash,
                std::string_view new_path) {
    const std::string key = key_of(info_hash);
    const std::string value(platform::trim_unicode_space(new_path));
    if (key.empty() || !check_torrent_path(value)) return;
    {
        std::lock_guard lock(table.mutex);
        table.entries[key] = value;
    }
    RenameMap file = read_renames_file(session_folder);
    file[key] = value;
    write_renames_file(session_folder, file);
}

void remove_rename(RenameTable& table, const std::filesystem::path& session_folder,
                   std::string_view info_hash) {
    const std::string key = key_of(info_hash);
    {
        std::lock_guard lock(table.mutex);
        table.entries.erase(key);
    }
    RenameMap file = read_renames_file(session_folder);
    // Written only if the file held the key. When that was its last entry the map is empty and
    // write_renames_file deletes the file.
    if (file.erase(key) > 0) write_renames_file(session_folder, file);
}

std::optional<std::string> single_file_name(std::string_view torrent_bytes) {
    auto entries = metadata_files(torrent_bytes);
    if (!entries) return std::nullopt;
    std::optional<std::string> found;
    for (TorrentFileEntry& entry : *entries) {
        if (entry.padding) continue;
        // A second real file ends the search: one film plus padding gives the film's path, two
        // films give none.
        if (found) return std::nullopt;
        found = std::move(entry.path);
    }
    return found;
}

}  // namespace kzo::torrent
