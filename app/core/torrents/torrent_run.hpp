#pragma once
// A torrent download's run in the list: its start beside the loop (kept .torrent, ownership and consent,
// the session, then a resume or an add) and what the list shows of it, read from the session's table
// without waiting. Finished, it leaves the session unless sharing goes on.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/commands/stop_commands.hpp"
#include "app/core/jobs/job_state.hpp"
#include "app/core/torrents/kept_file_worker.hpp"
#include "app/core/torrents/ownership/prepare_files.hpp"
#include "app/core/torrents/torrent_start.hpp"
#include "engine/request/running.hpp"
#include "platform/files/io_error.hpp"
#include "torrent/trackers.hpp"

namespace kzo::platform {
class Runtime;
}

namespace kzo::app {

inline constexpr std::string_view kConsentDeclined =
    "The torrent was not started because permission to use existing files was declined.";
inline constexpr std::string_view kDestinationKeepsChanging =
    "The destination keeps changing. Stop changes to its files and try starting the torrent again.";
inline constexpr std::string_view kConsentQuestion =
    "KZO didn't create these files. Starting the torrent can resize them and replace their contents, "
    "including unticked files that share pieces. Use them for this torrent?";
inline constexpr std::string_view kKeptTorrentMissing =
    "The saved .torrent file is missing or unreadable. Add the torrent again to recover its metadata; keep "
    "its "
    "existing files.";

// "<torrents folder>/files/<key>.torrent".
std::filesystem::path kept_torrent_path(const std::filesystem::path& torrents_folder, std::string_view key);

// The session's piece order for a torrent's record: 2 (normal) unless it downloads in order, then 1 with the
// first and last pieces first, else 0.
inline std::uint8_t piece_order_mode(const model::TorrentSpec& spec) {
    if (!spec.in_order) return 2;
    return spec.ends_first ? 1 : 0;
}

// Writes of kept .torrent files not done yet, by torrent key; a start waits. They are made on the kept
// files' own thread.
struct KeptWrites {
    std::mutex mutex;
    std::map<std::string, std::shared_future<std::optional<platform::IoError>>> pending;  // the failure
    KeptFileWorker files;
};

// Why the program last refused the torrent engine a file of the torrent (a preparation or a reopen), kept as
// the failure it is: the engine takes a refusal as English text and reports it as its own error words, which
// the row replaces with this, worded where it is shown. Filled on the engine's disk threads.
struct StorageRefusal {
    std::mutex mutex;
    std::optional<engine::RunError> failure;
    std::string engine_words;  // the torrent's error as the engine reports this refusal
};

// Keeps `why` as the refusal behind `given`, which goes to the engine.
platform::IoError refuse_storage(StorageRefusal& kept, platform::IoError given, engine::RunError why);
// The refusal the engine reports as `engine_error`; none when the torrent's error is another.
std::optional<engine::RunError> storage_refusal_behind(StorageRefusal& kept, std::string_view engine_error);

struct TorrentStartState {
    enum class Phase { Starting, Started, Failed };
    std::mutex mutex;
    Phase phase = Phase::Starting;
    torrent::SessionPtr session;
    std::optional<engine::RunError> failure;  // Failed: why, made a text where it is shown or logged
    std::shared_ptr<StorageRefusal> storage_refusal = std::make_shared<StorageRefusal>();
    std::atomic<bool> stop_asked{false};
    // An upload limit set in a window while the start ran: the start applies it, not its own copy.
    std::optional<std::optional<std::uint64_t>> upload_asked;
    // The download's speed limit, from its start and from the limiter while it runs: the start gives it to
    // the session once the session has the torrent. None (an action's start): the session's stays.
    std::optional<TorrentLimit> download_limit;
};

// Everything a start needs, copied from the list on the loop.
struct TorrentStartInput {
    std::string key;
    model::TorrentSpec spec;
    std::filesystem::path dest;
    std::set<std::string> known;
    net::AdapterBinding binding;
    bool may_ask = false;        // a window asks the user (the context's consent queue); else declined
    bool paused = false;         // added to the session paused (a recheck)
    bool register_only = false;  // held by the session already: only its files are handed over again
    std::vector<std::string> peers;
    std::vector<std::filesystem::path> claims;  // the paths other downloads of the list take
    std::shared_ptr<BatchClaims> batch;         // a sharing run's, shared by its starts
    // An assistant's: the folders its files must lie in, links resolved when they are made or opened.
    std::optional<std::vector<std::filesystem::path>> write_roots;
};

// A stop pauses a torrent that is still fetching and takes a finished one out of the session (its piece
// map kept), at most once; each time the torrent first fetches and first completes, its files get the mark
// of where they came from, when `mark_origin` (the setting as the run started) asks for it.
class TorrentRun final : public OtherRun, public LimitedRun {
  public:
    TorrentRun(std::string key, std::shared_ptr<TorrentStartState> state, bool keep_sharing,
               std::shared_ptr<platform::Runtime> runtime, std::shared_ptr<SessionGate> gate,
               std::filesystem::path folder = {}, std::filesystem::path dest = {}, bool mark_origin = true);
    void stop() override;
    bool ended() const override;
    std::optional<engine::Snapshot> run_snapshot() const override;
    // The session's figures of a torrent under way, nothing else touched.
    std::optional<engine::Snapshot> live_snapshot() const override;
    // The session takes a new limit while the torrent runs: no new start.
    bool restarts_for_limits() const override { return false; }
    void set_speed_limit(bool on, std::uint64_t rate) override;
    const std::string& key() const { return key_; }
    // Whether an action (added trackers, chosen files, a recheck) holds the torrent now: it may take the
    // torrent out of the session and add it again, and that gap is no end of the run.
    void set_held(std::function<bool()> held) { held_ = std::move(held); }
    const std::shared_ptr<TorrentStartState>& start_state() const { return state_; }
    // The bytes the download had when it started: what a stop shows before the session told any.
    void start_from(std::uint64_t done, std::uint64_t total) {
        done_->store(done);
        total_->store(total);
    }

  private:
    // Out of the session once, however often it is asked.
    void stop_once(const torrent::SessionPtr& session) const;
    // The first time the torrent fetches or completes, its files are marked; `then_stop` takes it out of
    // the session after that.
    void mark_on_new_state(const torrent::SessionPtr& session, torrent::TorrentPhase phase,
                           bool then_stop) const;

    std::string key_;
    std::shared_ptr<TorrentStartState> state_;
    bool keep_sharing_;
    std::shared_ptr<platform::Runtime> runtime_;
    std::shared_ptr<SessionGate> gate_;
    std::function<bool()> held_;
    std::filesystem::path folder_;
    std::filesystem::path dest_;
    bool mark_origin_;
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(false);
    // Listed in the session once, and later found gone from it.
    std::shared_ptr<std::atomic<bool>> seen_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> stop_started_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::uint8_t>> highest_state_ =
        std::make_shared<std::atomic<std::uint8_t>>(0);
    // The bytes there and the total as last shown: a stopped run keeps showing them.
    std::shared_ptr<std::atomic<std::uint64_t>> done_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> total_ = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// Marks every real file of the torrent in the session with "about:internet" as its origin; the single file
// of a one-file torrent is `dest` (whatever its name). Missing files are skipped.
void mark_torrent_files(const torrent::TorrentSession& session, std::string_view key,
                        const std::filesystem::path& folder, const std::filesystem::path& dest);

// The start: consent and the files, the session, then a resume or an add from the kept .torrent.
// Blocking: run it on the runtime's blocking pool. Its outcome goes into `state` only.
void run_torrent_start(const TorrentContext& context, const KeptWrites& writes, TorrentStartInput input,
                       TorrentStartState& state);

// The files the program may give the engine for a torrent, registered for the session's storage; why one is
// refused later goes to `refusal`.
void authorize_torrent(const std::filesystem::path& session_folder, std::string_view key,
                       const PrepareRequest& base, torrent::PreparedFiles first,
                       std::shared_ptr<StorageRefusal> refusal);

// With KZO_OFFSCREEN=1 only: the "ip:port" and "[ip]:port" peers of KZO_LAB_PEERS, in order.
std::vector<std::string> lab_peers();

}  // namespace kzo::app
