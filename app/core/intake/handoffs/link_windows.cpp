#include "app/core/intake/handoffs/link_windows.hpp"

#include "app/core/intake/intake_context.hpp"
#include "app/core/view/links/handed_link.hpp"
#include "app/core/view/links/link_helpers.hpp"
#include "app/core/view/links/links.hpp"
#include "app/core/view/list/address_login.hpp"
#include "engine/resolve/listing.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "tools/video/site_addresses.hpp"

namespace kzo::app {

std::optional<std::uint64_t> download_to_reveal(const ListState& list, std::string_view text) {
    const std::string_view wanted = platform::trim_unicode_space(text);
    if (wanted.empty()) return std::nullopt;
    const std::string page = tools::video_page_address(wanted);
    const auto& items = list.items();
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        if (item->url == wanted || item->url == page) return item->id;
    return std::nullopt;
}

void reveal_download(const std::shared_ptr<AppFace>& face, const ListState& list, std::string_view text) {
    const std::optional<std::uint64_t> id = download_to_reveal(list, text);
    if (!id || !face) return;
    face->request_window(WindowRequest{WindowKind::RevealRow, id});
}

bool open_listing_in_grabber(
    const std::function<void(const std::vector<FoundLink>&, std::string_view)>& open_link_grabber,
    const std::shared_ptr<AppFace>& face, const ipc::IpcRequest& request, const HandedLink& link) {
    if (!link.is_web() || request.name || request.post) return false;
    if (!engine::listing_source_of(*link.address)) return false;
    FoundLink entry;
    // The listing's sites take no login: one written in the address is dropped, never shown nor kept.
    AddressLogin split = split_address_login(*link.address);
    entry.address = split.login ? std::move(split.url) : link.text;
    entry.referer = request.referer;
    entry.cookie = request.cookies;
    entry.user_agent = request.user_agent;
    entry.private_window = request.is_private;
    if (face) face->request_repaint();
    // Opening the grabber brings its window to the front.
    if (open_link_grabber) open_link_grabber({entry}, i18n::translate("Address typed"));
    return true;
}

}  // namespace kzo::app
