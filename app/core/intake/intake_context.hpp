#pragma once
// What the request intake keeps between frames (IntakeState: the links waiting for an answer, the request
// channel, the upkeep records and the caches its answers read) and what the request pass reads and may
// change (IntakeContext: the intake's state and the few parts of the object it reads, beside the commands'
// context (`cmd`) and the tick's (`pass`), which the pass hands on to the tick). Every other intake step
// takes only the parts it reads, or one of the records below that the context hands out: a link's way in
// takes LinkParts. The application object owns the state and builds the context for each call.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/commands/download_places.hpp"
#include "app/core/intake/disk_facts.hpp"
#include "app/core/intake/file_info_retarget.hpp"
#include "app/core/intake/lookup_state.hpp"
#include "app/core/intake/page_parts.hpp"
#include "app/core/intake/speed_share_state.hpp"
#include "app/core/intake/update_schedule_state.hpp"
#include "app/core/intake/worker_notice.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "app/core/scheduler/power_step.hpp"
#include "app/core/tick/tick_context.hpp"
#include "app/core/view/links/duplicate_state.hpp"
#include "app/core/view/links/links.hpp"
#include "engine/net/addresses/adapter.hpp"
#include "ipc/server.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

class NetWatch;
class RemoteControl;

// An answer kept until the work its request started is done (`done`, when set) and, when that work changed
// the list, until the list saver has written the list with it (`saved_write`: the saver's job number).
struct WaitingAnswer {
    platform::Sender<std::string> reply;
    std::string text;
    std::shared_ptr<const bool> done;
    std::optional<std::uint64_t> saved_write;
    // The downloads the request added: withdrawn when the answer finds its caller told "timeout" already.
    std::vector<std::uint64_t> added;
};

struct IntakeState {
    // Links waiting for an answer, and the request channel.
    std::vector<WaitingLink> file_info_windows;
    std::deque<WaitingLink> waiting_handoffs;
    std::vector<FileInfoRetarget> file_info_retargets;  // started downloads a window moved or dropped
    platform::Receiver<ipc::IpcItem> requests;
    std::optional<platform::Sender<ipc::IpcItem>> request_sink;
    // Set by a request whose answer waits for its work (a removal for its downloads to stop); the answer
    // then waits in `waiting_answers` until the flag is up.
    std::shared_ptr<const bool> answer_after;
    std::vector<WaitingAnswer> waiting_answers;

    // Click'n'Load: the receiver's start error, and the packages it took.
    std::optional<Notice> cnl_notice;
    PendingCnl pending_cnl;
    // A page's links that came in parts, until the last part.
    PagePartsBuffer page_parts;
    // Browser links that duplicate a download: the looks at finished files and the questions.
    DuplicateState duplicates;

    // Upkeep.
    std::optional<WorkerNotice> current_notice;  // shown until the user closes it
    SpeedShare speed_share;                      // the global limit between HTTP and torrents
    UpdateSchedule update_schedule;
    // Browser panel.
    VideoLookups video_lookups;
    // Video pages the browser sent for the video window, until the window takes them.
    std::vector<ipc::IpcRequest> video_pages;
    // Automation answers.
    std::shared_ptr<PresenceCache> presence = std::make_shared<PresenceCache>();
    std::shared_ptr<FreeSpaceRecord> free_space = std::make_shared<FreeSpaceRecord>();
    std::shared_ptr<RemoteControl> remote_control;  // none: pairing answers "remote-off"
    // Network watch.
    std::shared_ptr<NetWatch> net_watch;  // made by the first follow_adapter unless set before
    net::AdapterBinding last_binding;     // what the previous pass read from the watch
};

// Opens the link grabber with the links under the source's name (the object's step).
using LinkGrabberOpener = std::function<void(const std::vector<FoundLink>&, std::string_view)>;

// What a link's or a video's way into the list reads and changes: the intake's state (the duplicate
// questions, the looks at the disk, the Download File Info windows, the pages' links), the commands' parts
// that add, start and stop, the folders a download goes to, whether there is a window to ask in, what
// shows a download the list holds already (the completion windows' state and the tick's memory of the runs)
// and the grabber a page's links open in. It refers into the context that made it (`IntakeContext::links`),
// so it lives no longer than that one.
struct LinkParts {
    IntakeState& intake;
    Store store;
    SettingsDoor settings;
    Reach reach;
    const CorePorts& ports;
    Tell tell;
    ListSaving saving;
    CompletionState& completion;
    const TickState& tick;
    DownloadFolders folders;
    bool headless;  // no window: the intake adds handed-in links itself
    const LinkGrabberOpener& open_link_grabber;

    Starter starter() const { return {store, settings, reach, ports}; }
};

struct IntakeContext {
    CommandContext cmd;  // its parts are what a link's way in hands on to the commands
    TickContext pass;
    IntakeState& intake;
    PowerState& power;  // the scheduler's; the pass runs its power step inside the tick
    bool headless;      // no window: the intake adds handed-in links itself
    const std::optional<std::string>& downloads_folder_override;
    LinkGrabberOpener open_link_grabber;

    DownloadFolders folders() const { return {downloads_folder_override, pass.default_download_folder}; }
    LinkParts links() const {
        return {intake,     cmd.store,       cmd.settings, cmd.reach, cmd.ports, cmd.tell,
                cmd.saving, pass.completion, pass.tick,    folders(), headless,  open_link_grabber};
    }
};

}  // namespace kzo::app
