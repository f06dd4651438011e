/*
 * Serves the engine's disk calls from a pool of worker threads and one AuthorizedStorage for each
 * torrent. A call finds the torrent's slot, queues a job and returns; a worker runs the job
 * against the storage and posts the answer to the engine's io_context. Reads, writes and hashes of
 * one torrent may overlap, while opening, closing and checking run alone. A check of a torrent
 * that isn't registered is parked and tried again after the registrations change. Moves, renames
 * and deletions are refused. A process-wide table of live storages lets finish_torrent_file reach
 * a storage by session folder and hash.
 */
#include "torrent/storage/authorized_disk_io.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/disk_buffer_holder.hpp>
#include <libtorrent/disk_interface.hpp>
#include <libtorrent/disk_observer.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/hasher.hpp>
#include <libtorrent/peer_request.hpp>
#include <libtorrent/performance_counters.hpp>
#include <libtorrent/settings_pack.hpp>

#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "torrent/renames.hpp"
#include "torrent/storage/authorized_storage.hpp"

namespace kzo::torrent {

namespace fs = std::filesystem;
using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

namespace {

// A text's position is its value in StorageCategory: "closed" is 6. Position 0 is never given out,
// because an error code of value 0 means success. storage_error_code finds a text by equality, so
// the wording must match the place that makes the error.
constexpr std::array<std::string_view, 9> kTexts = {
    "",
    kNoFilesGiven,
    kFinishedNotWritten,
    kGivenElsewhere,
    kReplacedWhilePaused,
    kLockText,
    "closed",
    "a parts file was closed while in use",
    "failed to write whole buffer",
};

// Boost's category base has a protected non-virtual destructor by design; the object is never deleted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class StorageCategory final : public boost::system::error_category {
  public:
    const char* name() const noexcept override { return "kzo storage"; }
    std::string message(int code) const override {
        if (code <= 0 || static_cast<std::size_t>(code) >= kTexts.size()) return "storage error";
        return std::string(kTexts[static_cast<std::size_t>(code)]);
    }
};
#pragma GCC diagnostic pop

// Gives a failure that came without a system error number the nearest errno value; kinds without a
// case of their own become EIO.
int errno_of(IoErrorKind kind) {
    switch (kind) {
        case IoErrorKind::PermissionDenied:
            return EACCES;
        case IoErrorKind::InvalidInput:
            return EINVAL;
        case IoErrorKind::NotFound:
            return ENOENT;
        case IoErrorKind::AlreadyExists:
            return EEXIST;
        case IoErrorKind::StorageFull:
            return ENOSPC;
        default:
            return EIO;
    }
}

}  // namespace

// Codes are told apart by their category object as well as their value, so all codes made here
// share this one. A local static is built once even when two threads ask first.
const boost::system::error_category& storage_category() {
    static const StorageCategory category;
    return category;
}

lt::error_code storage_error_code(const IoError& error) {
    // The order of the tests matters: a known text wins over the kind and the system number, so
    // its own words survive the trip through the engine. Any other text is lost, and only its
    // code's message remains.
    for (std::size_t i = 1; i < kTexts.size(); ++i)
        if (!error.text.empty() && error.text == kTexts[i]) return {static_cast<int>(i), storage_category()};
    // The engine skips a file that ends early while checking only when it sees this very code.
    if (error.kind == IoErrorKind::UnexpectedEof) return boost::asio::error::eof;
    if (error.os_code != 0) return {error.os_code, boost::system::system_category()};
    return {errno_of(error.kind), boost::system::generic_category()};
}

std::string storage_error_words(const IoError& error) {
    return storage_error_code(error).message();
}

namespace {

using LiveKey = std::pair<std::string, std::string>;

// Holds weak pointers, so the table never keeps a removed torrent's storage alive, and a lookup
// may find one that is gone. `mutex` is never held together with a disk's `mutex_`.
struct LiveStorages {
    std::mutex mutex;
    std::map<LiveKey, std::weak_ptr<AuthorizedStorage>> storages;
};

LiveStorages& live() {
    // Process-wide: the torrent library makes storages through a free function, so their table is one.
    static LiveStorages table;
    return table;
}

// The folder is normalized so that two spellings, as `a/./b` and `a/b`, give one key. It is part
// of the key because two sessions may hold the same torrent.
LiveKey live_key(const fs::path& session_folder, std::string_view hex) {
    return {session_folder.lexically_normal().string(), std::string(hex)};
}

std::string hex_of(const lt::sha1_hash& hash) {
    return platform::lower_hex({hash.data(), hash.size()});
}

// The torrent's file list as the storage sees it, with a saved single-file rename applied.
StorageLayout layout_of(const lt::file_storage& files, const std::optional<std::string>& rename) {
    StorageLayout layout;
    layout.piece_length = static_cast<std::uint64_t>(files.piece_length());
    int real_files = 0;
    for (const lt::file_index_t i : files.file_range()) {
        StorageLayoutFile file;
        file.path = files.file_path(i);
        file.length = static_cast<std::uint64_t>(files.file_size(i));
        file.padding = files.pad_file_at(i);
        real_files += file.padding ? 0 : 1;
        layout.files.push_back(std::move(file));
    }
    // One real file beside two padding files still makes a single-file torrent, and the real one
    // takes the saved name; with two real files the rename is ignored.
    if (rename && real_files == 1)
        for (auto& file : layout.files)
            if (!file.padding) file.path = *rename;
    return layout;
}

// One torrent's state. Each job holds a shared pointer to it, so a slot taken out of `slots_`
// lives until its last queued job has run. `files` cuts pieces into file slices while `layout`
// opens the storage, and the slices' file indices are used on both, so the two must list the files
// in the same order.
struct Slot {
    std::shared_ptr<AuthorizedStorage> storage;
    lt::file_storage files;
    StorageLayout layout;
    std::atomic<bool> opened{false};
    // Stops asked of the torrent: a check under way ends at the next file when this moves.
    std::atomic<std::uint64_t> stops{0};
    // Guarded by the disk's mutex: jobs of this torrent under way, and whether one of them runs alone.
    int running = 0;
    bool alone = false;
};

lt::storage_error to_storage_error(const IoError& error, lt::file_index_t file, lt::operation_t op) {
    return lt::storage_error(storage_error_code(error), file, op);
}

}  // namespace

namespace {

// `mutex_` guards the queue, the slots and the write counts, and work() releases it around each
// job. Handlers are posted, never called in place. Being the buffer allocator too, the object
// takes back the read buffers it gave out, so it must outlive them.
class AuthorizedDiskIo final : public lt::disk_interface, public lt::buffer_allocator_interface {
  public:
    AuthorizedDiskIo(lt::io_context& ios, const lt::settings_interface& settings, fs::path session_folder,
                     std::shared_ptr<RenameTable> renames, OpenFileLimiter& limiter, int threads)
        : ios_(ios),
          settings_(settings),
          session_folder_(std::move(session_folder)),
          renames_(renames ? std::move(renames) : std::make_shared<RenameTable>()),
          limiter_(limiter) {
        settings_updated();
        // A count of zero or less still gives one worker, without which no job would be answered.
        // The threads start in the body, when every member they touch is built.
        for (int i = 0; i < std::max(threads, 1); ++i) workers_.emplace_back([this] { work(); });
    }
    ~AuthorizedDiskIo() override { abort(true); }

    lt::storage_holder new_torrent(const lt::storage_params& params, const std::shared_ptr<void>&) override;
    void remove_torrent(lt::storage_index_t index) override;

    void async_read(lt::storage_index_t storage, const lt::peer_request& r,
                    std::function<void(lt::disk_buffer_holder, const lt::storage_error&)> handler,
                    lt::disk_job_flags_t) override;
    bool async_write(lt::storage_index_t storage, const lt::peer_request& r, const char* buf,
                     std::shared_ptr<lt::disk_observer> observer,
                     std::function<void(const lt::storage_error&)> handler, lt::disk_job_flags_t) override;
    void async_hash(lt::storage_index_t storage, lt::piece_index_t piece, lt::span<lt::sha256_hash> v2,
                    lt::disk_job_flags_t flags,
                    std::function<void(lt::piece_index_t, const lt::sha1_hash&, const lt::storage_error&)>
                        handler) override;
    void async_hash2(lt::storage_index_t storage, lt::piece_index_t piece, int offset, lt::disk_job_flags_t,
                     std::function<void(lt::piece_index_t, const lt::sha256_hash&, const lt::storage_error&)>
                         handler) override;
    // Answered without a job, as no file is touched: the handler gets its path back with EACCES
    // and a fatal status. Renames and deletions below get EACCES in the same way.
    void async_move_storage(
        lt::storage_index_t, std::string path, lt::move_flags_t,
        std::function<void(lt::status_t, const std::string&, const lt::storage_error&)> handler) override {
        post([handler = std::move(handler), path = std::move(path)] {
            handler(lt::status_t::fatal_disk_error, path,
                    lt::storage_error(refusal(), lt::operation_t::file_rename));
        });
    }
    void async_release_files(lt::storage_index_t storage, std::function<void()> handler) override {
        close_files(storage, std::move(handler));
    }
    void async_check_files(lt::storage_index_t storage, const lt::add_torrent_params* resume_data,
                           lt::aux::vector<std::string, lt::file_index_t>,
                           std::function<void(lt::status_t, const lt::storage_error&)> handler) override;
    void async_stop_torrent(lt::storage_index_t storage, std::function<void()> handler) override {
        // The close runs alone and so waits for a check under way; moving the count makes that
        // check give up before its next file. async_release_files leaves the count as it is and
        // lets the check finish.
        slot_of(storage)->stops.fetch_add(1);
        close_files(storage, std::move(handler));
    }
    void async_rename_file(lt::storage_index_t, lt::file_index_t index, std::string name,
                           std::function<void(const std::string&, lt::file_index_t, const lt::storage_error&)>
                               handler) override {
        post([handler = std::move(handler), name = std::move(name), index] {
            handler(name, index, lt::storage_error(refusal(), index, lt::operation_t::file_rename));
        });
    }
    void async_delete_files(lt::storage_index_t, lt::remove_flags_t,
                            std::function<void(const lt::storage_error&)> handler) override {
        post([handler = std::move(handler)] {
            handler(lt::storage_error(refusal(), lt::operation_t::file_remove));
        });
    }
    void async_set_file_priority(
        lt::storage_index_t storage, lt::aux::vector<lt::download_priority_t, lt::file_index_t> priorities,
        std::function<void(const lt::storage_error&,
                           lt::aux::vector<lt::download_priority_t, lt::file_index_t>)>
            handler) override;
    void async_clear_piece(lt::storage_index_t, lt::piece_index_t piece,
                           std::function<void(lt::piece_index_t)> handler) override {
        post([handler = std::move(handler), piece] { handler(piece); });
    }
    void update_stats_counters(lt::counters& counters) const override {
        counters.set_value(lt::counters::queued_write_bytes, queued_bytes_.load());
    }
    std::vector<lt::open_file_state> get_status(lt::storage_index_t) const override { return {}; }
    void abort(bool wait) override;
    void submit_jobs() override {}
    void settings_updated() override {
        max_queued_ = std::max(settings_.get_int(lt::settings_pack::max_queued_disk_bytes), 1);
    }
    void free_disk_buffer(char* buffer) override { delete[] buffer; }

  private:
    struct Job {
        std::shared_ptr<Slot> slot;
        std::function<void()> run;
        bool alone =
            false;  // opening, closing and checking files: no other job of the torrent at the same time
    };
    // Writes of one piece: reads and hashes wait for those queued before them.
    struct PieceWrites {
        std::uint64_t queued = 0;
        std::uint64_t done = 0;
    };

    static lt::error_code refusal() { return {EACCES, boost::system::generic_category()}; }
    // Runs the handler on the engine's io_context, not on a worker or inside the engine's own
    // call, so it may call back into this object without meeting a held lock.
    template <class Handler>
    void post(Handler&& handler) {
        boost::asio::post(ios_, std::forward<Handler>(handler));
    }
    // The index must be one that new_torrent gave out and that is still in use: a removed
    // torrent's place holds null until it is used again, and an index past the end throws. The
    // returned pointer keeps the slot alive after the lock is gone.
    std::shared_ptr<Slot> slot_of(lt::storage_index_t index) {
        std::lock_guard lock(mutex_);
        return slots_.at(static_cast<std::size_t>(static_cast<int>(index)));
    }
    void enqueue(std::shared_ptr<Slot> slot, std::function<void()> run, bool alone = false) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({std::move(slot), std::move(run), alone});
        }
        // All are woken, as `cv_` serves two kinds of waiter: a single wake-up could reach a job
        // that sits in wait_for_writes, and a free worker would sleep on beside a waiting job.
        cv_.notify_all();
    }
    std::optional<Job> next_job();
    void work();
    void retry_waiting(std::unique_lock<std::mutex>& lock);
    // Asked when a read or hash is called for, not when it runs, so later writes don't raise the
    // count it waits for. Zero, when no write of the piece is pending, means no wait at all.
    std::uint64_t writes_queued(const Slot& slot, lt::piece_index_t piece) {
        std::lock_guard lock(mutex_);
        auto it = pending_writes_.find({&slot, static_cast<int>(piece)});
        return it == pending_writes_.end() ? 0 : it->second.queued;
    }
    // Runs inside a job and holds its worker while it waits. The writes waited for have left the
    // queue by then, because next_job starts a torrent's jobs in order. With 2 writes queued
    // before a read and 1 of them done, the read waits; the end of the second lets it go on.
    void wait_for_writes(const Slot& slot, lt::piece_index_t piece, std::uint64_t queued_before) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] {
            auto it = pending_writes_.find({&slot, static_cast<int>(piece)});
            return it == pending_writes_.end() || it->second.done >= queued_before;
        });
    }
    lt::storage_error read_range(Slot& slot, lt::piece_index_t piece, int start, std::span<char> buffer,
                                 std::uint64_t writes_before);
    lt::storage_error write_range(Slot& slot, lt::piece_index_t piece, int start,
                                  std::span<const char> bytes);
    void write_done(const Slot& slot, lt::piece_index_t piece, int length);
    void close_files(lt::storage_index_t storage, std::function<void()> handler);
    // None while the app has not registered the torrent yet. A stop asked since `stops` ends it between two
    // files, as unchecked: the engine checks every piece when the torrent runs again.
    std::optional<std::pair<lt::status_t, lt::storage_error>> check_files(
        Slot& slot, const lt::typed_bitfield<lt::piece_index_t>& claimed, std::uint64_t stops);
    enum class Stored { Yes, No, Stopped };
    Stored piece_stored(Slot& slot, lt::piece_index_t piece, std::uint64_t stops);
    // `stops` is the count taken when the check was queued; a difference means a stop has come
    // since. A count, unlike a flag, needs no reset before the next check.
    bool stop_asked(const Slot& slot, std::uint64_t stops) const {
        return aborting_.load() || slot.stops.load() != stops;
    }

    lt::io_context& ios_;
    const lt::settings_interface& settings_;
    const fs::path session_folder_;
    const std::shared_ptr<RenameTable> renames_;  // the session's, read by new_torrent
    OpenFileLimiter& limiter_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> queue_;
    std::vector<Job> waiting_;  // checks of torrents the app has not registered yet
    std::chrono::steady_clock::time_point last_retry_{};
    std::uint64_t retried_generation_ = authorized_generation();
    bool stopping_ = false;
    std::atomic<bool> aborting_{false};  // stopping_, read without the lock by a check under way
    std::vector<std::shared_ptr<Slot>> slots_;
    std::vector<std::size_t> free_slots_;
    // Keyed by the slot's address, which can't be reused while an entry stands, since the write
    // jobs behind the entry hold the slot.
    std::map<std::pair<const Slot*, int>, PieceWrites> pending_writes_;
    std::vector<std::weak_ptr<lt::disk_observer>> observers_;
    std::atomic<std::int64_t> queued_bytes_{0};
    std::atomic<int> max_queued_{1};
    std::vector<std::thread> workers_;
};

lt::storage_holder AuthorizedDiskIo::new_torrent(const lt::storage_params& params,
                                                 const std::shared_ptr<void>&) {
    const std::string hex = storage_key(session_folder_, hex_of(params.info_hash));
    auto slot = std::make_shared<Slot>();
    slot->storage = std::make_shared<AuthorizedStorage>(session_folder_, hex, limiter_);
    slot->files = params.files;
    // Paths as the torrent was added: without the root folder the wrapper takes off, so that they lie
    // below the torrent's own folder.
    const lt::file_storage& named = params.mapped_files ? *params.mapped_files : params.files;
    slot->layout = layout_of(named, renames_for_torrent(*renames_, session_folder_, hex));
    std::size_t index;
    {
        std::lock_guard lock(mutex_);
        if (free_slots_.empty()) {
            index = slots_.size();
            slots_.push_back(slot);
        } else {
            index = free_slots_.back();
            free_slots_.pop_back();
            slots_[index] = slot;
        }
    }
    {
        std::lock_guard lock(live().mutex);
        live().storages[live_key(session_folder_, hex)] = slot->storage;
    }
    return lt::storage_holder(lt::storage_index_t(static_cast<int>(index)), *this);
}

void AuthorizedDiskIo::remove_torrent(lt::storage_index_t index) {
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(mutex_);
        const auto at = static_cast<std::size_t>(static_cast<int>(index));
        // The place is emptied and offered for reuse under one lock, and the torrent's parked
        // checks go with it, or they would be tried again for a torrent that has left. Jobs
        // already queued still run, on the slot they hold.
        slot = std::exchange(slots_.at(at), nullptr);
        free_slots_.push_back(at);
        std::erase_if(waiting_, [&](const Job& job) { return job.slot == slot; });
    }
    if (!slot) return;
    std::lock_guard lock(live().mutex);
    const auto key = live_key(session_folder_, slot->storage->info_hash_hex());
    // Only the torrent's own entry is erased: if it was added again before this removal, the entry
    // already points to the newer storage.
    if (auto it = live().storages.find(key);
        it != live().storages.end() && it->second.lock() == slot->storage)
        live().storages.erase(it);
}

// Each worker's loop, with the lock held except while a job runs or the worker sleeps. Untimed and
// timed waits alike have no condition of their own, so a stray wake-up just goes round the loop
// again. When stopping, a worker leaves only once the queue is empty, so jobs already queued are
// still run.
void AuthorizedDiskIo::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (!waiting_.empty()) retry_waiting(lock);  // not starved by other torrents' jobs
        if (auto job = next_job()) {
            ++job->slot->running;
            job->slot->alone = job->alone;
            // Jobs take this lock themselves, in write_done and wait_for_writes, so holding it
            // while they run would deadlock.
            lock.unlock();
            job->run();
            lock.lock();
            --job->slot->running;
            job->slot->alone = false;
            job.reset();
            cv_.notify_all();
            continue;
        }
        if (stopping_ && queue_.empty()) return;
        if (!queue_.empty()) {
            cv_.wait(lock);  // every queued job waits for one under way
            continue;
        }
        if (waiting_.empty()) {
            cv_.wait(lock);
        } else {
            // A registration happens outside this object and signals nothing here, so the parked
            // checks are looked at again by the clock.
            cv_.wait_for(lock, std::chrono::milliseconds(50));
            retry_waiting(lock);
        }
    }
}

// The first job that may start, keeping each torrent's jobs in their order behind one that must wait.
std::optional<AuthorizedDiskIo::Job> AuthorizedDiskIo::next_job() {
    // Torrents whose first queued job can't start yet. Say A has a read under way and the queue is
    // A close, A read, B write: the close needs A idle, so A is held, its read is passed over and
    // B's write is taken. Letting A's reads overtake could put off the close again and again.
    std::set<const Slot*> held;
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        const Slot* slot = it->slot.get();
        if (held.contains(slot)) continue;
        if (!slot->alone && (!it->alone || slot->running == 0)) {
            Job job = std::move(*it);
            queue_.erase(it);
            return job;
        }
        held.insert(slot);
    }
    return std::nullopt;
}

void AuthorizedDiskIo::retry_waiting(std::unique_lock<std::mutex>&) {
    // Only a registration can let a waiting check go on: without one, a thousand paused torrents would cost
    // a thousand lookups every 50 ms.
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t generation = authorized_generation();
    if (stopping_ || generation == retried_generation_ || now - last_retry_ < std::chrono::milliseconds(50))
        return;
    // All parked checks go back to the queue, and those still not registered are parked again. A
    // call that returns early for the 50 ms leaves the generation unrecorded, so a later one still
    // sees the change.
    retried_generation_ = generation;
    last_retry_ = now;
    for (auto& job : waiting_) queue_.push_back(std::move(job));
    waiting_.clear();
}

// Joins the workers whatever the argument says, so no job runs once it returns. Parked checks are
// dropped, queued jobs are finished, and a check under way sees `aborting_` and ends early. A
// second call, as from the destructor, finds no workers left to join.
void AuthorizedDiskIo::abort(bool) {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        aborting_ = true;
        waiting_.clear();
    }
    cv_.notify_all();
    for (auto& worker : workers_)
        if (worker.joinable()) worker.join();
    workers_.clear();
}

lt::storage_error AuthorizedDiskIo::read_range(Slot& slot, lt::piece_index_t piece, int start,
                                               std::span<char> buffer, std::uint64_t writes_before) {
    wait_for_writes(slot, piece, writes_before);
    std::size_t done = 0;
    // A block may run over several files: 16384 bytes that start 10000 bytes before a file's end
    // come as slices of 10000 and 6384, and `done` goes from 0 to 10000 to 16384. The first
    // failure ends the read and names its file.
    for (const auto& slice : slot.files.map_block(piece, start, static_cast<std::int64_t>(buffer.size()))) {
        const auto size = static_cast<std::size_t>(slice.size);
        auto read =
            slot.storage->read_block(static_cast<std::size_t>(static_cast<int>(slice.file_index)),
                                     static_cast<std::uint64_t>(slice.offset), buffer.subspan(done, size));
        if (!read) return to_storage_error(read.error(), slice.file_index, lt::operation_t::file_read);
        done += size;
    }
    return {};
}

lt::storage_error AuthorizedDiskIo::write_range(Slot& slot, lt::piece_index_t piece, int start,
                                                std::span<const char> bytes) {
    std::size_t done = 0;
    for (const auto& slice : slot.files.map_block(piece, start, static_cast<std::int64_t>(bytes.size()))) {
        const auto size = static_cast<std::size_t>(slice.size);
        auto put =
            slot.storage->write_block(static_cast<std::size_t>(static_cast<int>(slice.file_index)),
                                      static_cast<std::uint64_t>(slice.offset), bytes.subspan(done, size));
        if (!put) return to_storage_error(put.error(), slice.file_index, lt::operation_t::file_write);
        done += size;
    }
    return {};
}

void AuthorizedDiskIo::async_read(
    lt::storage_index_t storage, const lt::peer_request& r,
    std::function<void(lt::disk_buffer_holder, const lt::storage_error&)> handler, lt::disk_job_flags_t) {
    auto slot = slot_of(storage);
    const std::uint64_t before = writes_queued(*slot, r.piece);
    enqueue(slot, [this, slot, r, before, handler = std::move(handler)]() mutable {
        auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(r.length));
        auto error =
            read_range(*slot, r.piece, r.start, {buffer.get(), static_cast<std::size_t>(r.length)}, before);
        // The holder takes over the released buffer and returns it through free_disk_buffer, whose
        // `delete[]` must match the allocation here. The buffer goes along on an error too.
        post([this, handler = std::move(handler), buffer = buffer.release(), length = r.length, error] {
            handler(lt::disk_buffer_holder(*this, buffer, length), error);
        });
    });
}

bool AuthorizedDiskIo::async_write(lt::storage_index_t storage, const lt::peer_request& r, const char* buf,
                                   std::shared_ptr<lt::disk_observer> observer,
                                   std::function<void(const lt::storage_error&)> handler,
                                   lt::disk_job_flags_t) {
    auto slot = slot_of(storage);
    // Copied, as `buf` belongs to the caller and the job may run after this call has returned.
    auto data = std::make_shared<std::vector<char>>(buf, buf + r.length);
    bool exceeded;
    {
        // The write is counted before it is queued, so a read asked for next sees it and
        // write_done always finds its count.
        std::lock_guard lock(mutex_);
        ++pending_writes_[{slot.get(), static_cast<int>(r.piece)}].queued;
        queued_bytes_ += r.length;
        // True tells the engine to hold back until the observer is called. With a limit of 1000
        // bytes and 900 queued, a block of 200 makes 1100 and the observer is kept; it is told
        // once fewer than 500 are left.
        exceeded = queued_bytes_ > max_queued_;
        if (exceeded && observer) observers_.push_back(observer);
    }
    enqueue(slot, [this, slot, r, data, handler = std::move(handler)]() mutable {
        auto error = write_range(*slot, r.piece, r.start, *data);
        // Called for a failed write too, or reads of the piece would wait for good and the queued
        // bytes would never come down.
        write_done(*slot, r.piece, r.length);
        post([handler = std::move(handler), error] { handler(error); });
    });
    return exceeded;
}

// Below half the queue limit again, the peers waiting on the disk are told to go on.
void AuthorizedDiskIo::write_done(const Slot& slot, lt::piece_index_t piece, int length) {
    std::vector<std::weak_ptr<lt::disk_observer>> told;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_writes_.find({&slot, static_cast<int>(piece)});
        if (it != pending_writes_.end() && ++it->second.done == it->second.queued) pending_writes_.erase(it);
        queued_bytes_ -= length;
        // Swapped out under the lock, so two writes that end together can't both tell the same
        // observers.
        if (queued_bytes_ < max_queued_ / 2) told.swap(observers_);
    }
    cv_.notify_all();
    for (auto& weak : told)
        if (auto observer = weak.lock()) post([observer] { observer->on_disk(); });
}

void AuthorizedDiskIo::async_hash(
    lt::storage_index_t storage, lt::piece_index_t piece, lt::span<lt::sha256_hash> v2,
    lt::disk_job_flags_t flags,
    std::function<void(lt::piece_index_t, const lt::sha1_hash&, const lt::storage_error&)> handler) {
    auto slot = slot_of(storage);
    const std::uint64_t before = writes_queued(*slot, piece);
    // `v2` points to the caller's memory and is filled on a worker, so it must stay valid until
    // the handler runs.
    enqueue(slot, [this, slot, piece, v2, flags, before, handler = std::move(handler)]() mutable {
        std::vector<char> buffer(static_cast<std::size_t>(slot->files.piece_size(piece)));
        auto error = read_range(*slot, piece, 0, buffer, before);
        lt::sha1_hash hash;
        if (!error && (v2.empty() || (flags & lt::disk_interface::v1_hash)))
            hash = lt::hasher(buffer.data(), static_cast<int>(buffer.size())).final();
        // piece_size2 leaves out the padding after a file's end, so the version 2 hashes cover its
        // real bytes only. With 40000 such bytes the blocks are 16384, 16384 and 7232 long; a
        // fourth entry would start at 49152, past the end, and is left untouched.
        const auto v2_size = static_cast<std::size_t>(v2.empty() ? 0 : slot->files.piece_size2(piece));
        for (std::size_t i = 0; !error && i < static_cast<std::size_t>(v2.size()); ++i) {
            const std::size_t at = i * lt::default_block_size;
            if (at >= v2_size) break;
            const auto length = static_cast<int>(std::min<std::size_t>(lt::default_block_size, v2_size - at));
            v2[static_cast<std::ptrdiff_t>(i)] = lt::hasher256(buffer.data() + at, length).final();
        }
        post([handler = std::move(handler), piece, hash, error] { handler(piece, hash, error); });
    });
}

void AuthorizedDiskIo::async_hash2(
    lt::storage_index_t storage, lt::piece_index_t piece, int offset, lt::disk_job_flags_t,
    std::function<void(lt::piece_index_t, const lt::sha256_hash&, const lt::storage_error&)> handler) {
    auto slot = slot_of(storage);
    const std::uint64_t before = writes_queued(*slot, piece);
    enqueue(slot, [this, slot, piece, offset, before, handler = std::move(handler)]() mutable {
        // The last block may be short: at offset 32768 of 40000 bytes it has 7232. An offset past
        // the end gives a negative length, which the buffer takes as zero.
        const int length = std::min(lt::default_block_size, slot->files.piece_size2(piece) - offset);
        std::vector<char> buffer(static_cast<std::size_t>(std::max(length, 0)));
        auto error = read_range(*slot, piece, offset, buffer, before);
        lt::sha256_hash hash;
        if (!error) hash = lt::hasher256(buffer.data(), static_cast<int>(buffer.size())).final();
        post([handler = std::move(handler), piece, hash, error] { handler(piece, hash, error); });
    });
}

void AuthorizedDiskIo::close_files(lt::storage_index_t storage, std::function<void()> handler) {
    auto slot = slot_of(storage);
    // Running alone, it waits until reads and writes under way are over, so no file is closed
    // under them. A failed close is only logged: the handler takes no error and is answered either
    // way.
    enqueue(
        slot,
        [this, slot, handler = std::move(handler)]() mutable {
            if (slot->opened) {
                if (auto closed = slot->storage->close_all_files(); !closed)
                    log::debug(kStorageLogTarget, "closing a torrent's files: " + closed.error().text);
            }
            if (handler) post(std::move(handler));
        },
        true);
}

void AuthorizedDiskIo::async_set_file_priority(
    lt::storage_index_t storage, lt::aux::vector<lt::download_priority_t, lt::file_index_t> priorities,
    std::function<void(const lt::storage_error&, lt::aux::vector<lt::download_priority_t, lt::file_index_t>)>
        handler) {
    auto slot = slot_of(storage);
    // The storage isn't handed the priorities, which go back to the handler as they came; the
    // files are closed and opened again. That must run alone, since a read or write between the
    // two steps would find them closed.
    enqueue(
        slot,
        [this, slot, priorities = std::move(priorities), handler = std::move(handler)]() mutable {
            lt::storage_error error;
            // Before the first check the files are opened by the check itself, with the new choice.
            if (slot->opened) {
                (void)slot->storage->close_all_files();
                if (auto opened = slot->storage->open_files(slot->layout); !opened)
                    error =
                        to_storage_error(opened.error(), lt::file_index_t(-1), lt::operation_t::file_open);
            }
            post([handler = std::move(handler), error, priorities = std::move(priorities)]() mutable {
                handler(error, std::move(priorities));
            });
        },
        true);
}

// A piece the saved piece map claims counts only when every file it runs through holds its bytes.
AuthorizedDiskIo::Stored AuthorizedDiskIo::piece_stored(Slot& slot, lt::piece_index_t piece,
                                                        std::uint64_t stops) {
    for (const auto& slice : slot.files.map_block(piece, 0, slot.files.piece_size(piece))) {
        if (stop_asked(slot, stops)) return Stored::Stopped;
        const auto j = static_cast<std::size_t>(static_cast<int>(slice.file_index));
        const auto end = static_cast<std::uint64_t>(slice.offset + slice.size);
        // Lengths are compared and nothing is hashed. An Absent entry doesn't count against the
        // piece; a Granted file must reach the slice's end, so for 50 bytes at offset 100 a stored
        // length of 149 gives No. For a Parts entry the end is reckoned from the place
        // map_parts_block gives, not from the offset in the file.
        switch (slot.storage->entry_kind(j)) {
            case AuthorizedStorage::EntryKind::Absent:
                continue;
            case AuthorizedStorage::EntryKind::Granted: {
                const auto length = slot.storage->stored_length(j);
                if (!length || *length < end) return Stored::No;
                continue;
            }
            case AuthorizedStorage::EntryKind::Parts: {
                const auto place = map_parts_block(slot.layout.files[j].length, slot.layout.piece_length,
                                                   static_cast<std::uint64_t>(slice.offset),
                                                   static_cast<std::uint64_t>(slice.size));
                const auto length = slot.storage->stored_length(j);
                if (place.kind != PartsPlace::Kept || !length || *length < place.offset + slice.size)
                    return Stored::No;
                continue;
            }
        }
    }
    return Stored::Yes;
}

std::optional<std::pair<lt::status_t, lt::storage_error>> AuthorizedDiskIo::check_files(
    Slot& slot, const lt::typed_bitfield<lt::piece_index_t>& claimed, std::uint64_t stops) {
    const auto unchecked = std::pair(lt::status_t::need_full_check, lt::storage_error());
    // Comes before any opening, so the files of a torrent not yet registered aren't touched.
    if (!find_authorized_torrent(session_folder_, slot.storage->info_hash_hex())) return std::nullopt;
    if (auto opened = slot.storage->open_files(slot.layout); !opened)
        return std::pair(lt::status_t::fatal_disk_error,
                         to_storage_error(opened.error(), lt::file_index_t(-1), lt::operation_t::file_open));
    slot.opened = true;
    bool any_claimed = false;
    for (const lt::piece_index_t piece : slot.files.piece_range()) {
        // The map may be shorter than the torrent, or empty when there is no resume data; pieces
        // past its end count as unclaimed.
        if (static_cast<int>(piece) >= claimed.size() || !claimed.get_bit(piece)) continue;
        any_claimed = true;
        // One claimed piece that isn't stored puts the whole map in doubt, so the check ends
        // there; a stop is answered the same way.
        if (piece_stored(slot, piece, stops) != Stored::Yes) return unchecked;
    }
    if (any_claimed) return std::pair(lt::status_t::no_error, lt::storage_error());
    // Nothing claimed: bytes already in a file are found only by hashing.
    for (std::size_t j = 0; j < slot.layout.files.size(); ++j) {
        if (stop_asked(slot, stops)) return unchecked;
        if (slot.storage->entry_kind(j) != AuthorizedStorage::EntryKind::Granted) continue;
        // A length that can't be read counts as zero here, while in piece_stored it counts against
        // the piece.
        if (slot.storage->stored_length(j).value_or(0) > 0) return unchecked;
    }
    return std::pair(lt::status_t::no_error, lt::storage_error());
}

void AuthorizedDiskIo::async_check_files(
    lt::storage_index_t storage, const lt::add_torrent_params* resume_data,
    lt::aux::vector<std::string, lt::file_index_t>,
    std::function<void(lt::status_t, const lt::storage_error&)> handler) {
    auto slot = slot_of(storage);
    lt::typed_bitfield<lt::piece_index_t> claimed;
    if (resume_data) claimed = resume_data->have_pieces;
    // The job must be able to park itself, so it sees itself through a weak pointer; a shared one
    // among its own captures would keep it alive for good. The queued or parked job holds the
    // strong one. `stops` is read now, so a stop that comes while the check still waits ends it
    // too.
    auto run = std::make_shared<std::function<void()>>();
    *run = [this, slot, claimed = std::move(claimed), handler = std::move(handler), weak = std::weak_ptr(run),
            stops = slot->stops.load()] {
        const std::uint64_t generation = authorized_generation();
        auto result = check_files(*slot, claimed, stops);
        if (!result) {
            // The torrent stays checking until the app registers it.
            std::lock_guard lock(mutex_);
            if (auto again = weak.lock(); again && !stopping_) {
                // Say the check began at generation 4 and found nothing, then the torrent was
                // registered as 5 and another worker's retry recorded 5 before this job was
                // parked. Putting 4 back makes the next retry see 5 as new and take the job up;
                // otherwise it would wait for some later registration. Once parked, it no longer
                // holds back the torrent's later jobs.
                waiting_.push_back({slot, [again] { (*again)(); }, true});
                // A registration during this check: the retry it caused may have passed this job by.
                if (authorized_generation() != generation) retried_generation_ = generation;
            }
            return;
        }
        post([handler, result = *result] { handler(result.first, result.second); });
    };
    enqueue(
        slot, [run] { (*run)(); }, true);
}

}  // namespace

lt::disk_io_constructor_type authorized_disk_io_constructor(fs::path session_folder,
                                                            std::shared_ptr<RenameTable> renames,
                                                            OpenFileLimiter& limiter, int threads) {
    // The function is called after this one has returned, so it owns the folder and the renames;
    // the limiter is only referred to and must outlive every disk I/O made with it.
    return [session_folder = std::move(session_folder), renames = std::move(renames), &limiter, threads](
               lt::io_context& ios, const lt::settings_interface& settings,
               lt::counters&) -> std::unique_ptr<lt::disk_interface> {
        return std::make_unique<AuthorizedDiskIo>(ios, settings, session_folder, renames, limiter, threads);
    };
}

// Works on the caller's thread, outside the job queue. The table's lock is dropped before the file
// work, and the shared pointer keeps the storage alive if the torrent is removed meanwhile. An
// unknown torrent or a negative index counts as success with nothing done.
IoResult<void> finish_torrent_file(const fs::path& session_folder, std::string_view info_hash_hex,
                                   int file_index) {
    std::shared_ptr<AuthorizedStorage> storage;
    {
        std::lock_guard lock(live().mutex);
        auto it = live().storages.find(live_key(session_folder, info_hash_hex));
        if (it != live().storages.end()) storage = it->second.lock();
    }
    if (!storage || file_index < 0) return {};
    return storage->finish_file(static_cast<std::size_t>(file_index));
}

}  // namespace kzo::torrent
