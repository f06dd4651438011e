#pragma once
// The owning thread's housekeeping once a frame (or loop pass): everything that follows from work finished
// elsewhere since the previous call, in a fixed order, and the saving of the list at most once a second.
// It never waits: it polls, starts workers for slow work, and leaves the rest to the next call.

#include <chrono>
#include <optional>
#include <string>

#include "app/core/tick/tick_context.hpp"

namespace kzo::app {

void background_tick(const TickContext& ctx);

// Hands the list to the saver now; a hand-over that fails is shown at once and its text given back.
std::optional<std::string> save_list_now(const CommandContext& cmd, TickState& tick);
// A saver report: none is success; the same error twice in a row is shown once.
void show_save_error(TickState& tick, const std::optional<std::string>& error);

// The journal's records that the saver's last successful write holds leave it.
void drop_saved_journal(ListState& list, const model::FileSaver& saver);

// Asks for a frame no later than `delay` from now (the shortest request of a tick wins).
void ask_frame_after(TickState& tick, std::chrono::steady_clock::duration delay);

}  // namespace kzo::app
