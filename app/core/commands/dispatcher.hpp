#pragma once
// Carrying out one command against the application object, on its owning thread. Nothing here waits:
// slow work goes to disk jobs, runs or windows; list changes only mark the list for the saver.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/commands/command.hpp"
#include "app/core/commands/command_context.hpp"
#include "app/core/list/selection.hpp"

namespace kzo::app {

// The downloads a command acts on: the whole selection when the row menu's download is in it (or there is
// none), else that download alone.
std::vector<std::uint64_t> command_targets(const ListState& list, std::optional<std::uint64_t> target);
std::vector<std::uint64_t> command_targets(const Selection& selection, std::optional<std::uint64_t> target);

// The one download of a command that needs one: the row menu's, else the only selected one.
std::optional<std::uint64_t> single_target(const ListState& list, std::optional<std::uint64_t> target);
std::optional<std::uint64_t> single_target(const Selection& selection, std::optional<std::uint64_t> target);

// Whether run_command carries the kind out itself (the others belong to their windows).
bool handled_here(CommandKind kind);

// The Test archive command's last text becomes the notice "Test archive" (the headless server's way: the
// window hands it over itself once its notice window is free).
void take_archive_test_message(const JobState& jobs, std::optional<Notice>& pending_notice);

// Logs "command {describe}" and carries it out; a malformed command or an index that names nothing does
// nothing.
void run_command(const CommandContext& ctx, const Command& command,
                 std::optional<std::uint64_t> target = std::nullopt);

}  // namespace kzo::app
