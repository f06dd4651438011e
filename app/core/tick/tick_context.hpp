#pragma once
// What a step of the background tick reads and may change: the parts a command takes (command_parts.hpp),
// which a tick step hands on to the commands it runs, beside the tick's own state, the completion windows'
// state and the few members of the object it reads. Each step takes only the parts it reads. Built for each
// call by the application object; the references outlive it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/commands/command_context.hpp"  // the commands' state, which the steps change
#include "app/core/jobs/disk_workers.hpp"
#include "app/core/list/live_item.hpp"
#include "app/core/tick/completion_parts.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/tick/tick_state.hpp"
#include "ipc/request.hpp"

namespace kzo::app {

// A link waiting for the user's answer (an open Download File Info window or a waiting hand-off).
struct WaitingLink {
    std::string url;
    std::optional<std::string> file_name;  // carried by the download options
    std::optional<std::string> page;
    std::optional<std::string> referer;
    std::string source = "from the browser";  // how it came; the item's first log line names it
    std::optional<std::uint64_t> item_id;     // a window of an item already in the list
    // An open Download File Info window: its number (0 while the link waits), how often the same address
    // asked for it again (each brings it forward), and the request the link came with.
    std::uint32_t number = 0;
    std::uint32_t front_asks = 0;
    ipc::IpcRequest request = {};
    // The login the address was typed with, kept apart from `url` (which is shown and listed without it).
    std::optional<Login> login = {};
};

struct TickContext {
    Store store;
    SettingsDoor settings;
    Reach reach;
    const CorePorts& ports;
    Tell tell;
    ListSaving saving;
    TickState& tick;
    CompletionState& completion;
    const std::filesystem::path& default_download_folder;
    const std::vector<InterruptedMove>& interrupted_moves;  // the start-up's moves still settling
    const std::vector<WaitingLink>& file_info_windows;      // the open Download File Info windows
    // Takes what the start-up threads have sent (the object's step); true when something changed.
    std::function<bool()> poll_start_work;

    Starter starter() const { return {store, settings, reach, ports}; }
};

}  // namespace kzo::app
