#pragma once
// A video that plays in Google Drive's viewer reaches the browser extension as a stream from Google's
// media hosts, the Drive file's id in its query: the download is then the Drive file itself.

#include <optional>
#include <string>

#include "ipc/request.hpp"

namespace kzo::app {

// The address to download instead of the request's `url` (the Drive file's view page, or the page or
// referer when already one), none when the capture is not Drive's.
std::optional<std::string> drive_view_address(const ipc::IpcRequest& request);

}  // namespace kzo::app
