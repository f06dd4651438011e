#pragma once
// The steps a window program takes for a request handed in from outside (a second start, the browser's
// host, the command line): a hidden start does nothing more, a window name opens that window, a page's
// links and torrents go to their windows, a bare start brings the main window forward, and a web address is
// added, started or queued by the request and the settings. Windows are asked for through the face.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ipc/request.hpp"

namespace kzo::app {

struct LinkParts;

// The add's answer line when a download was added (or refused).
std::optional<std::string> take_window_links(const LinkParts& links, ipc::IpcRequest request);

// Small helpers of the intake.

// Why a file did not reach the clipboard: the platform cannot, or what went wrong.
struct ClipboardError {
    enum class Kind : std::uint8_t { Unsupported, Failed } kind = Kind::Unsupported;
    std::string text;
};
// "Unsupported", or Failed("...") with the text quoted as a debug string.
std::string clipboard_error_debug(const ClipboardError& error);
// Logs "clipboard: {path} not copied ({debug form})" as a warning.
void log_clipboard_failure(const std::filesystem::path& file, const ClipboardError& error);

// The crash test's freeze: the calling thread waits for ever.
[[noreturn]] void freeze_forever();

}  // namespace kzo::app
