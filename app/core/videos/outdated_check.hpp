#pragma once
// A failed video or gallery run whose text says the program's own helper copy may be too old for the site:
// instead of failing, the download waits while a newer copy is looked for, and is tried again with it.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/commands/start_state.hpp"
#include "app/core/view/list/list_state.hpp"
#include "tools/helpers/updates/autoupdate.hpp"

namespace kzo::app {

// Starts the look-up of a newer own copy of the helper (the one started with `version`); its answer goes
// into the slot. `release` of the wait lets it go.
using HelperHealStarter =
    std::function<void(ToolKind helper, std::string version, std::shared_ptr<HelperLookupSlot> slot)>;

// True: the failure stands. False: the download now waits for the look-up (shown as Downloading).
bool check_outdated_helper(ListState& list, StartState& starting, std::uint64_t id,
                           const std::optional<std::filesystem::path>& tools,
                           const HelperHealStarter& start_heal);

// The look-up itself: a newer own copy already there or installed now, none, or the update's failure in
// the user's words ("{problem}. {advice}"). Updates at most once in 600 seconds for failing downloads.
asio::awaitable<HelperLookupAnswer> look_for_newer_helper(tools::UpdateContext context, ToolKind helper,
                                                          std::string failing_version);

}  // namespace kzo::app
