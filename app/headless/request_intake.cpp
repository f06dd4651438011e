#include "app/headless/request_intake.hpp"

#include "app/core/intake/api_actions.hpp"
#include "app/core/intake/incoming_links.hpp"
#include "app/core/intake/queries.hpp"

namespace kzo::headless {

std::expected<std::uint64_t, app::RequestRefusal> take_download_request(app::AppCore& core,
                                                                        ipc::IpcRequest request) {
    auto added = app::add_requested_download(core, std::move(request));
    if (!added) return std::unexpected(added.error());
    return added->id.value_or(0);
}

bool take_requests(app::AppCore& core) {
    if (!core.requests) return false;
    // Only the loop without a window takes requests here.
    core.headless = true;
    // The flag may be set already; a change here is told by the list's own counters too.
    const bool dirty_before = core.list_dirty;
    core.list_dirty = false;
    bool changed = false;
    for (ipc::IpcItem& item : core.requests.drain()) {
        // Its connection has answered "timeout" already: carrying it out now would contradict that.
        if (item.expired()) continue;
        std::string answer;
        if (ipc::is_query(item.request)) {
            answer = app::answer_query(core, std::move(item.request));
        } else {
            // A hand-off; its connection answered "ok" when it took it.
            auto added = app::take_incoming_links(core, std::move(item.request));
            answer = added ? *added : "ok";
        }
        if (item.reply) (void)item.reply->send(std::move(answer));
        changed = changed || core.list_dirty;
    }
    core.list_dirty = core.list_dirty || dirty_before;
    return changed;
}

}  // namespace kzo::headless
