#pragma once
// The owning thread's housekeeping once a frame (or loop pass): everything that follows from work finished
// elsewhere since the previous call, in a fixed order, and the saving of the list at most once a second.
// It never waits: it polls, starts workers for slow work, and leaves the rest to the next call.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/core/tick/follow_ups.hpp"
#include "app/core/tick/tick_context.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::app {

// The tick comes in two halves because the loop pass runs the scheduler's power step, a floor above,
// between them (`run_loop_tick` in app/core/loop_pass.hpp): it reads what the first half settled, and
// the second half shows and saves what it changed. `background_tick` is both halves with no power step
// between, for a test of the tick alone.
struct TickHalf {
    Finished finished;     // what ended in this pass
    bool running = false;  // a download runs: the pass asks for the next frame
};
TickHalf tick_before_power_step(const TickContext& ctx);
void tick_after_power_step(const TickContext& ctx, const TickHalf& half);
void background_tick(const TickContext& ctx);

// The archive tests' share of a pass: a completed download that waits for its archive test leaves
// `completed`, and one whose test (or the fetch of its damaged parts) ended joins it.
void archive_test_step(const Starter& st, const std::shared_ptr<AppFace>& face,
                       std::vector<std::uint64_t>& completed);

// Hands the list to the saver now; a hand-over that fails is shown at once and its error given back.
std::optional<platform::IoError> save_list_now(const Store& store, const ListSaving& saving, TickState& tick);
// A saver report: none is success; the same error twice in a row is shown once, worded as the notice is.
void show_save_error(TickState& tick, const std::optional<platform::IoError>& error);

// The journal's records that the saver's last successful write holds leave it.
void drop_saved_journal(ListState& list, const model::FileSaver& saver);

// Asks for a frame no later than `delay` from now (the shortest request of a tick wins).
void ask_frame_after(TickState& tick, std::chrono::steady_clock::duration delay);

}  // namespace kzo::app
