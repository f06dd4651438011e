/*
 * A copied link is wrapped in a request that carries nothing but its address and then takes the
 * ordinary link intake.
 */
#include "app/core/intake/handoffs/clipboard_links.hpp"

#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/intake/intake_context.hpp"
#include "ipc/request.hpp"

namespace kzo::app {

void offer_clipboard_link(const LinkParts& links, std::string link) {
    ipc::IpcRequest request;
    request.url = std::move(link);
    (void)take_incoming_links(links, std::move(request));
}

}  // namespace kzo::app
