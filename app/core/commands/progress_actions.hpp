#pragma once
// What the progress windows ask of the core, carried out once per frame after every window is drawn (so an
// action may drop windows without disturbing the drawing loop): pausing, "Stop and keep", resuming,
// cancelling, a download's own limit and a torrent's upload limit, a torrent's file choice, the name for
// the finished file, closing and hiding. Also the facts the windows show that only the core knows: the
// limit holding a download back now and the limit its run applies. Runs on the owning thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/core/commands/command_context.hpp"
#include "app/core/commands/start_state.hpp"
#include "app/core/view/commands/window_records.hpp"
#include "engine/failure/download_failure.hpp"

namespace kzo::app {

// A torrent's stored upload limit, bytes per second: the torrent engine's own range, so what is stored is
// what the engine applies.
inline constexpr std::uint64_t kMinUploadLimit = 16384;
inline constexpr std::uint64_t kMaxUploadLimit = 2147483647;

// A torrent's file choice applied to its download (the torrent files' one rule).
using FileChoiceFn = std::function<void(std::uint64_t id, const PendingFileChoice& choice)>;

// Carries out the frame's actions in window order; an action for a download no longer listed does nothing.
void apply_progress_actions(const Starter& st,
                            std::span<const std::pair<std::uint64_t, ProgressAction>> actions,
                            const FileChoiceFn& choose_files = {});

// The limit that holds the download back now: its run's own, or the one for all downloads when that is on
// and lower than the own limit shared by every running download; none without a run.
std::optional<ShownLimit> shown_limit_of(const Store& store, const model::Settings& settings,
                                         std::uint64_t id);

ProgressFacts progress_facts(const Store& store, const model::Settings& settings, std::uint64_t id);

// Every progress window of the download goes.
void drop_progress_windows(CommandState& commands, std::uint64_t id);

}  // namespace kzo::app
