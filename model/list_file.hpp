#pragma once
// The download list file "downloads.json": its top-level record, its exact text, its backups beside it and
// the save that hands a finished text to the list saver.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json/error.hpp"
#include "model/column_layout.hpp"
#include "model/item.hpp"
#include "model/queue.hpp"
#include "model/savers.hpp"
#include "model/secrets.hpp"
#include "model/settings.hpp"
#include "model/settings_file/settings_json.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::model {

inline constexpr std::uint32_t kListFileVersion = 2;
inline constexpr std::string_view kListFileName = "downloads.json";
inline constexpr std::string_view kListLogTarget = "kzo_app::list";
inline constexpr std::string_view kUnreadableListText =
    "the download list could not be read at start; not overwriting it";
// 1.bak moves at most once in this long while the list changes.
inline constexpr std::chrono::seconds kOlderBackupAge{600};
// The most a list file (or a backup of one) may hold: several times a list of a hundred thousand downloads
// with their logs. A save never writes more, so every list this program wrote reads again.
inline constexpr std::uint64_t kMostListFileBytes = std::uint64_t{512} << 20;

struct ListFile {
    std::uint32_t version = 0;
    std::uint64_t next_id = 0;
    std::vector<Item> items;
    std::optional<Layout> columns;
    Settings settings = default_settings();
    std::vector<Queue> queues;
    // Not stored: the members the reader skipped as unknown, which a rewrite would leave out.
    std::vector<std::string> unknown_members;
};

// What the writer is given: borrowed, never copied. `items` are the ones to write, in order.
struct ListView {
    std::uint32_t version = kListFileVersion;
    std::uint64_t next_id = 0;
    std::vector<const Item*> items;
    const Layout* columns = nullptr;  // none: written as the default layout
    const Settings* settings = nullptr;
    const std::vector<Queue>* queues = nullptr;
};

// How a long list's text is made and read: its downloads on several threads, with the same bytes and the
// same list as on one.
struct ListTextOptions {
    std::size_t threads = 0;           // 0: the machine's cores, at most 8
    std::size_t from_items = 1024;     // fewer downloads are written on one thread
    std::size_t from_bytes = 1 << 20;  // a shorter text is read on one thread
};

// The whole text, pretty, two blanks per level. Fails only on a path that is not UTF-8.
std::expected<std::string, json::Error> write_list_file(const ListView& view,
                                                        const ListTextOptions& options = {});
// A leading byte-order mark is skipped; anything that is not a whole list is a failure.
std::expected<ListFile, json::Error> read_list_file(std::string_view text,
                                                    const ListTextOptions& options = {});
// The bytes of a list file or backup: a regular file of at most kMostListFileBytes.
platform::IoResult<std::string> read_list_bytes(const std::filesystem::path& path);
// One item, object or array form.
std::expected<Item, json::Error> read_item(const json::Value& v);
// Only the "settings" member (every other member must be well-formed JSON, nothing more).
std::expected<Settings, json::Error> read_list_settings_text(std::string_view text);

// <data folder>/downloads.json; none without a data folder.
std::optional<std::filesystem::path> list_file_path();
// downloads.json.bak (n = 0), downloads.json.1.bak, downloads.json.2.bak.
std::filesystem::path backup_path(const std::filesystem::path& list, int n);
// Where a journal that did not read is kept: downloads.journal.corrupt-<seconds>.bak, with "-2", "-3", ...
// when that name is taken.
std::filesystem::path corrupt_copy_path(const std::filesystem::path& list, std::int64_t seconds, int attempt);
// Where a list file that did not read is kept: downloads.json.corrupt-<seconds>, numbered the same way.
std::filesystem::path corrupt_list_path(const std::filesystem::path& list, std::int64_t seconds, int attempt);
// Where an earlier version put the session's list while the list file could not be read: a start offers it.
std::filesystem::path held_list_path(const std::filesystem::path& list);
// Where a list file that this version would rewrite without something it holds is copied before the first
// save: downloads.json.original-<seconds>.bak, numbered like the corrupt copies.
std::filesystem::path original_copy_path(const std::filesystem::path& list, std::int64_t seconds,
                                         int attempt);

// The list files that existed at start and could not be read; never overwritten in this run.
void mark_list_unreadable(const std::filesystem::path& path);
bool is_list_unreadable(const std::filesystem::path& path);
void clear_unreadable_lists_for_tests();

// A list read at start from `source` (the list file or a backup) that a rewrite would shorten (a newer
// version, members this version does not know): the first write of `list` first copies `source` to an
// original_copy_path, and writes nothing while that copy fails. `why` goes into the log line.
void keep_original_before_save(const std::filesystem::path& list, const std::filesystem::path& source,
                               std::string why);

// The list saver's write: keeps the original asked for above, refreshes the backups from the current file
// when it still reads as a list (never over a backup that could not be read at start), then saves the new
// bytes through the safe save.
platform::IoResult<void> rotate_list_backups(const std::filesystem::path& list, std::string_view bytes,
                                             const platform::Clock& clock);

// The list saver's whole write function: rotate_list_backups, then (after a successful write) removes the
// credential-store entries that the previous file referred to and neither this file nor the job still
// waiting needs. `handle` may be empty (no sweep); `clock` must outlive the saver.
WriteFunction list_write_function(const platform::Clock& clock, std::shared_ptr<KeychainHandle> handle);
std::shared_ptr<FileSaver> spawn_list_saver(const platform::Clock& clock,
                                            std::shared_ptr<KeychainHandle> handle);

struct ListSaveInput {
    std::uint64_t next_id = 0;
    const std::vector<Item>* items = nullptr;
    const Layout* layout = nullptr;
    const Settings* settings = nullptr;  // as the user sees them, secrets in the clear
    const std::vector<Queue>* queues = nullptr;
    // The downloads added in this run from a private window: left out unless the settings keep them.
    const std::unordered_set<std::uint64_t>* private_ids = nullptr;
    // A portable copy's: its secrets stay sealed in its own list file, never in the credential store.
    bool secrets_in_list = false;
};

// Where save_download_list handed the bytes.
struct ListSaveTarget {
    std::filesystem::path path;
};

// Makes the list text (secrets in their stored forms, private-window items left out unless the settings
// keep them) and hands it to the saver. No data folder: nothing happens and the answer is none. A list file
// that could not be read at start refuses every save of the run with kUnreadableListText, before any
// secret moves. `list_path` overrides list_file_path().
platform::IoResult<std::optional<ListSaveTarget>> save_download_list(
    FileSaver& saver, const ListSaveInput& input, KeychainHandle* handle,
    std::optional<std::filesystem::path> list_path = std::nullopt);

// The credential-store entries a settings record in stored form refers to.
std::vector<KeychainReference> references_in(const Settings& stored);

}  // namespace kzo::model
