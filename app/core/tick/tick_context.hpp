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
#include "app/core/tick/completion_parts.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/tick/tick_state.hpp"
#include "app/core/view/links.hpp"
#include "app/core/view/list/live_item.hpp"
#include "ipc/request.hpp"

namespace kzo::app {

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
