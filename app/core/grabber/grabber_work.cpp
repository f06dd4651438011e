/*
 * Connects the link grabber's state to the running application. For a frame it builds starters
 * that turn a link into a network request and spawn its look-up or listing on the shared runtime,
 * then passes them with the current settings to the frame work on the grabber's state. The tasks
 * answer through shared slots that a later frame reads. When the window is answered, the state is
 * taken out of its optional and either dropped or handed over to the download list.
 */
#include "app/core/grabber/grabber_work.hpp"
#include "app/core/commands/services_request.hpp"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>

#include "app/core/commands/download_request.hpp"
#include "app/core/grabber/handover.hpp"
#include "app/core/grabber/lookups.hpp"
#include "app/core/view/categories/category_book.hpp"
#include "app/core/view/links/cnl_intake.hpp"
#include "engine/task/network_options.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

// The request a download of the link would send, with the link's referer, cookie and agent.
engine::EngineRequest link_request(const Reach& reach, const model::Settings& settings, DebridPort* debrid,
                                   const platform::Clock* clock, const GrabberLink& link) {
    // The link's fields are put into an ordinary download request and sent through
    // build_download_request, so a look-up gets the same options and headers as a download. A
    // second way of building them here could make a server answer the two differently.
    RequestContext context = services_request_context(settings, reach.network, reach.limiter, debrid, clock);
    ipc::IpcRequest request;
    request.referer = link.offer.referer;
    request.cookies = link.offer.cookie;
    request.user_agent = link.offer.user_agent;
    request.is_private = link.offer.private_window;
    DownloadRequest built = build_download_request(context, link.address, std::nullopt, false, request);
    return engine::EngineRequest{std::move(built.options), std::move(built.headers), reach.runtime.get()};
}

template <class Slot>
void spawn(platform::Runtime& runtime, asio::awaitable<void> task, std::shared_ptr<Slot> slot) {
    // Each task runs on a strand of its own, so its steps don't overlap while different look-ups
    // can run side by side. The handler's copy of the slot keeps it alive until the task ends,
    // even if the link is gone by then. An exception stops here as a log line.
    asio::co_spawn(asio::make_strand(runtime.executor()), std::move(task), [slot](std::exception_ptr thrown) {
        if (thrown) log::warn("kzo_app::grabber", "link grabber: a look-up ended by a fault");
    });
}

// The starters are kept past this call's expression: they hold the parts by value.
GrabberStarters starters(const Starter& st, const Tell& tell) {
    // Holds a copy of the starter but asks for the settings at each call, so a changed setting
    // reaches the next look-up.
    const auto request = [st](const GrabberLink& link) {
        return link_request(st.reach, st.settings.now(), st.ports.debrid.get(), st.store.clock, link);
    };
    GrabberStarters start;
    start.check = [reach = st.reach, tell, request](
                      const GrabberLink& link,
                      std::shared_ptr<LinkCheckSlot> slot) -> std::optional<CheckRefusal> {
        // The refusal is returned before anything is spawned; the caller shows it on the link and
        // gets no answer in the slot.
        if (!reach.runtime) return CheckRefusal::NoRuntimeToLookUp;
        LinkTask task{request(link), link.address, tell.repaint_fn()};
        spawn(*reach.runtime, check_link(std::move(task), slot), slot);
        return std::nullopt;
    };
    start.list = [reach = st.reach, tell, request](
                     const GrabberLink& link,
                     std::shared_ptr<ListingSlot> slot) -> std::optional<CheckRefusal> {
        if (!reach.runtime) return CheckRefusal::NoRuntimeToList;
        ListingTask task{{request(link), link.address, tell.repaint_fn()}, link.offer, false, {}};
        // An address recognised as a listing source goes to the site's own listing; other folder
        // links are walked or read as a page.
        if (auto source = engine::listing_source_of(link.address))
            spawn(*reach.runtime, list_hub_package(std::move(task), std::move(*source), slot), slot);
        else
            spawn(*reach.runtime, list_folder(std::move(task), slot), slot);
        return std::nullopt;
    };
    return start;
}

}  // namespace

bool grabber_frame_work(const Starter& st, const Tell& tell, const GrabberParts& parts) {
    if (!parts.grabber) return false;
    GrabberWorkInputs in;
    in.check_on = st.settings.now().grabber_check;
    in.categories_generation = parts.categories->generation();
    // Capturing parts by reference is enough because the callback is used just during the call
    // below.
    in.add_links = [&parts](const std::vector<FoundLink>& links, const GrabberSource& source) {
        open_link_grabber(parts, links, source);
    };
    return grabber_frame_work(*parts.grabber, starters(st, tell), in);
}

std::vector<std::uint64_t> finish_grabber(const Store& store, const SettingsDoor& settings,
                                          const CorePorts& ports, const Tell& tell,
                                          std::optional<GrabberState>& grabber, GrabberAnswer answer) {
    if (!grabber) return {};
    // The state is moved out and the optional reset before any download is added, so the grabber
    // is closed on each answer. The reset is needed: a moved-from optional still holds a value.
    std::optional<GrabberState> state = std::move(grabber);
    grabber.reset();
    if (answer == GrabberAnswer::Discard) return {};
    return hand_over_grabber(store, settings, ports, tell, *state, answer == GrabberAnswer::Start);
}

}  // namespace kzo::app
