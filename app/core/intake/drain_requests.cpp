/*
 * Runs one pass of the intake work: it takes the queued requests from outside, then does the
 * regular duties in a fixed order. An answer that depends on work still under way is parked in
 * waiting_answers with a flag, and a later step sends it once the flag is true.
 */
#include "app/core/intake/drain_requests.hpp"

#include "app/core/intake/incoming_links.hpp"
#include "app/core/intake/link_duplicate.hpp"
#include "app/core/intake/network_pass.hpp"
#include "app/core/intake/notices.hpp"
#include "app/core/intake/queries.hpp"
#include "app/core/intake/speed_share.hpp"
#include "app/core/intake/update_schedule.hpp"
#include "app/core/intake/video_lookups.hpp"
#include "app/core/tick/background_tick.hpp"
#include "ipc/request.hpp"

namespace kzo::app {

bool take_requests(const IntakeContext& ctx) {
    if (!ctx.intake.requests) return false;
    bool changed = false;
    for (ipc::IpcItem& item : ctx.intake.requests.drain()) {
        // Its connection has answered "timeout" already: carrying it out now would contradict that.
        if (item.expired()) continue;
        std::string answer;
        // Comparing revisions before and after shows whether this request touched the list,
        // whichever path it took.
        const std::uint64_t revision = ctx.list.list_revision();
        // Cleared for each request, or a flag left by the previous one would hold back this
        // answer.
        ctx.intake.answer_after.reset();
        // A phone's request always waits for its answer, an add included.
        if (item.request.from_remote || ipc::is_query(item.request)) {
            answer = answer_query(ctx, std::move(item.request));
        } else {
            // A hand-off; its connection answered "ok" when it took it.
            auto added = take_incoming_links(ctx, std::move(item.request));
            answer = added ? *added : "ok";
        }
        if (auto after = std::move(ctx.intake.answer_after); after && item.reply)
            ctx.intake.waiting_answers.push_back(
                {std::move(*item.reply), std::move(answer), std::move(after)});
        else if (item.reply)
            (void)item.reply->send(std::move(answer));
        changed = changed || ctx.list.list_revision() != revision;
    }
    return changed;
}

void send_waiting_answers(const IntakeContext& ctx) {
    // `done` can be read without a null check, because answers are parked only with a flag that is
    // set.
    std::erase_if(ctx.intake.waiting_answers, [](WaitingAnswer& waiting) {
        if (!*waiting.done) return false;
        (void)waiting.reply.send(std::move(waiting.text));
        return true;
    });
}

void drain_requests(const IntakeContext& ctx) {
    if (take_requests(ctx) && ctx.face) ctx.face->request_repaint();
    take_file_look_answers(ctx);
    drop_stale_video_lookups(ctx);
    publish_network_settings(ctx);
    follow_adapter(ctx);
    restart_due_downloads(ctx);
    background_tick(ctx);
    // Comes after the background tick, so an answer whose work finished earlier in this pass goes
    // out now and not one pass later.
    send_waiting_answers(ctx);
    ctx.services->collect_remote_torrents(ctx.owner);
    ctx.services->collect_place_answers(ctx.owner);
    show_notices(ctx, ctx.headless);
    apply_download_limits(ctx);
    schedule_update_checks(ctx, ctx.headless);
    ctx.services->run_torrent_tick(ctx.owner);
}

}  // namespace kzo::app
