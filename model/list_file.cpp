#include "model/list_file.hpp"

#include "model/settings_file/settings_secrets.hpp"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "ipc/data_folder.hpp"
#include "json/parse_keeping.hpp"
#include "json/parse_spread.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::model {

namespace codec {
struct QueuesCodec {
    static std::expected<std::vector<Queue>, json::Error> read(const json::Value& v,
                                                               const json::ReadOptions&) {
        return read_queue_list(v);
    }
    static void write(const std::vector<Queue>& queues, json::Writer& w) { write_queue_list(queues, w); }
};

// The settings-only view of the list file.
struct OnlySettings {
    Settings settings = default_settings();
};
}  // namespace codec

}  // namespace kzo::model

namespace kzo::json {

template <>
struct Record<model::ListFile> {
    static constexpr std::string_view name = "ListFile";
    using L = model::ListFile;
    static constexpr auto fields = std::to_array<Field<L>>({
        field<&L::version>("version"),
        field<&L::next_id>("next_id").required(),
        field<&L::items>("items").required(),
        field<&L::columns>("columns"),
        field<&L::settings, model::SettingsCodec>("settings"),
        field<&L::queues, model::codec::QueuesCodec>("queues"),
    });
};

template <>
struct Record<model::codec::OnlySettings> {
    static constexpr std::string_view name = "Only";
    static constexpr auto fields = std::to_array<Field<model::codec::OnlySettings>>({
        field<&model::codec::OnlySettings::settings, model::SettingsCodec>("settings"),
    });
    static constexpr bool allow_array = false;
};

}  // namespace kzo::json

namespace kzo::model {

namespace fs = std::filesystem;

namespace {

std::size_t thread_count(const ListTextOptions& options) {
    if (options.threads > 0) return options.threads;
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}

// The downloads in runs written at once, each by a fork of the writer that holds the open array, joined in
// order. Each thread takes the caller's secrets mode, which is the thread's own.
void write_items(const std::vector<const Item*>& items, json::Writer& w, const ListTextOptions& options) {
    const std::size_t threads =
        std::min(thread_count(options), items.size() / std::max<std::size_t>(options.from_items, 1));
    if (threads < 2) {
        for (const Item* item : items) json::write(*item, w);
        return;
    }
    const bool stored = stored_secrets_mode();
    std::vector<json::Writer> parts;
    for (std::size_t k = 0; k < threads; ++k) parts.push_back(w.fork(k > 0));
    auto write_run = [&](std::size_t k) {
        std::optional<StoredSecretsScope> scope;
        if (stored) scope.emplace();
        const std::size_t from = items.size() * k / threads;
        const std::size_t to = items.size() * (k + 1) / threads;
        for (std::size_t i = from; i < to; ++i) json::write(*items[i], parts[k]);
    };
    std::vector<std::thread> workers;
    std::size_t k = 1;
    for (; k < threads; ++k) {
        try {
            workers.emplace_back(write_run, k);
        } catch (const std::system_error&) {
            break;
        }
    }
    for (std::size_t rest = k; rest < threads; ++rest) write_run(rest);
    write_run(0);
    for (std::thread& t : workers) t.join();
    std::size_t total = 0;
    for (const json::Writer& part : parts) total += part.text().size();
    w.reserve(total + (64 << 10));
    for (json::Writer& part : parts) w.join(std::move(part));
}

}  // namespace

std::expected<std::string, json::Error> write_list_file(const ListView& view,
                                                        const ListTextOptions& options) {
    json::Writer w(json::WriteOptions{.pretty = true});
    w.begin_object();
    w.key("version");
    w.unsigned_value(view.version);
    w.key("next_id");
    w.unsigned_value(view.next_id);
    w.key("items");
    w.begin_array();
    write_items(view.items, w, options);
    w.end_array();
    w.key("columns");
    if (view.columns)
        json::write(*view.columns, w);
    else
        json::write(default_layout(), w);
    w.key("settings");
    if (view.settings)
        write_settings(*view.settings, w);
    else
        write_settings(default_settings(), w);
    w.key("queues");
    write_queue_list(view.queues ? *view.queues : std::vector<Queue>{}, w);
    w.end_object();
    if (w.failed()) return std::unexpected(*w.failure());
    return w.take_text();
}

namespace {
json::ParseOptions list_parse_options() {
    json::ParseOptions o;
    o.skip_bom = true;
    // The settings' budget is the whole file's: its own object is one of the levels.
    o.max_depth = kSettingsMaxDepth;
    return o;
}

// The list is JSON text: an array longer than its record is the text's "trailing characters" at the first
// extra element, as the settings reader of text says it, not the value form's "invalid length". A refused
// value names its key.
constexpr json::ReadOptions kListReadOptions{json::ExtraElements::TrailingCharacters, true};

// The exact read: the whole tree, then the record; its errors are the ones a list file fails with.
std::expected<ListFile, json::Error> read_list_exact(std::string_view text) {
    auto v = json::parse(text, list_parse_options());
    if (!v) return std::unexpected(std::move(v.error()));
    json::SkippedMembers skipped;
    auto file = json::read<ListFile>(*v, kListReadOptions);
    if (file) {
        file->unknown_members = skipped.names();
        if (skipped.more()) file->unknown_members.emplace_back("...");
    }
    return file;
}

// `work(k)` for k below `threads`, on threads of their own where they can be had.
void on_threads(std::size_t threads, const std::function<void(std::size_t)>& work) {
    std::vector<std::thread> workers;
    for (std::size_t k = 1; k < threads; ++k) {
        try {
            workers.emplace_back(work, k);
        } catch (const std::system_error&) {
            work(k);
        }
    }
    work(0);
    for (std::thread& t : workers) t.join();
}

// The list's storage written once per page on several threads before the downloads move in: a fresh
// allocation is faulted in page by page, and on one thread that took a third of a long list's read.
void touch_storage(std::vector<Item>& items, std::size_t threads) {
    constexpr std::size_t kPage = 4096;
    auto* begin = reinterpret_cast<unsigned char*>(items.data() + items.size());
    const std::size_t bytes = (items.capacity() - items.size()) * sizeof(Item);
    if (threads < 2 || bytes < (std::size_t{16} << 20)) return;
    on_threads(threads, [begin, bytes, threads](std::size_t k) {
        for (std::size_t at = bytes * k / threads / kPage * kPage; at < bytes * (k + 1) / threads;
             at += kPage)
            begin[at] = 0;
    });
}

// The quick read: each download is made as its element is read, on several threads, and the tree is never
// whole. It gives up (none) wherever the exact read could say more: any failure, and any member skipped as
// unknown (whose names the exact read lists in the order met).
std::optional<ListFile> read_list_spread(std::string_view text, const ListTextOptions& options) {
    const std::size_t threads = thread_count(options);
    const bool stored = stored_secrets_mode();
    // Deques: a run grows without moving the downloads it holds, which move once, into the list.
    std::vector<std::deque<Item>> runs(threads);
    json::ElementSink sink = [&](std::size_t run, json::Value&& element) {
        std::optional<StoredSecretsScope> scope;
        if (stored) scope.emplace();
        json::SkippedMembers skipped;
        auto item = json::read<Item>(element);
        if (!item || !skipped.names().empty()) return false;
        runs[run].push_back(std::move(*item));
        return true;
    };
    json::SkippedMembers skipped;
    json::StretchDrop drop = [&](std::size_t run) { runs[run].clear(); };
    auto rest = json::parse_spread(text, list_parse_options(), "items", sink, drop,
                                   json::SpreadOptions{.threads = threads, .from_bytes = options.from_bytes});
    if (!rest) return std::nullopt;
    auto file = json::read<ListFile>(*rest);
    if (!file || !skipped.names().empty()) return std::nullopt;
    std::size_t total = 0;
    for (const auto& run : runs) total += run.size();
    file->items.reserve(total);
    touch_storage(file->items, threads);
    for (auto& run : runs) std::move(run.begin(), run.end(), std::back_inserter(file->items));
    // The emptied downloads are freed where they were made.
    on_threads(runs.size(), [&runs](std::size_t k) { runs[k].clear(); });
    return std::move(*file);
}

}  // namespace

std::expected<ListFile, json::Error> read_list_file(std::string_view text, const ListTextOptions& options) {
    if (auto quick = read_list_spread(text, options)) return std::move(*quick);
    return read_list_exact(text);
}

platform::IoResult<std::string> read_list_bytes(const fs::path& path) {
    return platform::read_regular_file(path, kMostListFileBytes);
}

std::expected<Item, json::Error> read_item(const json::Value& v) {
    return json::read<Item>(v);
}

std::expected<Settings, json::Error> read_list_settings_text(std::string_view text) {
    // The downloads are checked but never built: a long list costs no memory here.
    static constexpr std::string_view kKeep[] = {"settings"};
    auto v = json::parse_keeping(text, list_parse_options(), kKeep);
    if (!v) return std::unexpected(std::move(v.error()));
    auto only = json::read<codec::OnlySettings>(*v, kListReadOptions);
    if (!only) return std::unexpected(std::move(only.error()));
    return std::move(only->settings);
}

// --- Paths ----------------------------------------------------------------------------------------

std::optional<fs::path> list_file_path() {
    auto folder = ipc::data_folder();
    if (!folder) return std::nullopt;
    return *folder / kListFileName;
}

fs::path backup_path(const fs::path& list, int n) {
    fs::path p = list;
    p += n == 0 ? std::string(".bak") : "." + std::to_string(n) + ".bak";
    return p;
}

namespace {
// <list>.<what>-<seconds>[-<attempt>][.bak]
fs::path kept_copy_path(const fs::path& list, std::string_view what, std::int64_t seconds, int attempt,
                        bool bak = true) {
    fs::path p = list;
    p += "." + std::string(what) + "-" + std::to_string(std::max<std::int64_t>(seconds, 0));
    if (attempt > 1) p += "-" + std::to_string(attempt);
    if (bak) p += ".bak";
    return p;
}
}  // namespace

fs::path corrupt_copy_path(const fs::path& list, std::int64_t seconds, int attempt) {
    return kept_copy_path(list, "corrupt", seconds, attempt);
}

fs::path corrupt_list_path(const fs::path& list, std::int64_t seconds, int attempt) {
    return kept_copy_path(list, "corrupt", seconds, attempt, false);
}

fs::path held_list_path(const fs::path& list) {
    fs::path p = list;
    p += ".held";
    return p;
}

fs::path original_copy_path(const fs::path& list, std::int64_t seconds, int attempt) {
    return kept_copy_path(list, "original", seconds, attempt);
}

// --- Unreadable lists -----------------------------------------------------------------------------

namespace {
// Process-wide: guards the lists below, which are the process's (a list file is one on disk).
std::mutex g_unreadable_mutex;
std::set<fs::path>& unreadable_set() {
    // Process-wide: a list file is one on disk, whoever reads it.
    static std::set<fs::path> set;
    return set;
}
}  // namespace

void mark_list_unreadable(const fs::path& path) {
    std::lock_guard lock(g_unreadable_mutex);
    unreadable_set().insert(path);
}

bool is_list_unreadable(const fs::path& path) {
    std::lock_guard lock(g_unreadable_mutex);
    return unreadable_set().contains(path);
}

namespace {
// What this process last wrote to each list file: its size and hash. A file that still holds those bytes
// reads as a list without being read again (every text the writer makes reads back).
struct WrittenBytes {
    std::size_t size = 0;
    std::size_t hash = 0;
    bool operator==(const WrittenBytes&) const = default;
};
WrittenBytes written_bytes_of(std::string_view bytes) {
    return {bytes.size(), std::hash<std::string_view>{}(bytes)};
}
std::map<fs::path, WrittenBytes>& last_written() {
    // Process-wide: a list file is one on disk, whichever saver writes it.
    static std::map<fs::path, WrittenBytes> map;
    return map;
}

struct OriginalToKeep {
    fs::path source;
    std::string why;
};
std::map<fs::path, OriginalToKeep>& originals_to_keep() {
    // Process-wide: a list file is one on disk, whichever saver writes it.
    static std::map<fs::path, OriginalToKeep> map;
    return map;
}
}  // namespace

void clear_unreadable_lists_for_tests() {
    std::lock_guard lock(g_unreadable_mutex);
    unreadable_set().clear();
    originals_to_keep().clear();
    last_written().clear();
}

void keep_original_before_save(const fs::path& list, const fs::path& source, std::string why) {
    std::lock_guard lock(g_unreadable_mutex);
    originals_to_keep()[list] = OriginalToKeep{source, std::move(why)};
}

// --- Backups and the list write -------------------------------------------------------------------

namespace {

bool reads_as_list(const fs::path& list, std::string_view bytes) {
    {
        std::lock_guard lock(g_unreadable_mutex);
        if (auto it = last_written().find(list);
            it != last_written().end() && it->second == written_bytes_of(bytes))
            return true;
    }
    // Stored forms are taken as they stand: checking a file must not touch the credential store.
    StoredSecretsScope scope;
    return read_list_file(bytes).has_value();
}

// The current list becomes downloads.json.bak: a second name for its file, which the save then replaces by
// a new one, so its bytes are not written again; a copy where the folder's file system has no such names.
void keep_first_backup(const fs::path& list, std::string_view current) {
    const fs::path backup = backup_path(list, 0);
    fs::path link = backup;
    link += ".link";
    std::error_code ec;
    fs::remove(link, ec);
    // A list behind a symbolic link, or a backup that is one, is copied: a second name would name the link.
    const bool plain = fs::symlink_status(list, ec).type() == fs::file_type::regular &&
                       fs::symlink_status(backup, ec).type() != fs::file_type::symlink;
    if (plain) fs::create_hard_link(list, link, ec);
    if (plain && !ec) {
        fs::rename(link, backup, ec);
        if (!ec) return;
        fs::remove(link, ec);
    }
    if (auto saved = safesave::save_file(backup, current); !saved)
        log::warn(kListLogTarget, "list: the backup was not kept: " + saved.error().text);
}

bool older_backup_due(const fs::path& older, std::string_view current, const platform::Clock& clock) {
    std::error_code ec;
    auto mtime = fs::last_write_time(older, ec);
    if (ec) return true;
    auto written = std::chrono::file_clock::to_sys(mtime);
    auto now = clock.system_now();
    if (written > now) return true;
    if (now - written < kOlderBackupAge) return false;
    auto old = read_list_bytes(older);
    return !old || *old != current;
}

// The copy of a list that the rewrite would shorten, made once before its first write.
platform::IoResult<void> keep_original(const fs::path& list, const platform::Clock& clock) {
    std::optional<OriginalToKeep> wanted;
    {
        std::lock_guard lock(g_unreadable_mutex);
        if (auto it = originals_to_keep().find(list); it != originals_to_keep().end()) wanted = it->second;
    }
    if (!wanted) return {};
    auto bytes = read_list_bytes(wanted->source);
    if (!bytes && bytes.error().kind != platform::IoErrorKind::NotFound)
        return std::unexpected(
            bytes.error().with_text("the list read at start can't be kept before it is "
                                    "rewritten (" +
                                    bytes.error().text + ")"));
    if (bytes) {
        auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
        fs::path copy;
        for (int attempt = 1; copy.empty() || platform::path_present(copy); ++attempt)
            copy = original_copy_path(list, seconds, attempt);
        if (auto saved = safesave::save_file(copy, *bytes); !saved)
            return std::unexpected(saved.error().with_text("the list read at start can't be kept as " +
                                                           copy.string() + " (" + saved.error().text + ")"));
        log::info(kListLogTarget, "list: " + wanted->source.string() + " " + wanted->why +
                                      "; it is kept as " + copy.string() +
                                      " before this version rewrites it");
    }
    std::lock_guard lock(g_unreadable_mutex);
    originals_to_keep().erase(list);
    return {};
}

// A backup that could not be read at start is left as it is, like the list.
bool backup_writable(const fs::path& list, int n) {
    return !is_list_unreadable(backup_path(list, n));
}

}  // namespace

platform::IoResult<void> rotate_list_backups(const fs::path& list, std::string_view bytes,
                                             const platform::Clock& clock) {
    if (list.has_parent_path()) {
        if (auto made = platform::create_private_folder(list.parent_path()); !made) return made;
    }
    if (auto kept = keep_original(list, clock); !kept) return kept;
    if (auto current = read_list_bytes(list); current && reads_as_list(list, *current)) {
        // Backup failures never stop the save itself.
        if (backup_writable(list, 0)) keep_first_backup(list, *current);
        fs::path older = backup_path(list, 1);
        if (backup_writable(list, 1) && backup_writable(list, 2) &&
            older_backup_due(older, *current, clock)) {
            std::error_code ec;
            if (fs::exists(older, ec)) fs::rename(older, backup_path(list, 2), ec);
            if (auto saved = safesave::save_file(older, *current); saved) {
                // The age rule runs on the clock we were given, so stamp the copy with it.
                fs::last_write_time(older, std::chrono::file_clock::from_sys(clock.system_now()), ec);
            } else {
                log::warn(kListLogTarget, "list: the older backup was not kept: " + saved.error().text);
            }
        }
    }
    auto saved = safesave::save_file(list, bytes);
    std::lock_guard lock(g_unreadable_mutex);
    if (saved)
        last_written()[list] = written_bytes_of(bytes);
    else
        last_written().erase(list);
    return saved;
}

namespace {

bool same_reference(const KeychainReference& a, const KeychainReference& b) {
    return a.service == b.service && a.entry == b.entry;
}

bool contains(const std::vector<KeychainReference>& set, const KeychainReference& r) {
    return std::any_of(set.begin(), set.end(),
                       [&](const KeychainReference& x) { return same_reference(x, r); });
}

bool same_entries(const std::vector<KeychainReference>& a, const std::vector<KeychainReference>& b) {
    return a.size() == b.size() &&
           std::all_of(a.begin(), a.end(), [&](const auto& r) { return contains(b, r); });
}

void remove_entry(KeychainHandle& handle, const KeychainReference& ref) {
    auto removed = handle.store().remove(ref.service, ref.entry);
    handle.note_store_call(removed ? std::nullopt : std::optional(removed.error().kind));
    const std::string label(entry_label(ref.entry));
    if (!removed) {
        log::warn(kSecretsLogTarget, "sign-ins: " + label + " couldn't be removed from the keychain (" +
                                         removed.error().text + ")");
        return;
    }
    log::info(kSecretsLogTarget, "sign-ins: " + label + " removed from the keychain");
    handle.forget(ref.service, ref.entry);
}

// Entries of this data folder that no file refers to (left by a run that ended before its next save, or
// by a list file replaced by hand) go too. The ones this run knows are left to the removal above: a file
// that needs one may not have been handed to the saver yet. False when the store is known to be away, so
// that the sweep is tried again once it answers.
bool sweep_unreferenced_entries(KeychainHandle& handle, const std::vector<KeychainReference>& in_use,
                                const std::vector<KeychainReference>& waiting) {
    const KeychainState state = handle.state();
    if (state == KeychainState::Locked || state == KeychainState::Unavailable) return false;
    auto listed = handle.store().entries(handle.service());
    handle.note_store_call(listed ? std::nullopt : std::optional(listed.error().kind));
    if (!listed) {
        // A store found missing by this very call has said so in the log already.
        if (state == KeychainState::Available || listed.error().kind == platform::KeychainErrorKind::Other)
            log::warn(kSecretsLogTarget,
                      "sign-ins: the keychain's entries can't be listed (" + listed.error().text + ")");
        return true;
    }
    for (std::string& entry : *listed) {
        KeychainReference ref{handle.service(), std::move(entry)};
        if (!handle.owns(ref) || contains(in_use, ref) || contains(waiting, ref) ||
            handle.known_this_run(ref.service, ref.entry))
            continue;
        remove_entry(handle, ref);
    }
    return true;
}

}  // namespace

WriteFunction list_write_function(const platform::Clock& clock, std::shared_ptr<KeychainHandle> handle) {
    // Only the saver thread runs this, so the entries of the last written file need no lock.
    auto previous = std::make_shared<std::optional<std::vector<KeychainReference>>>();
    // The entries in use at the last sweep: the store is listed again only when they change.
    auto swept = std::make_shared<std::optional<std::vector<KeychainReference>>>();
    return [&clock, handle, previous, swept](const SaveJob& job,
                                             const FileSaver& saver) -> platform::IoResult<void> {
        auto written = rotate_list_backups(job.path, job.bytes, clock);
        if (!written) return written;
        if (handle && previous->has_value()) {
            // An entry leaves the store only once a file without it is on disk, and never while a newer
            // file that is still waiting refers to it.
            std::vector<KeychainReference> waiting = saver.pending_entries();
            for (const KeychainReference& ref : **previous) {
                if (contains(job.entries_in_use, ref) || contains(waiting, ref) || !handle->owns(ref))
                    continue;
                remove_entry(*handle, ref);
            }
        }
        if (handle && !(swept->has_value() && same_entries(**swept, job.entries_in_use)) &&
            sweep_unreferenced_entries(*handle, job.entries_in_use, saver.pending_entries()))
            *swept = job.entries_in_use;
        *previous = job.entries_in_use;
        return written;
    };
}

std::shared_ptr<FileSaver> spawn_list_saver(const platform::Clock& clock,
                                            std::shared_ptr<KeychainHandle> handle) {
    return FileSaver::spawn("list saver", list_write_function(clock, std::move(handle)));
}

// --- The save -------------------------------------------------------------------------------------

std::vector<KeychainReference> references_in(const Settings& stored) {
    std::vector<KeychainReference> out;
    auto add = [&](const std::string& text) {
        if (auto ref = parse_keychain_reference(text); ref && !contains(out, *ref)) out.push_back(*ref);
    };
    add(stored.proxy_pass);
    add(stored.archive_passwords);
    for (const DebridAccount& a : stored.debrid_accounts) add(a.secret);
    for (const SiteRule& r : stored.site_rules) add(r.proxy_pass);
    for (const SiteLogin& l : stored.site_logins) add(l.password);
    return out;
}

platform::IoResult<std::optional<ListSaveTarget>> save_download_list(FileSaver& saver,
                                                                     const ListSaveInput& input,
                                                                     KeychainHandle* handle,
                                                                     std::optional<fs::path> list_path) {
    if (!list_path) list_path = list_file_path();
    if (!list_path) return std::optional<ListSaveTarget>();
    // The file on disk may hold more than this run read from a backup: it stays until a start reads it.
    if (is_list_unreadable(*list_path))
        return std::unexpected(platform::IoError::because(platform::IoErrorKind::Other, kUnreadableListText));
    ListSaveTarget target{*list_path};

    const Settings& settings = input.settings ? *input.settings : default_settings();
    Settings stored = settings;
    if (handle)
        move_secrets_to_keychain(stored, *handle,
                                 input.secrets_in_list ? SecretHome::ListFile : SecretHome::Keychain);
    std::vector<KeychainReference> entries = references_in(stored);
    // The packages' archive passwords: kept while a download of the package is listed.
    if (handle && input.items)
        for (const Item& item : *input.items)
            if (item.package)
                if (auto ref =
                        parse_keychain_reference(handle->reference(package_secret_label(item.package->id)));
                    ref && !contains(entries, *ref))
                    entries.push_back(std::move(*ref));

    static const std::vector<Item> kNoItems;
    static const std::vector<Queue> kNoQueues;
    const std::vector<Item>& items = input.items ? *input.items : kNoItems;
    const std::vector<Queue>& queues_in = input.queues ? *input.queues : kNoQueues;

    ListView view;
    view.next_id = input.next_id;
    view.columns = input.layout;
    view.settings = &stored;
    view.items.reserve(items.size());
    // A left-out item's id stays in its queue as the list holds it; next_id keeps it from being given again.
    for (const Item& item : items)
        if (settings.keep_private_list || !input.private_ids || !input.private_ids->contains(item.id))
            view.items.push_back(&item);
    view.queues = &queues_in;

    std::expected<std::string, json::Error> text;
    {
        StoredSecretsScope scope;
        text = write_list_file(view);
    }
    if (!text)
        return std::unexpected(
            platform::IoError::make(platform::IoErrorKind::InvalidData, text.error().text()));
    // The next start would refuse a longer file.
    if (text->size() > kMostListFileBytes)
        return std::unexpected(platform::IoError::make(platform::IoErrorKind::InvalidData,
                                                       "the download list is larger than the " +
                                                           platform::limit_text(kMostListFileBytes) +
                                                           " a list file may have"));
    saver.submit(target.path, std::move(*text), std::move(entries));
    return std::optional<ListSaveTarget>(std::move(target));
}

}  // namespace kzo::model
