#pragma once
// What the core asks of the services that come with their own components (torrents, helper programs, video,
// galleries, debrid, the remote control, Click'n'Load, RSS, the desktop's file actions) and of the few
// system calls a test replaces. The core holds one instance, never null; this base class is the program
// without those components: each method does nothing, or the plain fallback its comment names, so a core
// built without services behaves as it always has. A component overrides what it serves instead of adding
// members to the application object; tests hand a fake (app/core/tests/fake_services.hpp).
//
// Every method is called on the owning thread, except the two the deleter calls (remove_file,
// report_deletion_failures), which must not touch the application object.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/ports/consent_queue.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "app/core/ports/torrent_tabs.hpp"
#include "app/model/item.hpp"
#include "app/model/rss_store.hpp"
#include "app/model/settings.hpp"
#include "engine/net/url.hpp"
#include "engine/request/link_source.hpp"
#include "engine/request/running.hpp"
#include "ipc/request.hpp"
#include "platform/owned_threads.hpp"

namespace kzo::platform {
class Runtime;
}

namespace kzo::app {

struct AppCore;
class AppFace;

// A debrid account the services matched to an address.
struct DebridAccountFound {
    std::uint64_t id = 0;  // the settings' account
    std::string service;   // "Real-Debrid", ... as the user sees it
    bool operator==(const DebridAccountFound&) const = default;
};
struct HelperUpdateJob;
struct ListingSlot;
struct PeerProgress;
struct AddTorrentResult;
struct CheckSlot;
using ProgramCheck = CheckSlot;

// A torrent a request names: a magnet link, or a .torrent file a paired device uploaded.
struct TorrentRequest {
    std::optional<std::string> magnet;
    std::optional<std::filesystem::path> torrent_file;
    std::optional<std::string> torrent_data;      // the bytes of a .torrent a phone uploaded
    std::optional<std::filesystem::path> folder;  // asked for; none: the Torrents category's
    bool later = false;                           // into the queue instead of starting
    std::size_t queue = 0;
    std::optional<model::CategoryKind> category;
    bool show_failure = false;
    bool debrid_only = false;  // only a debrid account may take it; false back when none does
};

// What a torrent download's command asks of the torrent session.
struct TorrentAction {
    enum class Kind { Recheck, Reannounce, AddTrackers, AddPublicTrackers, ChooseFiles };
    Kind kind = Kind::Recheck;
    std::vector<std::string> trackers;  // the addresses to add
    std::vector<std::uint64_t> files;   // ChooseFiles: the wanted file indices
    bool keep_stopped = false;          // ChooseFiles: the download is not running and stays so
};

class AppServices {
  public:
    virtual ~AppServices() = default;

    // Start-up and applied settings.
    virtual void apply_theme(const std::string& /*theme*/) {}
    // Runs the browser host with --repair beside the program on the thread "repair-browsers" of `owner`,
    // its output logged; the run has a time limit, so the owner's join waits at most that long.
    virtual void repair_browser_integration(platform::OwnedThreads& owner);
    // Whether a remote control is there: the core then keeps a sender of its request channel for it.
    virtual bool has_remote_control() const { return false; }
    virtual void start_remote_control(const model::Settings& /*settings*/) {}
    // Starts the receiver, or stops it when `cnl_on` is false; the error text to show, or none. Default: the
    // Click'n'Load receiver on 127.0.0.1 at `cnl_port`; a stop empties the shared queue.
    virtual std::optional<std::string> start_click_n_load(bool cnl_on, PendingCnl& pending);
    // The notice of a receiver whose server died since the last call ("Click'n'Load stopped: ..."); it then
    // counts as off, and the next merge of settings starts it again.
    virtual std::optional<std::string> click_n_load_stopped();
    // 9666, or KZO_TEST_CNL_PORT in the off-screen test mode.
    std::uint16_t cnl_port = default_cnl_port();
    static std::uint16_t default_cnl_port();
    // Fetches the typed proxy-script address. Default: on the runtime, when there is one.
    virtual void start_pac_fetch(const model::Settings& settings, platform::Runtime* runtime);
    virtual void load_rss(const model::Settings& /*settings*/) {}
    virtual void start_torrents(const model::Settings& /*settings*/) {}
    // Binds the downloads to the chosen network adapter; true when bound. Default: not bound.
    virtual bool bind_adapter(const std::string& /*net_adapter*/) { return false; }
    // The category of a file name; none: the caller keeps what it has (General for a new download).
    virtual std::optional<model::CategoryKind> category_for_file_name(std::string_view /*name*/) {
        return std::nullopt;
    }
    // The download links in a text, their addresses in order. Default: the link grabber's finder.
    virtual std::vector<std::string> links_in_text(std::string_view text);

    // Starting and stopping. Defaults: the core's own start and stop.
    virtual void start_download(AppCore& core, std::uint64_t id, bool show);
    virtual void stop_download(AppCore& core, std::uint64_t id);
    // The kind starts (KindStarts): the runs of kinds the engine does not drive; a video start runs the
    // place lookup first. Default: the download is left as it is.
    virtual void start_video(AppCore& /*core*/, std::uint64_t /*id*/, bool /*show*/) {}
    virtual void start_gallery(AppCore& /*core*/, std::uint64_t /*id*/, bool /*show*/) {}
    virtual void start_torrent(AppCore& /*core*/, std::uint64_t /*id*/, bool /*show*/) {}
    virtual void start_debrid(AppCore& /*core*/, std::uint64_t /*id*/, bool /*show*/) {}
    // Whether a place lookup answers later; without one, a start whose file another download names takes the
    // free name beside it at once.
    virtual bool has_place_lookup() const { return false; }
    virtual void start_place_lookup(AppCore& /*core*/, std::uint64_t /*id*/) {}
    // Each pass: the place look-ups' answers are applied and the starts that waited for them run.
    virtual void collect_place_answers(AppCore& /*core*/) {}
    // Whether a running helper-program run shares the speed cap. Default: none does.
    virtual bool takes_part_in_limit_restarts(const AppCore& /*core*/, std::uint64_t /*id*/) { return false; }
    // Restarts the runs whose limit the cap lowered.
    virtual void restart_runs_for_new_limits(AppCore& /*core*/, std::vector<std::uint64_t> /*ids*/) {}
    // Default: choose_start_destination.
    virtual std::optional<std::filesystem::path> choose_start_destination(
        const model::Item& item, const std::vector<model::Item>& all);

    // Torrents of requests: looked up beside the loop and added once their listing is there; false when
    // torrents are not served. Each pass collects the finished look-ups (before the notices) and ends with
    // the torrent work.
    virtual bool add_torrent_request(AppCore& /*core*/, TorrentRequest /*request*/) { return false; }
    virtual void collect_remote_torrents(AppCore& /*core*/) {}
    // The Add torrent window's look-up of a typed source (a magnet link, a .torrent file's path or web
    // address) beside the loop; its one answer lands in the slot. A web address is fetched with `details`
    // (cookies, agent, referrer) when given. Null when torrents are not served here.
    virtual std::shared_ptr<ListingSlot> look_up_window_torrent(
        AppCore& /*core*/, const std::string& /*source*/, std::shared_ptr<PeerProgress> /*progress*/,
        const std::optional<ipc::IpcRequest>& /*details*/) {
        return nullptr;
    }
    // The Add torrent window's choices added, started or kept for later: the new id, or the user's text of
    // why not (empty when torrents are not served here). The result's listing is moved out when added.
    virtual std::expected<std::uint64_t, std::string> add_chosen_torrent(AppCore& /*core*/,
                                                                         AddTorrentResult& /*result*/) {
        return std::unexpected(std::string());
    }
    virtual void run_torrent_tick(AppCore& /*core*/) {}
    // At the stop: each magnet still being looked up becomes a list item, looked up again at the next start.
    virtual void keep_waiting_torrents(AppCore& /*core*/) {}
    // At the stop: until the RSS saver has written what it was given, or the deadline passes (false then).
    // Default: no RSS store, nothing to wait for.
    virtual bool wait_rss_saved(std::optional<std::chrono::steady_clock::time_point> /*deadline*/) {
        return true;
    }
    // The RSS feeds window's store, edited in place on the owning thread; null when feeds are not served.
    virtual model::RssStore* rss_store() { return nullptr; }
    // The feeds whose reading started and whose result was not taken yet.
    virtual std::set<std::uint64_t> feeds_being_read() const { return {}; }
    // The store handed to its saver.
    virtual void save_rss_store() {}
    // A reading of the feed started unless one runs.
    virtual void start_feed_read(std::uint64_t /*feed_id*/) {}

    // Commands and the tick.
    // Keep-awake, wake timer and when-done actions after a queue started or in the scheduler's pass.
    // Default: the scheduler's power step.
    virtual void queue_power_step(AppCore& core);
    // Plays the sound file of an event.
    virtual void play_sound(const std::filesystem::path& /*file*/) {}
    // The ids the list shows now, in display order. Default: every download in list order.
    virtual std::vector<std::uint64_t> visible_ids(const AppCore& core);
    // A torrent in use by other torrent work stays in the list.
    virtual bool torrent_in_use(const model::Item& /*item*/) { return false; }
    // A finished torrent download's file or folder moved or renamed beside the loop by `move` (the new path
    // or the error text): the torrent leaves the session first, its ownership record follows the files, and
    // it is shared again from the new place while sharing is on. `done` runs on the worker with the result
    // and why sharing stopped. False when torrents are not served here: the caller moves the files itself.
    using FileMove = std::function<std::expected<std::filesystem::path, std::string>()>;
    using FileMoveDone = std::function<void(std::expected<std::filesystem::path, std::string> result,
                                            std::optional<std::string> sharing_error)>;
    virtual bool move_torrent_files(AppCore& /*core*/, std::uint64_t /*id*/, std::filesystem::path /*from*/,
                                    std::filesystem::path /*to*/, FileMove /*move*/, FileMoveDone /*done*/) {
        return false;
    }
    // Runs a torrent action on the download's torrent beside the loop; its result reaches the download's log
    // in a later pass (while other work holds the torrent, it waits). Nothing for a download not a torrent.
    virtual void rerun_torrent(AppCore& /*core*/, std::uint64_t /*id*/, TorrentAction /*action*/) {}
    // A torrent download's piece order, as its record says, given to the session when the session holds the
    // torrent; nothing otherwise.
    virtual void apply_torrent_piece_order(AppCore& /*core*/, std::uint64_t /*id*/) {}
    // A torrent download's own upload limit, as its record says, given at once to the session that holds the
    // torrent (its download limit kept); nothing otherwise.
    virtual void apply_torrent_upload_limit(AppCore& /*core*/, std::uint64_t /*id*/) {}
    // A torrent download's live figures for its progress window (the session asked to keep its details
    // fresh): empty figures while its run holds no session, none without a run when no session knows it.
    virtual std::optional<TorrentTabData> torrent_tab_data(AppCore& /*core*/, std::uint64_t /*id*/) {
        return std::nullopt;
    }
    // A new choice of a torrent download's files, kept on it and handed to the session.
    virtual void choose_torrent_files(AppCore& /*core*/, std::uint64_t /*id*/, TorrentFileChoice /*choice*/) {
    }
    // The questions about files a torrent start did not make, which the window asks; null: nobody asks.
    virtual ConsentQueue* consent_queue() { return nullptr; }
    // A torrent download's files for its torrent files window: the session's live rows, else the kept
    // .torrent file's with the download's choice; none when neither can be read.
    virtual std::optional<TorrentTabData> torrent_file_list(AppCore& /*core*/, std::uint64_t /*id*/) {
        return std::nullopt;
    }
    // Whether the settings give the torrent engine a SOCKS5 proxy to use.
    virtual bool torrent_proxy_available(const model::Settings& /*settings*/) { return false; }
    // A tracker address the session would contact: http, https or udp with a public host (no name is
    // resolved). Default: none is.
    virtual bool tracker_is_public(std::string_view /*address*/) { return false; }
    // A torrent download's magnet link: made from its kept .torrent file, else the magnet link it was added
    // with; none for a download that is no torrent. Default: the address it was added with.
    virtual std::optional<std::string> torrent_magnet_link(const model::Item& item);
    // The network adapter's binding changed: a running torrent session stops beside the loop, and the next
    // torrent work starts one on the new binding.
    virtual void torrent_adapter_changed() {}
    // Takes the torrent out of the session (its files too with `with_files`, except `claimed` ones).
    virtual void remove_torrent(const model::Item& /*item*/, bool /*with_files*/,
                                std::vector<std::filesystem::path> /*claimed*/) {}
    // The debrid account's unlocker for a start's address; null when no account serves it. It never waits
    // (the owning thread asks): host lists still on their way are awaited in the unlock. Default: none.
    virtual std::shared_ptr<engine::LinkUnlocker> find_unlocker(const model::Settings& /*settings*/,
                                                                const net::Url& /*address*/) {
        return nullptr;
    }
    // The debrid account that would serve the address by the host lists known now (it never waits for them):
    // its id in the settings and its service's name; none when none would or debrid is off. Default: none.
    virtual std::optional<DebridAccountFound> debrid_account_for(const model::Settings& /*settings*/,
                                                                 const net::Url& /*address*/) {
        return std::nullopt;
    }
    // The settings send torrents to a debrid account and one takes them, by the accounts known now (it never
    // waits for them). Default: no.
    virtual bool torrents_go_to_debrid(const AppCore& /*core*/) { return false; }
    // Takes a plain link out of the debrid service's list.
    virtual void remove_from_service_list(const std::string& /*url*/) {}
    // The snapshot of a run the engine does not drive (video, gallery, torrent, debrid, remote ZIP entries).
    // Default: the run's own.
    virtual std::optional<engine::Snapshot> other_run_snapshot(const AppCore& core, std::uint64_t id);
    // Whether the failure of a video or gallery run stands; false: the download now waits for a look-up of a
    // newer helper. Default: every failure stands.
    virtual bool check_helper_failure(AppCore& /*core*/, std::uint64_t /*id*/) { return true; }
    // Follow-up of a completed debrid download.
    virtual void debrid_completion(AppCore& /*core*/, std::uint64_t /*id*/) {}

    // Update checks. The helper programs' folder; none when it cannot be named (the check waits).
    virtual std::optional<std::filesystem::path> helper_tools_folder() { return std::nullopt; }
    // Starts the helper auto-update task with the connection options of `settings`; it clears the job's
    // running mark when it ends.
    virtual void start_helper_updates(const std::filesystem::path& /*tools*/,
                                      const model::Settings& /*settings*/,
                                      std::shared_ptr<HelperUpdateJob> /*job*/) {}
    // Starts the program's own check; none when it could not start. Default: the check on the runtime
    // with the connection options of `settings`, when there is a runtime.
    virtual std::shared_ptr<ProgramCheck> start_program_check(const model::Settings& settings,
                                                              platform::Runtime* runtime);
    // Opens the problem report in the browser. Default: the report's address through the desktop's opener
    // (logged only in the off-screen test mode).
    virtual void report_problem();

    // Files and the system.
    // Holds the sleep inhibitor for the reason, or gives it back; true when in force. Default: the core's.
    virtual bool keep_awake(AppCore& core, const std::optional<std::string>& reason);
    // Default: read_link_file with links_in_text.
    virtual LinkFileRead read_link_file(const std::filesystem::path& path);
    // Default: name_is_free.
    virtual bool name_is_free(const std::filesystem::path& path) { return app::name_is_free(path); }
    // On the deleter's thread. Default: remove_one_file.
    virtual std::optional<std::string> remove_file(const std::filesystem::path& path) {
        return remove_one_file(path);
    }
    // On the deleter's thread, with the face if it is still there. Default: a notice on the face.
    virtual void report_deletion_failures(AppFace* face, const std::vector<DeletionFailure>& failures);

    // The browser panel's file actions. A test run opens nothing: open and folder only log the path.
    // Default: KZO_TEST_ACTIVE is in the environment.
    virtual bool test_run();
    // Each runs its slow part beside the owning thread. False: no desktop to do it (the default).
    virtual bool open_file(const std::filesystem::path& /*file*/, bool /*dragged_away*/) { return false; }
    virtual bool show_in_folder(const std::filesystem::path& /*file*/) { return false; }
    // The error text is for the log only. Default: no desktop to hand it to.
    virtual std::expected<void, std::string> copy_file(const std::filesystem::path& file);
    virtual std::expected<void, std::string> share_file(const std::filesystem::path& file);

  private:
    std::shared_ptr<void> cnl_receiver_;  // the running receiver, owned here
};

}  // namespace kzo::app
