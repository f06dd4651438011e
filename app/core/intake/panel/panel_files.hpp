#pragma once
// Whether a finished file the browser panel asks about is still there, and where. The operations on it
// (open it, show it in its folder, copy it for pasting, share it) are desktop port methods the window
// overrides; without a desktop (the headless server, or no file manager) each ask fails cleanly.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/core/intake/handoffs/window_links.hpp"
#include "app/core/ports/hand_off_failure.hpp"

namespace kzo::app {

// The cache's answer, else the disk's: true when the file cannot be found. A cached "not there" holds even
// when the file has come back, until the cache is refreshed.
bool file_unavailable(std::optional<bool> cached, const std::filesystem::path& file);

// The path made absolute against the current folder; as given when that fails.
std::filesystem::path absolute_or_given(const std::filesystem::path& file);

// What puts a file on the desktop's clipboard; the window program sets it once it has a display.
using FileClipboardWriter = std::function<std::expected<void, ClipboardError>(const std::filesystem::path&)>;
void set_file_clipboard_writer(FileClipboardWriter writer);

// Puts the file (made absolute) on the clipboard for pasting, under a program-wide guard, and logs the
// outcome; in the off-screen test mode only logs. A failure is ClipboardBusy, NoClipboard or ClipboardFailed.
std::expected<void, HandOffFailure> copy_file_to_clipboard(const std::filesystem::path& file,
                                                           std::optional<bool> test_mode = std::nullopt);

}  // namespace kzo::app
