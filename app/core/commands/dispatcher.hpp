#pragma once
// Carrying out one command against the application object, on its owning thread. Nothing here waits:
// slow work goes to disk jobs, runs or windows; list changes only mark the list for the saver.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/commands/command_context.hpp"
#include "app/core/view/commands.hpp"

namespace kzo::app {

// The downloads a command acts on (command_targets over the list's selection, app/core/view/commands.hpp).
std::vector<std::uint64_t> command_targets(const ListState& list, std::optional<std::uint64_t> target);

// The one download of a command that needs one (single_target over the list's selection).
std::optional<std::uint64_t> single_target(const ListState& list, std::optional<std::uint64_t> target);

// The Test archive command's last text becomes the notice "Test archive" (the headless server's way: the
// window hands it over itself once its notice window is free).
void take_archive_test_message(const JobState& jobs, std::optional<Notice>& pending_notice);

// Logs "command {describe}" and carries it out; a malformed command or an index that names nothing does
// nothing.
void run_command(const CommandContext& ctx, const Command& command,
                 std::optional<std::uint64_t> target = std::nullopt);

}  // namespace kzo::app
