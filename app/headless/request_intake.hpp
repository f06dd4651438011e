#pragma once
// A local client's download request as the headless server takes it (the link intake's add, with the
// request's own name and folder under the safe-path rules).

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

}  // namespace kzo::headless
