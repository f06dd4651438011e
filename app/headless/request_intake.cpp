/*
 * Passes a local client's request on to the core's add path and returns the new item's id, 0 if
 * none came back, or the refusal.
 */
#include "app/headless/request_intake.hpp"

#include "app/core/intake/api_actions.hpp"

namespace kzo::headless {

std::expected<std::uint64_t, app::RequestRefusal> take_download_request(app::AppCore& core,
                                                                        ipc::IpcRequest request) {
    auto added = app::add_requested_download(core, std::move(request));
    if (!added) return std::unexpected(added.error());
    return added->id.value_or(0);
}

}  // namespace kzo::headless
