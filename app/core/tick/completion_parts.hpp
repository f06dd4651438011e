#pragma once
// What the step that closes the completed downloads' progress windows reads and changes, apart from the
// completion windows' own header so that the window's door, which reads those records, does not take in
// the command parts. Built by the tick for each call; the references outlive it.

#include <memory>
#include <vector>

#include "app/core/commands/command_parts.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "model/settings.hpp"

namespace kzo::app {

struct TickState;
struct WaitingLink;

// The state a command changes, the face its windows are asked of, the settings (read through the object's
// pointer: a when-done action may swap them), the completion windows' state, the tick's memory of the runs
// (a "Download complete" window shows its run's notes) and the open Download File Info windows (a download
// one of them added waits for its answer).
struct CompletionParts {
    Store store;
    Tell tell;
    const std::shared_ptr<const model::Settings>& settings;
    CompletionState& completion;
    const TickState& tick;
    const std::vector<WaitingLink>& file_info_windows;
};

}  // namespace kzo::app
