#pragma once
// What the request intake keeps between frames (IntakeState: the links waiting for an answer, the request
// channel, the upkeep records and the caches its answers read) and what an intake step reads and may change
// (IntakeContext: the tick's context, which an intake step hands on to the tick and the commands, with the
// intake's state and the few parts of the object it reads). The application object owns the state and
// builds the context for each call.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/intake/file_checks.hpp"
#include "app/core/intake/page_links.hpp"
#include "app/core/intake/pairing.hpp"
#include "app/core/intake/speed_share.hpp"
#include "app/core/intake/update_schedule.hpp"
#include "app/core/intake/video_lookups.hpp"
#include "app/core/intake/worker_notices.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "app/core/tick/tick_context.hpp"
#include "engine/net/adapter.hpp"
#include "ipc/server.hpp"
#include "platform/channel.hpp"

namespace kzo::app {

class NetWatch;

struct IntakeState {
    // Links waiting for an answer, and the request channel.
    std::vector<WaitingLink> file_info_windows;
    std::deque<WaitingLink> waiting_handoffs;
    platform::Receiver<ipc::IpcItem> requests;
    std::optional<platform::Sender<ipc::IpcItem>> request_sink;

    // Links whose address a download of the list has, waiting for the user's answer in the window, with
    // that download's id; and the one replay the answer lets past the check.
    struct DuplicateAsk {
        ipc::IpcRequest request;
        std::uint64_t existing = 0;
    };
    std::deque<DuplicateAsk> duplicate_asks;
    bool skip_duplicate_check_once = false;
    // A finished download's file looked at beside the window before its link counts as a duplicate: the
    // looks under way with the links waiting for each, and the last answer (gone: deleted from a folder
    // that is still there).
    struct FileLookSlot {
        std::mutex mutex;
        std::optional<bool> gone;  // under the mutex
    };
    struct FileLook {
        std::uint64_t id = 0;
        std::filesystem::path path;
        std::shared_ptr<FileLookSlot> slot;
        std::vector<ipc::IpcRequest> waiting;
    };
    struct LastFileLook {
        std::uint64_t id = 0;
        std::filesystem::path path;
        bool gone = false;
    };
    std::vector<FileLook> file_looks;
    std::optional<LastFileLook> last_file_look;
    // Click'n'Load: the receiver's start error, and the packages it took.
    std::optional<Notice> cnl_notice;
    PendingCnl pending_cnl;
    // A page's links that came in parts, until the last part.
    PagePartsBuffer page_parts;

    // Upkeep.
    std::optional<WorkerNotice> current_notice;  // shown until the user closes it
    SpeedShare speed_share;                      // the global limit between HTTP and torrents
    UpdateSchedule update_schedule;
    // Browser panel.
    VideoLookups video_lookups;
    // Automation answers.
    std::shared_ptr<PresenceCache> presence = std::make_shared<PresenceCache>();
    std::shared_ptr<FreeSpaceRecord> free_space = std::make_shared<FreeSpaceRecord>();
    std::shared_ptr<RemoteControl> remote_control;  // none: pairing answers "remote-off"
    // Network watch.
    std::shared_ptr<NetWatch> net_watch;  // made by the first follow_adapter unless set before
    net::AdapterBinding last_binding;     // what the previous pass read from the watch
    // The settings snapshot the engine's network options were last derived from.
    std::shared_ptr<const model::Settings> network_published;
};

struct IntakeContext : TickContext {
    IntakeState& intake;
    bool headless;  // no window: the intake adds handed-in links itself
    const std::optional<std::string>& downloads_folder_override;
    // Opens the link grabber with the links under the source's name (the object's step).
    std::function<void(const std::vector<FoundLink>&, std::string_view)> open_link_grabber;
};

}  // namespace kzo::app
