#pragma once
// Inside a remote ZIP from a Download File Info window: the window's look (started once the probe answered,
// once per address, only for a ".zip" Save As on an http or https address; a Save As that is no longer a ZIP
// drops it and the pick), the status line it gives the body, and the ZIP preview, the window's child
// ("zip-preview", "zip-preview-2", ... titled "Zip preview"): opened from the look's listing when it has one,
// else reading the table itself; OK keeps the ticked files as the window's pick (none ticked clears it),
// Cancel and the close box keep the pick as it was.

#include <cstdint>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/file_info_dialog.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// Whether the ZIP pick applies to the window now.
bool zip_pick_applies(const FileInfoState& s);

// The look kept in step with the window (each frame, before the body): dropped with the pick when the pick
// no longer applies, started once the probe answered for an address it has not run for; the status line.
void follow_zip_look(WindowModel& door, FileInfoState& s);

// For a window without a preview: whether its look has the listing (a preview opens at once), still looks or
// failed (its line), or has nothing to look at.
enum class ZipLookReady : std::uint8_t { Open, Looking, Nothing };
ZipLookReady start_zip_look(const FileInfoState& s);

// "zip-preview" for window 1, "zip-preview-<n>" for window n.
std::string zip_preview_id(std::uint32_t number);

// Opens the window's preview (replacing an open one): the look's listing when it has it, else a read of the
// table through the door; the current pick is ticked again, and the first `first_ticks` rows too.
void zip_preview_window(WindowModel& door, FileInfoState& s, std::uint64_t first_ticks = 0);

// Once a frame while the window has a preview: its listing taken up, the window shown, OK or Cancel applied.
void zip_preview_step(WindowModel& door, WindowsState& windows, Ui& root, FileInfoState& s);

}  // namespace kzo::window
