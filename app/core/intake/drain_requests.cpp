#include "app/core/intake/drain_requests.hpp"

#include "app/core/intake/incoming_links.hpp"
#include "app/core/intake/network_pass.hpp"
#include "app/core/intake/notices.hpp"
#include "app/core/intake/queries.hpp"
#include "app/core/intake/speed_share.hpp"
#include "app/core/intake/update_schedule.hpp"
#include "app/core/intake/video_lookups.hpp"
#include "app/core/tick/background_tick.hpp"
#include "ipc/request.hpp"

namespace kzo::app {

bool take_requests(AppCore& core) {
    if (!core.requests) return false;
    bool changed = false;
    for (ipc::IpcItem& item : core.requests.drain()) {
        // Its connection has answered "timeout" already: carrying it out now would contradict that.
        if (item.expired()) continue;
        std::string answer;
        const std::uint64_t revision = core.list_revision();
        if (ipc::is_query(item.request)) {
            answer = answer_query(core, std::move(item.request));
        } else {
            // A hand-off; its connection answered "ok" when it took it.
            auto added = take_incoming_links(core, std::move(item.request));
            answer = added ? *added : "ok";
        }
        if (item.reply) (void)item.reply->send(std::move(answer));
        changed = changed || core.list_revision() != revision;
    }
    return changed;
}

void drain_requests(AppCore& core) {
    if (take_requests(core) && core.face) core.face->request_repaint();
    drop_stale_video_lookups(core);
    publish_network_settings(core);
    follow_adapter(core);
    restart_due_downloads(core);
    background_tick(core.tick_context());
    show_notices(core, core.headless);
    apply_download_limits(core);
    schedule_update_checks(core, core.headless);
}

}  // namespace kzo::app
