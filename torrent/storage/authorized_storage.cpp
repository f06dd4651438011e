/*
 * Serves a torrent's block reads and writes from file handles handed over from outside, matched to
 * the layout by index and expected path. open_files turns the layout into entries: nothing for
 * padding, a GrantedFile for a handed-over file, a PartsFile for a skipped one. Block I/O and
 * length changes on granted files go through with_handle, which gets back a handle that the
 * limiter or close_all_files has closed. A GrantedFile's handle is used under its shared lock and
 * replaced or closed under the exclusive one. open_files has to succeed first, since without
 * entries a read or write is refused as invalid input.
 */
#include "torrent/storage/authorized_storage.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/overloaded.hpp"
#include "torrent/names.hpp"

namespace kzo::torrent {

namespace fs = std::filesystem;
using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

namespace {

std::unexpected<IoError> refused(IoErrorKind kind, std::string_view text = {}) {
    return std::unexpected(IoError::make(kind, std::string(text)));
}

// Means that a file has no handle and can't get one in the present state, as opposed to being
// refused.
std::unexpected<IoError> not_connected() {
    return std::unexpected(IoError::from_errno(ENOTCONN));
}

// Sparse before the end is set, so that a large preallocation writes no zeros (ftruncate is sparse here).
IoResult<void> set_length(const FileHandle& file, std::uint64_t length) {
    int r;
    do {
        // A signal can interrupt the call before it has done its work, so EINTR repeats it; other
        // errors go to the caller.
        r = ::ftruncate(file.fd(), static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
    if (r != 0) return platform::last_os_error();
    return {};
}

// A relative torrent path, "/" or "\" separated, under the destination; none when a name breaks the rules.
std::optional<fs::path> expected_path(const fs::path& destination, std::string_view relative) {
    // The rules are checked on the whole string here; the loop below only splits and joins.
    if (!check_torrent_path(relative)) return std::nullopt;
    fs::path path = destination;
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = relative.find_first_of("/\\", start);
        // After the last separator end is npos, and substr cuts the huge count at the end of the
        // string. For "a/b" the rounds give start 0, end 1, "a", then start 2, end npos, "b".
        // Empty parts are skipped.
        const std::string_view part = relative.substr(start, end - start);
        if (!part.empty()) path /= fs::path(std::string(part));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return path;
}

}  // namespace

// One handed-over file, whose handle may be missing for a time. The limiter gets a weak pointer to
// it, so an object has to be owned by a shared_ptr before store is called.
class GrantedFile final : public OpenFileLimiter::Closable, public std::enable_shared_from_this<GrantedFile> {
  public:
    GrantedFile(fs::path file_path, OpenFileLimiter& file_limiter, int file_index, bool can_close)
        : path(std::move(file_path)),
          limiter(file_limiter),
          limiter_id(file_limiter.next_id()),
          use_mark(file_limiter.next_use()),
          index(file_index),
          closable(can_close) {}
    ~GrantedFile() {
        // Only a closable file that still has its handle is registered: close_early and
        // close_all_files remove it from the limiter when they take the handle away.
        if (handle && closable) limiter.remove(limiter_id);
    }

    std::uint64_t last_use() const override { return use_mark.load(); }
    // Tries the lock instead of waiting, so a file in the middle of a read or write answers false
    // and keeps its handle. `unsynced` is left as it is, which lets close_all_files flush those
    // writes later through a new handle.
    bool close_early() override {
        if (!closable) return false;
        std::unique_lock exclusive(lock, std::try_to_lock);
        if (!exclusive.owns_lock() || !handle) return false;
        auto size = handle_size(handle);
        {
            std::lock_guard size_lock(size_mutex);
            size_when_closed = size ? std::optional(*size) : std::nullopt;
        }
        handle.reset();
        limiter.remove(limiter_id);
        return true;
    }
    // Called with no lock of this file held: the limiter may ask other files to close.
    void register_open() {
        if (closable) limiter.add(limiter_id, weak_from_this());
    }
    void store(FileHandle given) {
        {
            std::unique_lock exclusive(lock);
            handle = std::move(given);
            // The new handle hasn't been through seal, so a file finished earlier must be sealed
            // again; resume_files and regive_file do that right after store.
            finished = false;
        }
        register_open();
    }
    // The file's size must be the one it had when the storage closed it.
    IoResult<void> check_size(const FileHandle& given) {
        auto size = handle_size(given);
        if (!size) return std::unexpected(size.error());
        std::lock_guard size_lock(size_mutex);
        // With no size recorded, as before the first close, this test is passed over. A file
        // closed at 4096 bytes and given back with 0 is taken for another file and refused.
        if (size_when_closed && *size_when_closed != *size)
            return refused(IoErrorKind::NotFound, kReplacedWhilePaused);
        return {};
    }
    IoResult<void> seal();
    // A failed seal is only logged, because the file has just been given back and its present
    // handle still works: the read or write that needed it can go on.
    void seal_or_log() {
        if (!finish_asked) return;
        if (auto sealed = seal(); !sealed)
            log::debug(kStorageLogTarget,
                       fmt::format("torrent file kept read/write: {}", sealed.error().text));
    }

    const fs::path path;
    OpenFileLimiter& limiter;
    const std::uint64_t limiter_id;
    // Atomic because with_handle sets it before taking `lock`, and last_use reads it with no lock.
    std::atomic<std::uint64_t> use_mark;
    const int index;
    std::shared_mutex lock;
    FileHandle handle;
    // Separate from `lock`, because check_size looks at the size without holding that one.
    std::mutex size_mutex;
    std::optional<std::uint64_t> size_when_closed;
    // Held over a whole reopening: of several threads that find no handle, one calls `open` and
    // the others wait, then find the handle in place.
    std::mutex regive_lock;
    const bool closable;
    // Set before a write or length change and cleared around a flush. It outlives the handle, so
    // it can be true while the file is closed.
    std::atomic<bool> unsynced{false};
    // Set by finish_file and not cleared again, so that a handle given back later is sealed too.
    std::atomic<bool> finish_asked{false};
    // True while the handle is the read-only one from seal; writes and length changes are then
    // refused.
    std::atomic<bool> finished{false};
};

// Flushes through the old handle, then swaps in one opened read-only from the path. The exclusive
// lock keeps a write from slipping in between the two. When a step fails the old handle stays, so
// the call can be repeated.
IoResult<void> GrantedFile::seal() {
    std::unique_lock exclusive(lock);
    if (finished) return {};
    if (!handle) return {};  // sealed when it is given again
    if (unsynced.exchange(false)) {
        if (auto flushed = flush_handle(handle); !flushed) {
            // The mark is put back so that the next seal or close tries the flush again.
            unsynced = true;
            return flushed;
        }
    }
    auto read_only = open_read_only(path);
    if (!read_only) return std::unexpected(read_only.error());
    // One open file replaces another under the same limiter id, so nothing is registered or
    // removed.
    handle = std::move(*read_only);
    finished = true;
    return {};
}

// Working state of one open_files call. It is kept apart from files_, so that a failure on one
// file leaves the storage's present entries in place.
struct AuthorizedStorage::Built {
    std::shared_ptr<AuthorizedTorrent> torrent;
    fs::path parts_folder;
    std::set<int> skipped;
    std::set<int> unidentified;
    std::map<int, ClosedReceipt> deferred;
    std::map<int, PreparedFile> given;
    std::set<int> parts;
    std::vector<Entry> entries;
};

AuthorizedStorage::AuthorizedStorage(fs::path session_folder, std::string info_hash_hex,
                                     OpenFileLimiter& limiter)
    : session_folder_(std::move(session_folder)),
      info_hash_hex_(std::move(info_hash_hex)),
      limiter_(limiter) {}

AuthorizedStorage::~AuthorizedStorage() = default;

// Looks the torrent up on each call instead of keeping the pointer, so one that is no longer found
// is refused from then on.
IoResult<std::shared_ptr<AuthorizedTorrent>> AuthorizedStorage::lookup() const {
    auto found = find_authorized_torrent(session_folder_, info_hash_hex_);
    if (!found) return refused(IoErrorKind::PermissionDenied, kNoFilesGiven);
    return found;
}

IoResult<void> AuthorizedStorage::open_files(const StorageLayout& layout) {
    auto torrent = lookup();
    if (!torrent) return std::unexpected(torrent.error());
    Built built;
    built.torrent = *torrent;
    std::optional<PreparedFiles> lists;
    {
        std::lock_guard lock(built.torrent->prepared_mutex);
        // Taking the lists leaves nullopt behind, so their handles are used once; a later open or
        // resume that needs lists has to get new ones.
        lists = std::exchange(built.torrent->prepared, std::nullopt);
    }
    if (!lists) {
        if (!built.torrent->prepare || !*built.torrent->prepare) return refused(IoErrorKind::InvalidInput);
        auto prepared = (*built.torrent->prepare)();
        if (!prepared) return std::unexpected(prepared.error());
        lists = std::move(*prepared);
    }
    built.skipped.insert(lists->skipped.begin(), lists->skipped.end());
    built.unidentified.insert(lists->unidentified.begin(), lists->unidentified.end());
    // std::move is only a cast here: the index is still readable when the key is looked up, and
    // the struct is moved by the assignment afterwards. With a duplicate index the later item
    // wins.
    for (auto& receipt : lists->closed) built.deferred[receipt.index] = std::move(receipt);
    for (auto& file : lists->files) built.given[file.index] = std::move(file);
    // A closed receipt carries no handle, so it is of use only when files can be opened singly
    // later.
    if (!built.deferred.empty() && !built.torrent->open) return refused(IoErrorKind::InvalidInput);
    auto parts_folder = parts_folder_path(session_folder_, info_hash_hex_);
    if (!parts_folder) return refused(IoErrorKind::InvalidInput);
    built.parts_folder = *parts_folder;
    for (std::size_t j = 0; j < layout.files.size(); ++j)
        if (auto made = build_entry(built, j, layout.files[j], layout.piece_length); !made) return made;
    // build_entry extracts what it matches. A leftover therefore has an index outside the layout
    // or that of a padding file, and the lists don't fit this torrent.
    if (!built.given.empty() || !built.deferred.empty()) return refused(IoErrorKind::InvalidInput);
    set_parts_file_indices(session_folder_, info_hash_hex_, std::move(built.parts));
    {
        std::unique_lock exclusive(files_lock_);
        // The old entries move into `built` and are released when the function returns, after
        // files_lock_ is free.
        files_.swap(built.entries);
    }
    std::lock_guard state(state_mutex_);
    state_ = State::Open;
    return {};
}

// A file that isn't padding needs a handle, a closed receipt or a place in `skipped`, tried in
// that order. Having both of the first two, or none of the three, is refused.
IoResult<void> AuthorizedStorage::build_entry(Built& built, std::size_t j, const StorageLayoutFile& file,
                                              std::uint64_t piece_length) {
    if (file.padding) {
        // The empty entry keeps files_ in step with the layout, since entries are found by
        // position.
        built.entries.emplace_back(std::monostate{});
        return {};
    }
    const int index = static_cast<int>(j);
    const fs::path parts_path = built.parts_folder / std::to_string(j);
    const auto expected = expected_path(built.torrent->destination, file.path);
    auto given = built.given.extract(index);
    auto deferred = built.deferred.extract(index);
    if (!expected || (given && deferred)) return refused(IoErrorKind::PermissionDenied);
    if (given) {
        PreparedFile handed = std::move(given.mapped());
        // The index alone isn't enough: with destination /d and layout path a/b.bin, the handle
        // must have come for /d/a/b.bin, or the torrent's data would go into another file.
        if (handed.path != *expected) return refused(IoErrorKind::PermissionDenied);
        // Done before the entry exists, so that no read can reach the file ahead of the merge.
        if (auto merged = merge_parts_file(parts_path, handed.handle, file.length, piece_length); !merged)
            return merged;
        // The limiter may close a file only if regive_file can get it back alone, which takes both
        // an `open` callback and an identity.
        const bool closable = built.torrent->open && !built.unidentified.contains(index);
        auto granted = std::make_shared<GrantedFile>(*expected, limiter_, index, closable);
        granted->store(std::move(handed.handle));
        built.entries.emplace_back(std::move(granted));
        return {};
    }
    if (deferred) {
        if (deferred.mapped().path != *expected || built.unidentified.contains(index))
            return refused(IoErrorKind::PermissionDenied);
        return build_deferred(built, j, std::move(deferred.mapped()), parts_path, file, piece_length);
    }
    if (!built.skipped.contains(index)) return refused(IoErrorKind::PermissionDenied);
    built.entries.emplace_back(std::make_shared<PartsFile>(parts_path, limiter_, file.length, piece_length));
    built.parts.insert(index);
    return {};
}

IoResult<void> AuthorizedStorage::build_deferred(Built& built, std::size_t j, ClosedReceipt receipt,
                                                 const fs::path& parts_path, const StorageLayoutFile& file,
                                                 std::uint64_t piece_length) {
    // Closable without a test: build_entry has refused receipts without an identity, and
    // open_files accepts receipts only with `open` present.
    auto granted = std::make_shared<GrantedFile>(receipt.path, limiter_, static_cast<int>(j), true);
    // Parts bytes to merge: the file is needed now; otherwise it opens on first use.
    if (platform::regular_file_size(parts_path)) {
        auto opened = (*built.torrent->open)(static_cast<int>(j));
        if (!opened) return std::unexpected(opened.error());
        if (opened->path != granted->path) return refused(IoErrorKind::PermissionDenied);
        if (auto merged = merge_parts_file(parts_path, opened->handle, file.length, piece_length); !merged)
            return merged;
        granted->store(std::move(opened->handle));
    }
    // The handle may still be missing here; with_handle then finds none and gets it through
    // regive_file.
    built.entries.emplace_back(std::move(granted));
    return {};
}

std::size_t AuthorizedStorage::entry_count() const {
    std::shared_lock shared(files_lock_);
    return files_.size();
}

AuthorizedStorage::Entry AuthorizedStorage::entry(std::size_t j) const {
    std::shared_lock shared(files_lock_);
    // The copy shares ownership, so the caller can go on using the file after the lock is
    // released, even if files_ is swapped meanwhile. An index past the end gives the same empty
    // entry as padding.
    return j < files_.size() ? files_[j] : Entry{};
}

AuthorizedStorage::EntryKind AuthorizedStorage::entry_kind(std::size_t j) const {
    const Entry found = entry(j);
    if (std::holds_alternative<std::shared_ptr<GrantedFile>>(found)) return EntryKind::Granted;
    if (std::holds_alternative<std::shared_ptr<PartsFile>>(found)) return EntryKind::Parts;
    return EntryKind::Absent;
}

// Looks for the handle up to three times, with a stronger remedy after each miss. For a file the
// limiter closed in an open storage, the first look fails and resume_files returns at once, the
// second fails and regive_file stores a new handle, and the third runs `use`. An error from `use`
// is returned without another attempt.
template <class Use>
IoResult<void> AuthorizedStorage::with_handle(GrantedFile& file, Use&& use) {
    file.use_mark = limiter_.next_use();
    for (int attempt = 0; attempt < 3; ++attempt) {
        {
            // The shared lock must end with this scope: resume_files and regive_file take the same
            // lock exclusively in store, and would wait for this thread forever.
            std::shared_lock shared(file.lock);
            if (file.handle) return use(file);
        }
        if (attempt == 0) {
            if (auto resumed = resume_files(); !resumed) return resumed;
        } else if (attempt == 1) {
            if (auto regiven = regive_file(file); !regiven) return regiven;
        }
    }
    // Reached when the handle was taken away again before the third look, for example by the
    // limiter.
    return not_connected();
}

IoResult<void> AuthorizedStorage::read_block(std::size_t j, std::uint64_t offset, std::span<char> buffer) {
    // Needed because entry() answers a bad index with the padding entry, which would read as zeros
    // instead of failing.
    if (j >= entry_count()) return refused(IoErrorKind::InvalidInput);
    return std::visit(
        platform::Overloaded{
            [&](std::monostate) -> IoResult<void> {
                std::fill(buffer.begin(), buffer.end(), '\0');
                return {};
            },
            [&](const std::shared_ptr<GrantedFile>& file) {
                return with_handle(*file, [&](GrantedFile& f) -> IoResult<void> {
                    auto got = read_at(f.handle, offset, buffer);
                    if (!got) return std::unexpected(got.error());
                    // A short read is an error, not a zero fill: 100 bytes got for a buffer of
                    // 16384 means that the file ends too early for this block.
                    if (*got < buffer.size()) return refused(IoErrorKind::UnexpectedEof);
                    return {};
                });
            },
            [&](const std::shared_ptr<PartsFile>& parts) { return parts->read_block(offset, buffer); }},
        entry(j));
}

IoResult<void> AuthorizedStorage::write_block(std::size_t j, std::uint64_t offset,
                                              std::span<const char> bytes) {
    if (j >= entry_count()) return refused(IoErrorKind::InvalidInput);
    return std::visit(
        platform::Overloaded{
            [&](std::monostate) -> IoResult<void> { return {}; },
            [&](const std::shared_ptr<GrantedFile>& file) {
                return with_handle(*file, [&](GrantedFile& f) -> IoResult<void> {
                    // Tested under the shared lock, so seal can't swap in the read-only handle
                    // between this test and the write.
                    if (f.finished) return refused(IoErrorKind::PermissionDenied, kFinishedNotWritten);
                    // Marked before the write, because a write that fails halfway may have changed
                    // the file too.
                    f.unsynced = true;
                    return write_all_at(f.handle, offset, bytes);
                });
            },
            [&](const std::shared_ptr<PartsFile>& parts) { return parts->write_block(offset, bytes); }},
        entry(j));
}

// Puts two buffers one behind the other: offset 100 with 16 and 8 bytes writes at 100 and 116 and
// returns 24. If the second write fails the error is returned, though the first stays written.
IoResult<std::uint64_t> AuthorizedStorage::write_block_pair(std::size_t j, std::uint64_t offset,
                                                            std::span<const char> first,
                                                            std::span<const char> second) {
    if (auto put = write_block(j, offset, first); !put) return std::unexpected(put.error());
    if (auto put = write_block(j, offset + first.size(), second); !put) return std::unexpected(put.error());
    return first.size() + second.size();
}

// Refused whatever the arguments, so the engine can't remove files through this storage; the same
// holds for folders below.
IoResult<void> AuthorizedStorage::delete_file(std::size_t, const fs::path&) {
    return refused(IoErrorKind::PermissionDenied);
}

IoResult<void> AuthorizedStorage::delete_empty_folder(const fs::path&) {
    return refused(IoErrorKind::PermissionDenied);
}

// Compares before it changes anything, so a finished file that already has the right length
// succeeds and only a real change is refused. Padding and parts entries succeed with nothing done.
IoResult<void> AuthorizedStorage::set_file_length(std::size_t j, std::uint64_t length) {
    if (j >= entry_count()) return refused(IoErrorKind::InvalidInput);
    const Entry found = entry(j);
    const auto* granted = std::get_if<std::shared_ptr<GrantedFile>>(&found);
    if (!granted) return {};
    GrantedFile& file = **granted;
    bool same = false;
    auto sized = with_handle(file, [&](GrantedFile& f) -> IoResult<void> {
        auto size = handle_size(f.handle);
        if (!size) return std::unexpected(size.error());
        same = *size == length;
        return {};
    });
    if (!sized || same) return sized;
    return with_handle(file, [&](GrantedFile& f) -> IoResult<void> {
        if (f.finished) return refused(IoErrorKind::PermissionDenied, kFinishedNotWritten);
        f.unsynced = true;
        return set_length(f.handle, length);
    });
}

// Entries stay in files_ without their handles, and the next use brings them back through
// resume_files. state_mutex_ is held to the end, so no resume can run in between.
IoResult<void> AuthorizedStorage::close_all_files() {
    std::lock_guard state(state_mutex_);
    auto torrent = find_authorized_torrent(session_folder_, info_hash_hex_);
    IoResult<void> kept;
    // Keeps the first error and goes on, so that one failure doesn't leave the other files open.
    auto keep = [&](IoResult<void> result) {
        if (kept && !result) kept = std::move(result);
    };
    std::vector<Entry> entries;
    {
        std::shared_lock shared(files_lock_);
        entries = files_;
    }
    for (const Entry& e : entries) {
        if (const auto* parts = std::get_if<std::shared_ptr<PartsFile>>(&e)) keep((*parts)->close());
        const auto* granted = std::get_if<std::shared_ptr<GrantedFile>>(&e);
        if (!granted) continue;
        GrantedFile& file = **granted;
        std::unique_lock exclusive(file.lock);
        // The exclusive lock has waited for running I/O on this file. `taken` closes the
        // descriptor at the end of the round, after the size is noted and the writes are flushed.
        FileHandle taken = std::move(file.handle);
        if (!taken) continue;
        if (file.closable) limiter_.remove(file.limiter_id);
        auto size = handle_size(taken);
        {
            std::lock_guard size_lock(file.size_mutex);
            file.size_when_closed = size ? std::optional(*size) : std::nullopt;
        }
        if (file.unsynced.exchange(false)) keep(flush_handle(taken));
    }
    // Files the limiter closed had no handle in the loop above, so their pending writes are
    // handled here.
    sync_closed_early(torrent.get(), kept);
    // Lists still waiting are dropped only when the storage was closed already; the first close
    // leaves them for a resume. `dropped` is declared before the lock, so its handles close after
    // the mutex is released.
    if (state_ == State::Closed && torrent) {
        std::optional<PreparedFiles> dropped;
        std::lock_guard lock(torrent->prepared_mutex);
        dropped = std::exchange(torrent->prepared, std::nullopt);
    }
    state_ = State::Closed;
    return kept;
}

// Files closed early with writes not yet flushed are got once more, flushed and closed.
void AuthorizedStorage::sync_closed_early(AuthorizedTorrent* torrent, IoResult<void>& kept) {
    if (!torrent || !torrent->open || !*torrent->open) return;
    std::vector<Entry> entries;
    {
        std::shared_lock shared(files_lock_);
        entries = files_;
    }
    for (const Entry& e : entries) {
        const auto* granted = std::get_if<std::shared_ptr<GrantedFile>>(&e);
        if (!granted || !(*granted)->unsynced) continue;
        GrantedFile& file = **granted;
        // Keeps regive_file from opening the same file at the same time.
        std::lock_guard regive(file.regive_lock);
        auto opened = (*torrent->open)(file.index);
        if (!opened) {
            log::debug(kStorageLogTarget,
                       fmt::format("a torrent file closed early wasn't given again to sync: {}",
                                   opened.error().text));
            file.unsynced = false;
            continue;
        }
        if (opened->path != file.path) continue;
        // Relies on a flush covering the file's pending data whichever handle wrote it. After a
        // failure `unsynced` stays set, so the next close tries again.
        if (auto flushed = flush_handle(opened->handle); !flushed) {
            if (kept) kept = std::move(flushed);
        } else {
            file.unsynced = false;
        }
    }
}

// Works in two passes: all given handles are matched and checked first, and stored only when none
// was refused. After a refusal the matched handles are closed and the state stays as it was.
// Threads arriving together wait on state_mutex_, and the later ones find the state open.
IoResult<void> AuthorizedStorage::resume_files() {
    std::lock_guard state(state_mutex_);
    if (state_ == State::Open) return {};
    auto torrent = lookup();
    if (!torrent) return std::unexpected(torrent.error());
    std::vector<Entry> entries;
    {
        std::shared_lock shared(files_lock_);
        entries = files_;
    }
    std::optional<PreparedFiles> lists;
    {
        std::lock_guard lock((*torrent)->prepared_mutex);
        lists = std::exchange((*torrent)->prepared, std::nullopt);
    }
    const bool can_reopen = (*torrent)->open && *(*torrent)->open;
    // A file without an identity can never be reopened alone: only a new preparation gives it back.
    bool needs_prepare = !can_reopen;
    for (const Entry& e : entries)
        if (const auto* g = std::get_if<std::shared_ptr<GrantedFile>>(&e); g && !(*g)->closable)
            needs_prepare = true;
    // Lists already waiting are used first. If there are none, but each granted file can be
    // reopened singly, no preparation runs and the files come back on use.
    if (!lists && needs_prepare) {
        if (!(*torrent)->prepare || !*(*torrent)->prepare) return refused(IoErrorKind::InvalidInput);
        // Runs with state_mutex_ held, so the callback must not lead back into this storage's
        // close or resume.
        auto prepared = (*(*torrent)->prepare)();
        if (!prepared) return std::unexpected(prepared.error());
        lists = std::move(*prepared);
    }
    std::map<int, PreparedFile> given;
    if (lists)
        for (auto& file : lists->files) given[file.index] = std::move(file);
    // Plain pointers are enough, because the copies in `entries` keep the files alive until the
    // function returns.
    std::vector<std::pair<GrantedFile*, FileHandle>> matched;
    for (const Entry& e : entries) {
        const auto* granted = std::get_if<std::shared_ptr<GrantedFile>>(&e);
        if (!granted) continue;
        GrantedFile& file = **granted;
        auto handed = given.extract(file.index);
        if (!handed) {
            if (can_reopen) continue;  // reopened on use
            // Without `open` there is no later chance to get this file, so the whole resume fails.
            return refused(IoErrorKind::NotFound, kReplacedWhilePaused);
        }
        if (handed.mapped().path != file.path) return refused(IoErrorKind::PermissionDenied, kGivenElsewhere);
        if (auto same = file.check_size(handed.mapped().handle); !same) return same;
        matched.emplace_back(&file, std::move(handed.mapped().handle));
    }
    for (auto& [file, handle] : matched) {
        file->store(std::move(handle));
        file->seal_or_log();
    }
    state_ = State::Open;
    return {};
}

// Reopens a single file through `open`, with the same path and size checks as a resume. It works
// only in an open storage, which is why with_handle calls resume_files first.
IoResult<void> AuthorizedStorage::regive_file(GrantedFile& file) {
    {
        std::lock_guard state(state_mutex_);
        if (state_ != State::Open) return not_connected();
    }
    auto torrent = lookup();
    if (!torrent) return std::unexpected(torrent.error());
    if (!(*torrent)->open || !*(*torrent)->open) return not_connected();
    std::lock_guard regive(file.regive_lock);
    {
        std::shared_lock shared(file.lock);
        // Another thread may have reopened the file while this one waited for regive_lock.
        if (file.handle) return {};
    }
    auto opened = (*(*torrent)->open)(file.index);
    if (!opened) return std::unexpected(opened.error());
    if (opened->path != file.path) return refused(IoErrorKind::PermissionDenied, kGivenElsewhere);
    if (auto same = file.check_size(opened->handle); !same) return same;
    file.store(std::move(opened->handle));
    file.seal_or_log();
    return {};
}

IoResult<void> AuthorizedStorage::finish_file(std::size_t j) {
    const Entry found = entry(j);
    const auto* granted = std::get_if<std::shared_ptr<GrantedFile>>(&found);
    if (!granted) return {};
    (*granted)->finish_asked = true;
    // The request is noted before this call, so a file that comes back here is sealed at once. One
    // still without a handle makes seal succeed with nothing done, and regive_file seals it later.
    if (auto resumed = resume_files(); !resumed) return resumed;
    return (*granted)->seal();
}

// May reopen a closed file to ask its size. Padding, a file that can't be got back and a failed
// size query all give no value.
std::optional<std::uint64_t> AuthorizedStorage::stored_length(std::size_t j) {
    const Entry found = entry(j);
    if (const auto* parts = std::get_if<std::shared_ptr<PartsFile>>(&found)) return (*parts)->stored_length();
    const auto* granted = std::get_if<std::shared_ptr<GrantedFile>>(&found);
    if (!granted) return std::nullopt;
    std::optional<std::uint64_t> length;
    auto sized = with_handle(**granted, [&](GrantedFile& f) -> IoResult<void> {
        auto size = handle_size(f.handle);
        if (size) length = *size;
        return {};
    });
    return sized ? length : std::nullopt;
}

}  // namespace kzo::torrent
