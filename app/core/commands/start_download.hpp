#pragma once
// Starting or resuming one list download by its kind, and the checks around a start that need the whole
// application: a destination another download shares, the speed share of helper-program runs, and the
// wait for a helper update.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/commands/start_state.hpp"
#include "app/core/view/list/live_item.hpp"

namespace kzo::model {
struct Settings;
}  // namespace kzo::model

namespace kzo::app {

// The parts (command_parts.hpp).
struct Store;
struct Starter;
struct CommandState;
struct CorePorts;

// The list with each download's in-memory facts; `running` and `live_bytes` from its task.
std::vector<LiveItem> live_items(const Store& store);
LiveItem live_item(const Store& store, const model::Item& item);

// Starts the download unless it runs, is complete (a gallery aside) or is being moved. `show`: the user
// asked, so its progress window may open. Every outcome is told through the item.
void start_download(const Starter& st, std::uint64_t id, bool show);

// Asks for the download's progress window unless one is asked for already; `unasked`: not the user's own
// act in the program, so the window comes up without the focus.
void open_progress_window(CommandState& commands, const model::Settings& settings, std::uint64_t id,
                          bool unasked = false);

// True: start now. False: another list download has the same destination (letter case aside) and this one
// has no data yet; the start now waits for the place lookup. Without a place lookup the download takes a
// free name beside the shared one at once and starts (true).
bool check_destination_free(const Store& store, const CorePorts& ports, std::uint64_t id, bool show);

// The per-download limit the download runs with now: the user's override, else its own limit.
LimitPair per_download_limit(const Store& store, const model::Settings& settings, std::uint64_t id);

// An equal part of the shared cap for `others` + 1 runs, never under 1024 bytes per second.
std::uint64_t speed_share(std::uint64_t shared_cap, std::size_t others);

// The limit a helper-program run of download `id` gets: its own, lowered to its share of the shared cap.
LimitPair capped_limit_for(const Starter& st, std::uint64_t id);

// Whether the run's handed limit is above what it should get now (a higher share never counts).
bool needs_new_limit(const Starter& st, const model::Item& item);

// Before a helper-program run of download `id` starts: records what it starts with and answers the pair to
// hand it. A restart for new limits keeps the user's override; any other start drops it.
LimitPair register_run_limit(const Starter& st, std::uint64_t id);

// After download `id` started: the other running runs whose share dropped are restarted with new limits.
void share_speed_cap(const Starter& st, std::uint64_t id);

// Drops the download's wait for a helper update; a waiting download that does not run becomes Stopped.
void forget_helper_update_wait(const Store& store, std::uint64_t id,
                               std::string_view why = "the helper update ended");

}  // namespace kzo::app
