#pragma once
// The headless loop's intake of requests from the IPC channel: every hand-off goes to the link intake,
// every query is answered with one line, in arrival order.

#include <cstdint>
#include <expected>

#include "app/core/app_core.hpp"
#include "app/core/commands/add_downloads.hpp"
#include "ipc/request.hpp"

namespace kzo::headless {

// One download request as a local client hands it in: added and started, or queued with `later`. The new
// item's id, or the refusal.
std::expected<std::uint64_t, app::RequestRefusal> take_download_request(app::AppCore& core,
                                                                        ipc::IpcRequest request);

// Takes every request waiting in the channel; true when one changed the list or the settings.
bool take_requests(app::AppCore& core);

}  // namespace kzo::headless
