#pragma once
// The application object: the running program's state, built once on the thread that owns it (the window
// thread or the headless loop) and driven from there. Other threads reach it only through channels whose
// receiving ends it holds, and ask the face for a frame.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/commands/command_context.hpp"
#include "app/core/core_services.hpp"
#include "app/core/files/interrupted_moves.hpp"
#include "app/core/files/resume_reads.hpp"
#include "app/core/files/start_destination.hpp"
#include "app/core/intake/answers/recent_downloads.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/links/file_checks.hpp"
#include "app/core/intake/upkeep/speed_share.hpp"
#include "app/core/intake/upkeep/update_schedule.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/intake/video/video_lookups.hpp"
#include "app/core/jobs/job_state.hpp"
#include "app/core/ports/app_face.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "app/core/ports/start_mode.hpp"
#include "app/core/scheduler/keep_awake.hpp"
#include "app/core/scheduler/power_step.hpp"
#include "app/core/settings/settings_apply.hpp"
#include "app/core/setup/startup_entry.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/tick/tick_context.hpp"
#include "app/core/view/categories/category_book.hpp"
#include "app/core/view/geo/geo_loader.hpp"
#include "app/core/view/links/cnl_intake.hpp"
#include "app/core/view/links/packages.hpp"
#include "app/core/view/list/list_state.hpp"
#include "app/core/view/list/list_view.hpp"
#include "app/core/view/options/pairing.hpp"
#include "engine/net/addresses/adapter.hpp"
#include "engine/request/running.hpp"
#include "engine/task/network_options.hpp"
#include "ipc/server.hpp"
#include "model/column_layout.hpp"
#include "model/item.hpp"
#include "model/list_file.hpp"
#include "model/load_at_start.hpp"
#include "model/queue.hpp"
#include "model/savers.hpp"
#include "model/settings.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/relay/helper_relay.hpp"

namespace kzo::engine {
class SpeedLimiter;
}

namespace kzo::app {

// Process-wide gate of helper-program starts; closed for good at shutdown.
struct HelperGate {
    std::mutex mutex;
    bool closing = false;
};
HelperGate& helper_start_gate();
// Why a torrent step did not run at shutdown: a catalogue text, worded where it is shown.
inline constexpr std::string_view kClosingText = "Kivo Download Manager is closing";

struct AppCore;

// The core's own views over the do-nothing ports.
CorePorts own_ports(AppCore& core);
// The core's services become `services` (none: its own ports), and its ports theirs.
void use_services(AppCore& core, std::shared_ptr<CoreServices> services);

// The core's own views, which a view's fake may fall back to.
class OwnViews final : public CoreViews {
  public:
    explicit OwnViews(AppCore& core) : core_(core) {}
    std::vector<std::uint64_t> visible_ids() override;
    std::optional<engine::Snapshot> other_run_snapshot(std::uint64_t id) override;

  private:
    AppCore& core_;
};

// What build_app_state takes besides the store.
struct BuildOptions {
    const platform::Clock* clock = &platform::default_clock();
    std::optional<std::filesystem::path> list_path;  // none: <data folder>/downloads.json
    bool portable = false;
    bool secrets_in_list = false;  // a portable copy's sign-ins: sealed in its list file, not in the keyring
    StartupPlace startup_place;    // default_startup_place() unless a test gives one
    bool startup_place_given = false;
    std::shared_ptr<SleepInhibitor> inhibitor;                     // none: logind's
    std::shared_ptr<model::FileSaver> list_saver;                  // none: the "list saver" thread
    std::optional<std::filesystem::path> default_download_folder;  // none: the user's Downloads folder
    std::optional<std::string> downloads_folder_override;          // the headless server's --downloads
    ResumeReader resume_reader;                                    // none: engine::load_resume_state
    std::shared_ptr<CoreServices> services;                        // none: the do-nothing ports
    bool headless = false;  // the headless server: no Click'n'Load receiver, not even at construction
};

// The list (items, queues, next id and their revision) is the object's base: reads stay `core.items()`,
// changes bump the revision through ListState.
struct AppCore : ListState {
    // The face and the runtime.
    std::shared_ptr<AppFace> face;
    std::shared_ptr<platform::Runtime> runtime;
    // The components that serve the core (none: its own views only) and their ports (use_services).
    std::shared_ptr<CoreServices> services;
    CorePorts ports = own_ports(*this);

    // The settings are replaced whole by swap_settings, never changed in place: a reader may keep the
    // pointer for as long as it needs one consistent record. Saved with the list.
    std::shared_ptr<const model::Settings> settings =
        std::make_shared<const model::Settings>(model::default_settings());
    // The category definitions of `settings`, made anew inside the swap when they change; kept whole by
    // any reader that holds it.
    std::shared_ptr<const CategoryBook> categories = CategoryBook::of(model::default_settings());
    // The connection choices derived from `settings` (replaced by the intake pass) and the adapter binding
    // the watch follows: what the downloads, look-ups and the program's own requests start from.
    engine::NetworkContext network;
    // The helper runs' relay, handed to each run with its settings: started by the first run with a bound
    // adapter, stopped at the very end of the shutdown, once the runs are joined.
    std::shared_ptr<tools::HelperRelay> relay = std::make_shared<tools::HelperRelay>();
    std::shared_ptr<model::FileSaver> list_saver;
    std::optional<std::filesystem::path> list_path;
    std::filesystem::path default_download_folder;
    // Where the saves put the settings' secrets: the credential store, or, in a portable copy, sealed in
    // its own list file (the handle then only keeps the references that could not be read).
    std::shared_ptr<model::KeychainHandle> keychain;
    bool secrets_in_list = false;

    // Running tasks, the deleter, archive tests, extractions and renames.
    JobState jobs;
    // The country table the windows show servers' places from, loaded at the first ask and joined as the
    // object goes.
    geo::GeoLoader geo_loader;

    float zoom = 1.0f;
    ResumeReads resume_reads;
    std::vector<InterruptedMove> interrupted_moves;

    // Hidden starts.
    StartMode start_mode = StartMode::Shown;
    bool started_hidden() const { return start_mode != StartMode::Shown; }
    bool from_browser() const { return start_mode == StartMode::FromHost; }
    std::optional<std::chrono::steady_clock::time_point> hidden_since;
    std::optional<std::chrono::steady_clock::time_point> hidden_until;

    // Keep-awake.
    std::shared_ptr<KeepAwake> keep_awake;
    std::unique_ptr<KeepAwakeController> keep_awake_controller;

    // Asked by the headless server (BuildOptions).
    std::optional<std::string> downloads_folder_override;

    bool shut_down = false;

    // What the commands keep: starts, stops, waits, confirmations and moves.
    CommandState commands;

    // The download list's columns, sort and filters, made from `layout` at start; its saved half goes back
    // to `layout` whenever it changes.
    ListView list_view = default_list_view();

    // The object's own steps that the command parts refer to: members, so that a part outlives the
    // context it was made from.
    std::function<void(model::Settings)> swap_settings_step;
    std::function<platform::IoResult<std::optional<model::ListSaveTarget>>()> save_list_step;

    AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;
    ~AppCore();

    // A repaint request bound to the face, for worker threads.
    Repaint repaint_fn() const;
    // What a command reads and may change.
    CommandContext command_context();
    // The state a command changes, what a start reaches, and the face with the next tick's notice: the
    // context's parts, which refer to the object's members, so they outlive the call.
    Store store();
    Starter starter();
    Tell tell();
    // What a step of the background tick reads and may change.
    TickContext tick_context();
    // What an intake step reads and may change.
    IntakeContext intake_context();
    // What adding links to the grabber reads and changes.
    GrabberParts grabber_parts();
    // Where Click'n'Load's posts come from.
    CnlPosts cnl_posts();
    // What confirmed settings change beyond the record.
    SettingsTargets settings_targets();
    // What the components that serve the core act on.
    CoreParts core_parts();

    // The background tick.
    TickState tick;

    // Settings confirmed in the Options window.
    bool portable = false;       // a portable copy never writes the startup entry
    StartupPlace startup_place;  // where the startup entry lives
    bool cnl_hold_off = false;   // while set, Click'n'Load stays stopped whatever the settings say

    // The request intake's links, channel, upkeep and caches.
    IntakeState intake;
    bool headless = false;  // no window: the intake adds handed-in links itself
    // Completion and starts.
    CompletionState completion;  // completion windows, groups and the snooze
    // The link grabber while it is open, and the Click'n'Load posts waiting for the user's word on their
    // site.
    std::optional<GrabberState> grabber;
    CnlIntakeState cnl;
    // The scheduler's tick memory, keep-awake and wake bookkeeping and the turn-off countdown.
    PowerState power;
};

// Builds the object from the loaded list, running the start-up steps in order. Never fails as a whole:
// a step that fails logs and the rest goes on.
std::unique_ptr<AppCore> build_app_state(std::shared_ptr<AppFace> face,
                                         std::shared_ptr<platform::Runtime> runtime,
                                         platform::Receiver<ipc::IpcItem> requests,
                                         std::optional<platform::Sender<ipc::IpcItem>> request_sink,
                                         model::LoadedList store, StartMode mode, BuildOptions options = {});

// Takes what the start-up threads have sent since the last call: resume states and settled moves. Called
// once per frame or loop pass; true when something changed.
bool poll_start_work(AppCore& core);

// The list as it is now, handed to the list saver.
platform::IoResult<std::optional<model::ListSaveTarget>> save_list(AppCore& core);

// Makes `next` the settings snapshot and does, once, what its changes need beyond the record: the speed
// limiter and the category book.
void swap_settings(AppCore& core, model::Settings next);

// A copy of the snapshot, changed by `change`, swapped in.
template <class Change>
void change_settings(AppCore& core, Change&& change) {
    model::Settings next = *core.settings;
    std::forward<Change>(change)(next);
    swap_settings(core, std::move(next));
}

}  // namespace kzo::app
