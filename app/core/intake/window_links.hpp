#pragma once
// The steps a window program takes for a request handed in from outside (a second start, the browser's
// host, the command line): a hidden start does nothing more, a window name opens that window, a page's
// links and torrents go to their windows, a bare start brings the main window forward, and a web address is
// added, started or queued by the request and the settings. Windows are asked for through the face.

#include <optional>
#include <string>

#include "ipc/request.hpp"

namespace kzo::app {

struct IntakeContext;

// The add's answer line when a download was added (or refused).
std::optional<std::string> take_window_links(const IntakeContext& ctx, ipc::IpcRequest request);

// http, https, ftp, ftps or ftpes, by the address's scheme (any letter case).
bool is_web_address(std::string_view url);
// A magnet link or a path or address ending in ".torrent" (any letter case).
bool is_torrent_source(std::string_view url);

}  // namespace kzo::app
