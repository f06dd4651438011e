#pragma once
// Bringing the application object to rest: every running download stopped and saved, background jobs
// given their time to report, every link still waiting turned into a queued list item, the list written.
// Every wait has a limit; nothing the user handed in is lost.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/app_core.hpp"

namespace kzo::app {

using Deadline = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::seconds kStopWait{10};
inline constexpr std::chrono::milliseconds kDeadlineReserve{1200};
inline constexpr std::chrono::seconds kJobWait{2};
inline constexpr std::chrono::seconds kExtractionWait{3};
inline constexpr std::chrono::seconds kKeepAwakeWait{1};
inline constexpr std::chrono::seconds kDeletionWait{3};
// How long the core's workers are waited for once the list is written. One still running then (hung on a
// dead mount, say) is named in the log and the process ends at once, so nothing it holds goes from under it.
inline constexpr std::chrono::seconds kWorkerWaitAtExit{10};

// Runs once per object; a later call does nothing. `deadline` shortens every wait but the extraction's
// and the keep-awake answer's.
void shutdown_app(AppCore& core, std::optional<Deadline> deadline = std::nullopt);

// Before the program's services stop (the torrent session's stop takes a moment): every magnet still being
// looked up kept as a list item, then the list written. shutdown_app writes it again at its end.
bool save_list_before_stop(AppCore& core, std::optional<Deadline> deadline = std::nullopt);

// shutdown_app without a deadline, then the object goes.
void drop_app_core(std::unique_ptr<AppCore> core);

}  // namespace kzo::app
