#pragma once
// Which helper programs are there, found off the window thread: the setup wizard's quick presence check
// (yt-dlp, ffmpeg, the program's own Node.js) and the full scan the helper-programs, video and gallery
// windows show. Both run on a short-lived thread "helpers: what is there" and answer on a channel the
// window polls; a window that has gone makes the answer fall away unread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/core/helpers/jobs.hpp"
#include "app/core/view/jobs/helpers_window_rows.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/setup/helper_presence.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

inline constexpr std::string_view kHelpersProbeThread = "helpers: what is there";

// The presence check itself: whether each finder found a program; versions and paths are dropped.
HelperPresence helper_presence(const std::filesystem::path& tools, std::uint8_t tag);
// helper_presence on its own thread, the answer sent on `answer`.
void probe_setup_helpers(OwnedThreads& owner, platform::Sender<HelperPresence> answer,
                         std::filesystem::path tools, std::uint8_t tag);

// Starts a scan for the view (at once when it is not to run in the background); `generation` counts the
// changes of installed helper programs. A view without a tools folder starts nothing.
void probe_helpers_thread(HelpersView& view, std::uint64_t generation);
void store_helpers_scan(HelpersView& view, HelpersState scan);
// The probe's answer when it has come (within `wait`; zero does not wait): stored and the probe dropped.
// A probe whose thread ended without answering is dropped too. True when a scan was stored.
bool take_helpers_scan(HelpersView& view, std::chrono::milliseconds wait = std::chrono::milliseconds(0));

}  // namespace kzo::app
