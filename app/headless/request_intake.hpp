#pragma once
// The headless loop's intake of requests from the IPC channel: a handed-over download goes into the list
// and starts (or waits in the first queue when asked for later); a query gets a clear refusal until its
// answers are served here.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/app_core.hpp"
#include "app/core/commands/add_downloads.hpp"
#include "ipc/request.hpp"

namespace kzo::headless {

// The destination of a requested download: the request's folder (absolute, without "." or ".." parts),
// else the folder chosen for this run, else the category's folder; the name made safe and fitted there.
std::expected<std::filesystem::path, app::RequestRefusal> request_destination(const app::AppCore& core,
                                                                              const ipc::IpcRequest& request,
                                                                              const std::string& url);

// One download request: added and started, or queued with `later`. The new item's id, or the refusal.
std::expected<std::uint64_t, app::RequestRefusal> take_download_request(app::AppCore& core,
                                                                        ipc::IpcRequest request);

// Takes every request waiting in the channel; true when one changed something.
bool take_requests(app::AppCore& core);

}  // namespace kzo::headless
