/*
 * Connects the open link grabber to the running app. On each frame it supplies the means to start
 * link checks and folder listings, which run as coroutines on the runtime and share a slot with
 * their caller. When the user answers, it empties the grabber and turns the state into downloads
 * unless the answer was to discard.
 */
#include "app/core/grabber_work.hpp"
#include "app/core/commands/services_request.hpp"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>

#include "app/core/categories/category_book.hpp"
#include "app/core/cnl_intake.hpp"
#include "app/core/commands/download_request.hpp"
#include "app/core/grabber/handover.hpp"
#include "app/core/grabber/lookups.hpp"
#include "engine/task/network_options.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

// The request a download of the link would send, with the link's referer, cookie and agent.
engine::EngineRequest link_request(const CommandContext& ctx, const GrabberLink& link) {
    // The result carries a bare runtime pointer, so callers test ctx.runtime first and the runtime
    // must outlive the look-up.
    RequestContext context = services_request_context(*ctx.settings, ctx.network, ctx.jobs.limiter,
                                                      ctx.ports.debrid.get(), ctx.clock);
    ipc::IpcRequest request;
    request.referer = link.offer.referer;
    request.cookies = link.offer.cookie;
    request.user_agent = link.offer.user_agent;
    request.is_private = link.offer.private_window;
    DownloadRequest built = build_download_request(context, link.address, std::nullopt, false, request);
    return engine::EngineRequest{std::move(built.options), std::move(built.headers), ctx.runtime.get()};
}

template <class Slot>
void spawn(platform::Runtime& runtime, asio::awaitable<void> task, std::shared_ptr<Slot> slot) {
    // Each task gets its own strand: its steps never overlap, while separate look-ups may run side
    // by side. The handler holds the slot until the task ends, and an exception stops here with a
    // log line.
    asio::co_spawn(asio::make_strand(runtime.executor()), std::move(task), [slot](std::exception_ptr thrown) {
        if (thrown) log::warn("kzo_app::grabber", "link grabber: a look-up ended by a fault");
    });
}

// Both starters return a reason when nothing was started and nullopt once the task is launched.
// They refer to ctx, so it must outlive them.
GrabberStarters starters(const CommandContext& ctx) {
    GrabberStarters start;
    start.check = [&ctx](const GrabberLink& link,
                         std::shared_ptr<LinkCheckSlot> slot) -> std::optional<std::string> {
        if (!ctx.runtime) return std::string("no runtime to look links up on");
        LinkTask task{link_request(ctx, link), link.address, ctx.repaint_fn()};
        spawn(*ctx.runtime, check_link(std::move(task), slot), slot);
        return std::nullopt;
    };
    start.list = [&ctx](const GrabberLink& link,
                        std::shared_ptr<ListingSlot> slot) -> std::optional<std::string> {
        if (!ctx.runtime) return std::string("no runtime to list folders on");
        ListingTask task{{link_request(ctx, link), link.address, ctx.repaint_fn()}, link.offer, false, {}};
        // An address that engine recognises as a listing source is listed as a package; any other
        // is read as a folder.
        if (auto source = engine::listing_source_of(link.address))
            spawn(*ctx.runtime, list_hub_package(std::move(task), std::move(*source), slot), slot);
        else
            spawn(*ctx.runtime, list_folder(std::move(task), slot), slot);
        return std::nullopt;
    };
    return start;
}

}  // namespace

bool grabber_frame_work(const CommandContext& ctx, const GrabberParts& parts) {
    if (!parts.grabber) return false;
    GrabberWorkInputs in;
    in.check_on = ctx.settings->grabber_check;
    in.categories_generation = parts.categories->generation();
    // Lets the frame work put further links through the same intake, where they are merged and
    // grouped like any others.
    in.add_links = [&parts](const std::vector<FoundLink>& links, std::string_view source) {
        open_link_grabber(parts, links, source);
    };
    return grabber_frame_work(*parts.grabber, starters(ctx), in);
}

std::vector<std::uint64_t> finish_grabber(const CommandContext& ctx, std::optional<GrabberState>& grabber,
                                          GrabberAnswer answer) {
    if (!grabber) return {};
    std::optional<GrabberState> state = std::move(grabber);
    // Moving from an optional leaves it engaged, so it needs this reset to count as closed. It
    // comes before the answer is looked at, so a second call finds nothing to hand over.
    grabber.reset();
    if (answer == GrabberAnswer::Discard) return {};
    // Any answer other than Start or Discard still hands the links over, but with the start flag
    // false.
    return hand_over_grabber(ctx, *state, answer == GrabberAnswer::Start);
}

}  // namespace kzo::app
