#pragma once
// The link grabber's share of the main window's frame on the application object: the look-ups and listings
// of its links started on the shared runtime with the request a download of each address would send, their
// results taken, and the window's answer carried out (the ticked links handed over, or the grabber dropped).

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/commands/command_parts.hpp"
#include "app/core/grabber/lookups.hpp"
#include "app/core/view/links/cnl_intake.hpp"

namespace kzo::app {

// Steps A to D of the grabber's frame while it is open; true while a look-up runs.
// The look-ups send what a start of the link would (settings, limiter, runtime) and repaint through `tell`;
// found links go in through `parts`.
bool grabber_frame_work(const Starter& st, const Tell& tell, const GrabberParts& parts);

// The answer: Add to queue and Start hand the ticked links over (Start runs the first queue when one exists
// and a download was added); every answer ends the grabber. The ids added.
std::vector<std::uint64_t> finish_grabber(const Store& store, const SettingsDoor& settings,
                                          const CorePorts& ports, const Tell& tell,
                                          std::optional<GrabberState>& grabber, GrabberAnswer answer);

}  // namespace kzo::app
