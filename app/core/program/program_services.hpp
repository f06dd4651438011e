#pragma once
// The services the program hands its application object, the same for the window and the headless server:
// its torrents, the helper updates (the tools folder and the automatic update task, which puts staged
// versions in use, checks every own helper copy that is due and logs each outcome), the phone remote
// control, and for the window the desktop's file actions (open, show in folder, sounds).

#include <asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/core_services.hpp"
#include "app/core/debrid/debrid_run.hpp"
#include "app/core/debrid/debrid_transfer.hpp"
#include "app/core/files/place_lookup.hpp"
#include "app/core/files/start_destination.hpp"
#include "app/core/intake/upkeep/update_schedule.hpp"
#include "app/core/remote/remote_link.hpp"
#include "app/core/setup/desktop_files.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/helpers/updates/autoupdate.hpp"

namespace kzo::app {

struct AppCore;

struct BuildOptions;

// How a starting program recognises a portable copy (a "data" folder beside it that can be written): the
// copy never writes the startup entry again nor offers the browser integration, and keeps its sign-ins
// sealed in its own list file unless KZO_DATA_DIR names the data folder.
void recognise_portable_copy(BuildOptions& build);

asio::awaitable<void> helpers_auto_update_task(tools::UpdateContext context,
                                               std::shared_ptr<HelperUpdateJob> job);

// The torrents and feeds (as TorrentServices), the debrid accounts, the helper runs and updates, the start
// places and the file types; the desktop and the remote control are their own objects, handed on as ports.
class ProgramServices : public TorrentServices,
                        public DebridPort,
                        public HelperRunPort,
                        public UpdatePort,
                        public PlacePort,
                        public SystemPort {
  public:
    ProgramServices(std::shared_ptr<platform::Runtime> runtime, std::shared_ptr<RemoteServices> remote,
                    bool desktop, BrowserIcons icons = {}, WindowFollow follow = {})
        : TorrentServices(runtime),
          runtime_(std::move(runtime)),
          remote_(std::move(remote)),
          debrid_(std::make_shared<DebridRun>(runtime_)) {
        if (desktop) desktop_ = std::make_shared<DesktopServices>(std::move(icons), std::move(follow));
    }
    void fill_ports(const CoreParts& core, CorePorts& ports) override;
    std::optional<std::filesystem::path> helper_tools_folder() override;
    void start_helper_updates(const std::filesystem::path& tools, const model::Settings& settings,
                              std::shared_ptr<HelperUpdateJob> job) override;
    // New downloads file under the category their name's type belongs to (the core's category book).
    std::optional<model::CategoryKind> category_for_file_name(std::string_view name) override;
    // The debrid accounts of the settings.
    std::shared_ptr<engine::LinkUnlocker> find_unlocker(const model::Settings& settings,
                                                        const net::Url& address) override;
    std::optional<DebridAccountFound> debrid_account_for(const model::Settings& settings,
                                                         const net::Url& address) override;
    bool torrents_go_to_debrid() override;
    void remove_from_service_list(const std::string& url) override;
    // Magnets go to the first debrid account that takes torrents when the settings say so.
    TorrentTaken add_torrent_request(TorrentRequest request) override;
    // So do Add torrent's choices: the ticked files, the folder and the name go to the account.
    std::expected<std::uint64_t, app::AddRefusal> add_chosen_torrent(AddTorrentResult& result) override;
    void start_debrid(std::uint64_t id, bool show) override;
    // Each pass also keeps the service's id of every running debrid transfer with its item.
    void run_torrent_tick() override;
    void debrid_completion(std::uint64_t id) override;
    // Video items run yt-dlp.
    void start_video(std::uint64_t id, bool show) override;
    // Gallery items run gallery-dl.
    void start_gallery(std::uint64_t id, bool show) override;
    // A failed video or gallery run whose own helper copy may be too old waits for a newer one.
    bool check_helper_failure(std::uint64_t id) override;
    // Where a video (or a download whose file another entry names) goes is settled beside the loop.
    bool has_place_lookup() const override { return true; }
    void start_place_lookup(std::uint64_t id) override;
    void collect_place_answers() override;
    // Asks the program's loop for a pass.
    void set_wake(std::function<void()> wake) { places_.set_wake(std::move(wake)); }

  private:
    // The one way a torrent reaches a debrid account: `fill` names it once the settings send torrents
    // there and an account takes them (false: no torrent to send). The new id; none leaves it to the
    // torrent side.
    std::optional<std::uint64_t> add_through_debrid(const CoreParts& core,
                                                    const std::function<bool(DebridTorrentAdd&)>& fill);

    std::shared_ptr<platform::Runtime> runtime_;
    std::shared_ptr<RemoteServices> remote_;
    std::shared_ptr<DebridRun> debrid_;
    // The debrid transfers started this run, until their completion is taken into the item.
    std::map<std::uint64_t, std::shared_ptr<debrid::TransferState>> transfers_;
    std::shared_ptr<DesktopServices> desktop_;  // the window program's; none: no desktop to open on
    // The look-up threads may outlive this object: they hold only the chooser and the wake.
    PlaceLookups places_{
        [](const engine::PathTables& paths, const model::Item& item, const std::vector<model::Item>& all) {
            return app::choose_start_destination(paths, item, all);
        }};
};

// What a program keeps of its services: the object the core holds and the remote control's link (none
// when the program has no data folder to pair devices in).
struct ProgramServiceSet {
    std::shared_ptr<ProgramServices> services;
    std::shared_ptr<RemoteLink> remote_link;
};

struct ProgramServiceOptions {
    bool desktop = false;                     // the window program
    std::optional<std::string> remote_hosts;  // extra host names the remote control answers to
    BrowserIcons browser_icons;               // the window program's file-type pictures for the browser panel
    WindowFollow window_follow;               // the window program's: an open's new window to the front
};

// The services for a core fed by `to_app`; `wake` asks the program's loop for a pass.
ProgramServiceSet make_program_services(const std::shared_ptr<platform::Runtime>& runtime,
                                        platform::Sender<ipc::IpcItem> to_app, std::function<void()> wake,
                                        const ProgramServiceOptions& options);
// Hands the core its side of them (the remote control's requests).
void attach_program_services(AppCore& core, const ProgramServiceSet& set);
// Before the core goes: the remote control's server and the torrent session stop.
void stop_program_services(const ProgramServiceSet& set);

}  // namespace kzo::app
