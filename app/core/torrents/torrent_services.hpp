#pragma once
// The torrent side of the core's services: torrents of requests looked up and added with their kept .torrent
// and ownership record, their runs started with the files the program may use, taken out of the session
// when they leave the list (deleting only the files the record proves the program made), and the session's
// options and orderly stop.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/core/core_services.hpp"
#include "app/core/intake/speed_share_state.hpp"
#include "app/core/torrents/feeds/rss_feeds.hpp"
#include "app/core/torrents/lists/blocklist.hpp"
#include "app/core/torrents/lists/public_list_fetch.hpp"
#include "app/core/torrents/share_finished.hpp"
#include "app/core/torrents/sharing.hpp"
#include "app/core/torrents/torrent_actions.hpp"
#include "app/core/torrents/torrent_listing.hpp"
#include "app/core/torrents/torrent_moves.hpp"
#include "app/core/torrents/torrent_run.hpp"
#include "app/core/torrents/torrent_start.hpp"
#include "app/core/torrents/torrent_tab_data.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "app/core/view/torrents/known_torrents.hpp"
#include "app/core/view/torrents/torrent_records.hpp"
#include "platform/runtime/waiting_workers.hpp"

namespace kzo::app {

inline constexpr std::chrono::seconds kIdleStop{60};
// Look-ups waiting for peers at once, each on a thread of its own; more wait for one of them.
inline constexpr std::size_t kLookUpThreads = 64;
// The readings of .torrent files (no peer asked) at once.
inline constexpr std::size_t kReadingThreads = 4;
// The feeds' look-ups and the Add torrent window's addresses at once: apart from the magnets', so magnets
// that find no peer never hold them up.
inline constexpr std::size_t kFetchThreads = 8;

class TorrentServices : public CoreServices, public TorrentPort, public RssPort, public TorrentLimitSide {
  public:
    explicit TorrentServices(std::shared_ptr<platform::Runtime> runtime,
                             std::shared_ptr<TorrentContext> context = std::make_shared<TorrentContext>());

    // The torrent and feed ports over the core's parts, which these services act on from then on.
    void fill_ports(const CoreParts& core, CorePorts& ports) override;
    void attach(const CoreParts& core) { core_.emplace(core); }

    void start_torrents(const model::Settings& settings) override;
    // The session's side of the global speed limit: what each torrent run received, and the session's
    // download limit, kept for a session that starts later.
    std::map<std::uint64_t, std::uint64_t> received_bytes() override;
    void set_download_limit(std::optional<std::uint64_t> bytes_per_second) override;
    // rss.json of the data folder, read once at start.
    void load_rss(const model::Settings& settings) override;
    TorrentTaken add_torrent_request(TorrentRequest request) override;
    std::optional<std::string> torrent_bytes_refusal(std::string_view bytes) override;
    void collect_remote_torrents() override;
    void run_torrent_tick() override;
    std::optional<std::chrono::milliseconds> torrent_tick_due_in() override;
    void keep_waiting_torrents() override;
    bool wait_rss_saved(std::optional<std::chrono::steady_clock::time_point> deadline) override;
    model::RssStore* rss_store() override { return &rss_.store(); }
    std::set<std::uint64_t> feeds_being_read() const override { return rss_.feeds_in_flight(); }
    const std::map<std::uint64_t, JobFailure>* feed_failures() const override {
        return &rss_.feed_failures();
    }
    void save_rss_store() override { rss_.save(); }
    void start_feed_read(std::uint64_t feed_id) override { rss_.start_feed_fetch(feed_id); }
    void start_torrent(std::uint64_t id, bool show) override;
    bool torrent_in_use(const model::Item& item) override;
    std::optional<std::uint8_t> torrent_state_byte(const model::Item& item) override;
    void torrent_adapter_changed() override;
    void rerun_torrent(std::uint64_t id, TorrentAction action) override;
    void apply_torrent_piece_order(std::uint64_t id) override;
    std::optional<std::string> torrent_magnet_link(const model::Item& item) override;
    TorrentWantedFiles torrent_wanted_files() override;
    bool move_torrent_files(std::uint64_t id, std::filesystem::path from, std::filesystem::path to,
                            FileMove move, FileMoveDone done) override;
    bool rename_torrent_files(std::uint64_t id, std::filesystem::path from, std::filesystem::path to,
                              bool whole_name, FileMove rename, FileMoveDone done) override;
    // The torrent leaves the session; with files, only those its record proves the program made go.
    void remove_torrent(const model::Item& item, bool with_files,
                        std::vector<std::filesystem::path> claimed) override;
    // The progress window's torrent tabs: the live figures, and a new choice of files.
    void apply_torrent_upload_limit(std::uint64_t id) override;
    std::optional<TorrentTabData> torrent_tab_data(std::uint64_t id) override;
    void choose_torrent_files(std::uint64_t id, TorrentFileChoice choice) override;
    // The torrent windows' needs: the consent questions (asked only once a window program allows them),
    // the file list, the proxy's presence and the tracker check.
    ConsentQueue* consent_queue() override { return context_->consent.get(); }
    std::optional<TorrentTabData> torrent_file_list(std::uint64_t id) override;
    bool torrent_proxy_available() override;
    bool tracker_is_public(std::string_view address) override;
    // A window is there to ask: starts put their questions to the user; `wake` asks for a pass.
    void allow_consent_questions(std::function<void()> wake);

    // Adds the torrent to the list with its kept .torrent and first ownership record (written beside the
    // loop; its start waits for them) and starts it or queues it; the new id, none when refused. With
    // `unkept`, the kept .torrent is written here first: when it cannot be, nothing is added and why lands
    // there.
    std::optional<std::uint64_t> finish_add_torrent(const CoreParts& core, AddTorrentResult result,
                                                    std::optional<platform::IoError>* unkept = nullptr);
    std::shared_ptr<ListingSlot> look_up_window_torrent(
        const std::string& source, std::shared_ptr<PeerProgress> progress,
        const std::optional<ipc::IpcRequest>& details) override;
    std::expected<std::uint64_t, app::AddRefusal> add_chosen_torrent(AddTorrentResult& result) override;
    void add_torrent_window_open(bool open) override { add_window_open_ = open; }

    // Every consent question answered No first (no start hangs the exit), then the session taken out of
    // the slot (waiting for a start that holds it) and stopped in order.
    void shutdown();

    const std::shared_ptr<TorrentContext>& context() const { return context_; }
    RssFeeds& rss() { return rss_; }
    std::chrono::milliseconds listing_limit = torrent::kListingLimit;

  protected:
    // The core these services act on; set by fill_ports (or attach) before any port call.
    const CoreParts& bound_core() const { return *core_; }

  private:
    bool change_torrent_files(std::uint64_t id, std::filesystem::path from, std::filesystem::path to,
                              FileChange change, FileMove move, FileMoveDone done);
    std::optional<CoreParts> core_;
    bool limit_handed_ = false;  // the session's download limit is the one in the context's slot
    bool may_ask_ = false;
    bool add_window_open_ = false;
    struct Pending {
        std::shared_ptr<ListingSlot> slot;
        TorrentRequest request;
        std::optional<std::uint64_t> kept_item;  // the item a stop kept while it was looked up
    };
    // A .torrent's bytes in hand need no look-up: read here, checked against the list and the folder, and
    // added with its kept .torrent written before the caller hears of it, or refused saying why.
    TorrentTaken add_held_torrent(const CoreParts& core, const TorrentRequest& request);
    bool held_torrents_proxied() const;
    // The kept .torrent of a new download: written here (its failure), or on the kept files' thread.
    std::optional<platform::IoError> keep_added_torrent(const std::filesystem::path& torrents,
                                                        const std::string& key, std::string bytes, bool here);
    // Adds the listed torrent as a request's torrent is added; why not, when it is not added nor in the list.
    std::optional<JobFailure> take_listing(const CoreParts& core, const TorrentRequest& request,
                                           const TorrentListingOutcome& outcome);
    // The magnets the list kept waiting for their file lists (a stop or a crash came first) are looked up
    // again, once.
    void look_up_kept_magnets(const CoreParts& core);
    // A magnet's list item from its add on, Queued while its file list is looked up; none when the list
    // has its torrent already.
    std::optional<std::uint64_t> list_waiting_magnet(const CoreParts& core, const TorrentRequest& request);
    // The look-up of a listed magnet's file list, which its torrent replaces (or it says why not).
    void look_up_listed_magnet(const CoreParts& core, const model::Item& item);
    bool looked_up_now(std::uint64_t id) const;
    // The RSS work's tasks and adds go through these services.
    RssSeams rss_seams();
    // The finished actions' lines on their downloads; true when one was written.
    bool log_action_results(std::vector<model::Item>& items, const platform::Clock& clock);
    // The actions asked while other work held their torrent, run once it is free.
    void run_waiting_actions(const CoreParts& core);
    // Torrents that have not received the current public list get it, a few each pass.
    void spread_public_list(const CoreParts& core);
    // The pass's work with a running session: figures, sharing stops, the ends of checks.
    void follow_session(const CoreParts& core, const torrent::SessionPtr& session, std::uint64_t seconds,
                        std::chrono::steady_clock::time_point now, std::uint64_t unix_seconds);
    // Whether a torrent needs the session now: it checks, fetches, shares, is acted on or looked up.
    bool engine_busy(const CoreParts& core);
    // The session stops once the engine was idle for a minute (or, kept, when the settings want other
    // options); the next torrent work starts a new one.
    void stop_when_idle(const CoreParts& core, std::chrono::steady_clock::time_point now);
    // Finished torrents shared or taken out as the sharing setting wants, when it changed.
    void follow_sharing_choice(const CoreParts& core);
    void finish_add_torrent(const CoreParts& core, const torrent::ListedTorrent& listed,
                            const std::filesystem::path& folder, const TorrentRequest& request);
    // Why a torrent is not added: it is busy, or another download takes one of its paths; the user's text.
    std::optional<AddRefusal> chosen_torrent_refusal(const CoreParts& core, const AddTorrentResult& result);
    std::optional<AddRefusal> add_refusal(const CoreParts& core, const std::string& key,
                                          const std::vector<std::filesystem::path>& paths);
    // The new download's first ownership record, written beside the loop; its work waits for it.
    void record_ownership(const model::Item& item, const std::filesystem::path& torrents,
                          std::vector<PathFacts> existing);

    std::shared_ptr<platform::Runtime> runtime_;
    std::shared_ptr<TorrentContext> context_;
    std::shared_ptr<KeptWrites> kept_ = std::make_shared<KeptWrites>();
    FileRowsCache file_rows_;  // the progress windows' file rows, made again when a torrent's list changes
    // Torrents whose files move or change name now: other torrent work leaves them alone.
    std::shared_ptr<Guarded<std::set<std::string>>> in_use_ =
        std::make_shared<Guarded<std::set<std::string>>>();
    std::vector<Pending> pending_;
    struct WaitingAction {
        std::uint64_t id = 0;
        TorrentAction action;
    };
    std::vector<WaitingAction> waiting_actions_;
    bool kept_looked_up_ = false;
    std::shared_ptr<Guarded<std::vector<TorrentActionDone>>> action_results_ =
        std::make_shared<Guarded<std::vector<TorrentActionDone>>>();
    SharingState sharing_;
    std::optional<std::chrono::steady_clock::time_point> idle_since_;
    struct ToldLimit {
        std::weak_ptr<torrent::TorrentSession> session;
        TorrentLimit limit;
    } told_upload_;
    std::optional<SharingChoice> shared_choice_;
    std::shared_ptr<StartingTorrents> starting_ = std::make_shared<StartingTorrents>();
    std::shared_ptr<BlocklistState> blocklist_ = std::make_shared<BlocklistState>();
    std::shared_ptr<SharedPublicList> public_list_ = std::make_shared<SharedPublicList>();
    std::shared_ptr<std::atomic<bool>> public_list_busy_ = std::make_shared<std::atomic<bool>>(false);
    RssFeeds rss_;
    // Last: their threads end (the session's waits cancelled) before the rest goes. A .torrent's reading
    // needs no peer, and a feed's look-up or a typed address waits for its server: each has threads of its
    // own, so magnets waiting for peers never hold them up.
    std::shared_ptr<platform::WaitingWorkers> readings_ =
        std::make_shared<platform::WaitingWorkers>("kzo-torrent-read", kReadingThreads);
    std::shared_ptr<platform::WaitingWorkers> fetches_ =
        std::make_shared<platform::WaitingWorkers>("kzo-fetch", kFetchThreads);
    std::shared_ptr<platform::WaitingWorkers> lookups_ =
        std::make_shared<platform::WaitingWorkers>("kzo-lookup", kLookUpThreads);
};

}  // namespace kzo::app
