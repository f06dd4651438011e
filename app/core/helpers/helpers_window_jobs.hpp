#pragma once
// The jobs the helper programs window asks for, as one typed request: install an own copy, check for
// updates, go back to the earlier copy, choose one's own program or runtime, take such a choice back, or
// write the automatic-update switch. Each runs on the runtime or a thread of its own and leaves its
// outcome in the window's slot; one that cannot start leaves why at once, so no slot waits for ever.

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "app/core/helpers/helpers_window_state.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "tools/helpers/updates/autoupdate.hpp"

namespace kzo::app {

// Takes the user's choice of `kind` (JsRuntime: the runtime) out of programs.json.
JobDone drop_chosen_program(const std::filesystem::path& tools, tools::ToolKind kind);
// Writes updates.json's "auto" under the updates lock, waiting for it.
JobDone save_auto_updates(const std::filesystem::path& tools, bool on);

// Starts `job` with `context` (none: the program has no tools folder or runtime).
// Its threads belong to `threads`, which joins them at shutdown.
void start_helpers_job(OwnedThreads& threads, std::optional<tools::UpdateContext> context, HelpersJob job,
                       HelperJobSlot slot);

}  // namespace kzo::app
