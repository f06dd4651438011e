/*
 * Stores each torrent's ownership record as one JSON file named after its token, and turns a
 * Ledger into that text and back. Reading and writing check the token first, because it becomes
 * part of the file name. Neither takes the token's lock, so a caller holds ownership_lock around
 * the whole read, change and write. A successful write also raises a count kept in this process,
 * which record_version joins with the file's own facts so that a reader can tell whether its copy
 * still holds.
 */
#include "app/core/torrents/ownership/ledger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/secrets/random.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

std::unexpected<RecordFailure> invalid_record() {
    return std::unexpected(RecordFailure(RecordFault::Invalid));
}

void write_receipts(json::Writer& w, std::string_view key, const std::vector<Receipt>& receipts) {
    w.key(key);
    w.begin_array();
    for (const Receipt& r : receipts) {
        w.begin_object();
        w.key("path");
        w.string_value(r.path);
        w.key("index");
        w.unsigned_value(r.index);
        w.key("identity");
        w.string_value(r.identity.text());
        w.end_object();
    }
    w.end_array();
}

// One entry with a missing field, a wrong type or an unreadable identity refuses the whole list,
// so a damaged record is not half used. An empty list is valid and differs from nullopt.
std::optional<std::vector<Receipt>> read_receipts(const json::Value* list) {
    std::vector<Receipt> out;
    if (!list || !list->if_array()) return std::nullopt;
    for (const json::Value& entry : *list->if_array()) {
        const json::Value* path = entry.find("path");
        const json::Value* index = entry.find("index");
        const json::Value* identity = entry.find("identity");
        if (!path || !path->if_string() || !index || !index->if_u64() || !identity || !identity->if_string())
            return std::nullopt;
        auto id = platform::FileIdentity::parse(*identity->if_string());
        if (!id) return std::nullopt;
        out.push_back({*path->if_string(), *index->if_u64(), *id});
    }
    return out;
}

// Real files by their place in the list, padding left out.
std::vector<std::pair<std::uint64_t, const torrent::TorrentFileEntry*>> real_files(
    const std::vector<torrent::TorrentFileEntry>& files) {
    // The pointers lead into the caller's list, which must outlive the result. The numbers count
    // padding too: for a file, a padding entry and a file, the result holds 0 and 2, not 0 and 1.
    std::vector<std::pair<std::uint64_t, const torrent::TorrentFileEntry*>> out;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!files[i].padding) out.emplace_back(i, &files[i]);
    return out;
}

}  // namespace

engine::RunError record_failure(const RecordFailure& failure) {
    if (const auto* error = std::get_if<platform::IoError>(&failure)) return engine::io_run_error(*error);
    switch (std::get<RecordFault>(failure)) {
        case RecordFault::Mismatch:
            return engine::RunError::Message{"The torrent ownership record does not match its file list", {}};
        // Leaves the switch for the text at the end, so the function returns a message for
        // whatever fault it is given.
        case RecordFault::Invalid:
            break;
    }
    return engine::RunError::Message{"The torrent ownership record is invalid", {}};
}

RecordResult<void> check_record_key(std::string_view token) {
    // Besides the length, the digit test keeps separators and dots out of the file name built from
    // the token. Capital and small digits both pass, which is why tokens are compared elsewhere
    // without regard to case.
    if (token.size() != 64) return invalid_record();
    // The cast matters where char is signed: isxdigit is undefined for negative values other than
    // EOF.
    for (char c : token)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return invalid_record();
    return {};
}

fs::path ownership_record_path(const fs::path& torrents_folder, std::string_view token) {
    // The token is used as it stands; read_ownership and write_ownership run check_record_key
    // before they come here.
    return torrents_folder / "ownership" / (std::string(token) + ".json");
}

std::shared_ptr<std::mutex> ownership_lock(std::string_view token) {
    // Process-wide: a torrent's ownership file is one on disk, so its lock is one per token.
    static std::mutex table_mutex;
    static std::map<std::string, std::shared_ptr<std::mutex>, std::less<>> table;
    // Guards the lookup only. The mutex returned is not locked yet, and its entry stays in the
    // table, so later callers with the same token get the same one.
    std::lock_guard hold(table_mutex);
    // A new token gets a null pointer here, which the next line fills.
    auto& lock = table[std::string(token)];
    if (!lock) lock = std::make_shared<std::mutex>();
    return lock;
}

namespace {

// Process-wide, as the locks are: how often this process wrote each token's record.
std::uint64_t& written_count(std::string_view token, std::unique_lock<std::mutex>& hold) {
    // The table's lock is handed out through hold, so the caller reads or raises the count while
    // still holding it. The reference must not be used once hold is released.
    static std::mutex table_mutex;
    static std::map<std::string, std::uint64_t, std::less<>> table;
    hold = std::unique_lock(table_mutex);
    auto found = table.find(token);
    if (found == table.end()) found = table.emplace(std::string(token), 0).first;
    return found->second;
}

std::int64_t nanoseconds(const struct timespec& at) {
    // The cast comes before the multiplication so the sum is done in 64 bits: 2 seconds and 5
    // nanoseconds give 2000000005.
    return static_cast<std::int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
}

}  // namespace

RecordVersion record_version(const fs::path& torrents_folder, std::string_view token) {
    RecordVersion version;
    {
        // The inner scope lets go of the count table before the file system is asked, so a slow
        // disk does not hold up other tokens.
        std::unique_lock<std::mutex> hold;
        version.writes = written_count(token, hold);
    }
    struct stat st {};
    // Any failure of stat, not just a missing file, leaves exists false and the file's facts zero;
    // the write count is still filled in.
    if (::stat(ownership_record_path(torrents_folder, token).c_str(), &st) != 0) return version;
    version.exists = true;
    version.device = static_cast<std::uint64_t>(st.st_dev);
    version.inode = static_cast<std::uint64_t>(st.st_ino);
    version.size = static_cast<std::uint64_t>(st.st_size);
    version.modified_ns = nanoseconds(st.st_mtim);
    version.changed_ns = nanoseconds(st.st_ctim);
    return version;
}

std::string ledger_json(const Ledger& ledger) {
    json::Writer w;
    // The key order is fixed, and write_ownership compares this text with the file's bytes. A
    // change of order or layout makes an otherwise unchanged record be written again. The names
    // must match those parse_ledger looks up.
    w.begin_object();
    w.key("version");
    w.unsigned_value(ledger.version);
    w.key("token");
    w.string_value(ledger.token);
    w.key("protected");
    w.begin_array();
    for (std::uint64_t i : ledger.protected_files) w.unsigned_value(i);
    w.end_array();
    write_receipts(w, "consented", ledger.consented);
    write_receipts(w, "files", ledger.files);
    write_receipts(w, "directories", ledger.directories);
    w.end_object();
    return w.text();
}

std::optional<Ledger> parse_ledger(std::string_view bytes) {
    auto value = json::parse(bytes);
    if (!value || !value->is_object()) return std::nullopt;
    Ledger ledger;
    const json::Value* version = value->find("version");
    const json::Value* token = value->find("token");
    const json::Value* protected_list = value->find("protected");
    // The bound makes the cast below lossless: 4294967295 passes and 4294967296 is refused. The
    // number is not compared with the current version here.
    if (!version || !version->if_u64() || *version->if_u64() > 0xffffffffu || !token || !token->if_string() ||
        !protected_list || !protected_list->if_array())
        return std::nullopt;
    ledger.version = static_cast<std::uint32_t>(*version->if_u64());
    ledger.token = *token->if_string();
    for (const json::Value& i : *protected_list->if_array()) {
        if (!i.if_u64()) return std::nullopt;
        ledger.protected_files.push_back(*i.if_u64());
    }
    // All three lists must be present, even if empty; a record lacking one is refused as a whole.
    auto consented = read_receipts(value->find("consented"));
    auto files = read_receipts(value->find("files"));
    auto directories = read_receipts(value->find("directories"));
    if (!consented || !files || !directories) return std::nullopt;
    ledger.consented = std::move(*consented);
    ledger.files = std::move(*files);
    ledger.directories = std::move(*directories);
    return ledger;
}

RecordResult<Ledger> read_ownership(const model::Ownership& ownership, const fs::path& torrents_folder) {
    if (auto key = check_record_key(ownership.token); !key) return std::unexpected(key.error());
    // The limit, 64u << 20, is 67108864 bytes.
    auto bytes =
        platform::read_file_at_most(ownership_record_path(torrents_folder, ownership.token), 64u << 20);
    if (!bytes) {
        // Only a missing file means a fresh record. Any other failure is passed on, or an
        // unreadable record would be taken for none and its receipts lost at the next write.
        if (bytes.error().kind != platform::IoErrorKind::NotFound) return std::unexpected(bytes.error());
        Ledger fresh;
        fresh.token = ownership.token;
        // With no receipts, nothing shows that the program made any of these files, so each claim
        // counts as one that was there before. The fresh record is not written here.
        for (const model::Claim& claim : ownership.files) fresh.protected_files.push_back(claim.index);
        return fresh;
    }
    std::optional<Ledger> ledger = parse_ledger(*bytes);
    if (!ledger || !platform::equal_ignoring_ascii_case(ledger->token, ownership.token))
        return invalid_record();
    return *ledger;
}

RecordResult<void> write_ownership(const Ledger& ledger, const fs::path& torrents_folder) {
    if (auto key = check_record_key(ledger.token); !key) return key;
    const fs::path path = ownership_record_path(torrents_folder, ledger.token);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(platform::IoError::from_errno(ec.value()));
    const std::string bytes = ledger_json(ledger);
    // Equal bytes leave the file and the count alone, so record_version stays the same and readers
    // keep their copy. A failed read is no error here; it just leads to the write.
    if (auto now = platform::read_file(path); now && *now == bytes) return {};
    if (auto saved = safesave::save_file(path, bytes); !saved)
        return std::unexpected(std::move(saved.error()));
    std::unique_lock<std::mutex> hold;
    // Raised only after the save succeeded. A reader then sees a new version even if the new
    // file's size and times happen to equal the old ones.
    ++written_count(ledger.token, hold);
    return {};
}

model::Ownership new_ownership(const std::vector<torrent::TorrentFileEntry>& files) {
    model::Ownership ownership;
    // The token has to satisfy check_record_key, or the record could be neither read nor written.
    ownership.token = platform::random_hex(32);
    for (const auto& [index, file] : real_files(files))
        ownership.files.push_back({index, claim_path(file->path)});
    return ownership;
}

std::expected<void, engine::RunError> check_claims_against_torrent(const model::Ownership& ownership,
                                                                   std::string_view bytes,
                                                                   std::string_view info_hash) {
    const auto mismatch = [] { return std::unexpected(record_failure(RecordFault::Mismatch)); };
    auto files = torrent::read_torrent_files(bytes);
    if (!files) return std::unexpected(torrent::torrent_run_error(files.error()));
    auto hash = torrent::info_hash_hex(bytes);
    // The bytes must be the very torrent the download was added with; an info hash that cannot be
    // worked out counts as a mismatch too.
    if (!hash || !platform::equal_ignoring_ascii_case(*hash, info_hash)) return mismatch();
    const auto real = real_files(*files);
    if (real.size() != ownership.files.size()) return mismatch();
    for (const model::Claim& claim : ownership.files) {
        // The range is tested before the list is indexed. With a file, a padding entry and a file,
        // claims 0 and 2 pass, while 1 is padding and 3 is past the end.
        if (claim.index >= files->size() || (*files)[claim.index].padding) return mismatch();
        // A single claim's path is not compared, since claim_full_path may place that one file at
        // a path of its own.
        if (ownership.files.size() > 1 && claim_path((*files)[claim.index].path) != claim.path)
            return mismatch();
    }
    return {};
}

}  // namespace kzo::app
