#include "app/core/intake/links/page_links.hpp"

#include <algorithm>
#include <unordered_set>

#include "engine/net/addresses/url.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::intake";

std::size_t filled(const PartCollection& page) {
    return static_cast<std::size_t>(
        std::ranges::count_if(page.slots, [](const auto& slot) { return slot.has_value(); }));
}

std::string parts_text(const PartCollection& page) {
    return std::to_string(filled(page)) + " of " + std::to_string(page.count) + " parts";
}

bool valid_marker(const ipc::LinksPart& part) {
    const bool id_ok =
        !part.batch.empty() && part.batch.size() <= 64 && std::ranges::all_of(part.batch, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        });
    return id_ok && part.count >= 1 && part.count <= kMaxPageParts && part.index < part.count;
}

PartCollection& open_page(PagePartsBuffer& buffer, const ipc::IpcRequest& request, const ipc::LinksPart& part,
                          std::chrono::steady_clock::time_point now) {
    if (buffer.pages.size() >= kMaxGatheredPages) {
        auto oldest = std::ranges::min_element(buffer.pages, {}, &PartCollection::last_part);
        log::info(kLogTarget, "browser integration: a page's links dropped, " + parts_text(*oldest) +
                                  " in (more pages' links came meanwhile)");
        buffer.pages.erase(oldest);
    }
    PartCollection page;
    page.batch = part.batch;
    page.count = part.count;
    page.request = request;
    page.request.links.clear();
    page.request.page_images.clear();
    page.slots.resize(part.count);
    page.started = now;
    buffer.pages.push_back(std::move(page));
    return buffer.pages.back();
}

bool same_host(const net::Url& a, const net::Url& b) {
    return platform::equal_ignoring_ascii_case(a.host(), b.host());
}

}  // namespace

bool link_set_still_waiting(const PartCollection& set, std::chrono::steady_clock::time_point now) {
    if (now < set.started || now - set.started < kPagePartsExpiry) return true;
    log::warn("kzo_app::linkparts",
              "browser integration: a page's links dropped, " + parts_text(set) + " came");
    return false;
}

void drop_stale_page_links(PagePartsBuffer& buffer, std::chrono::steady_clock::time_point now) {
    std::erase_if(buffer.pages,
                  [&](const PartCollection& page) { return !link_set_still_waiting(page, now); });
}

PartOutcome gather_page_links(PagePartsBuffer& buffer, ipc::IpcRequest& request,
                              std::chrono::steady_clock::time_point now) {
    drop_stale_page_links(buffer, now);
    std::optional<ipc::LinksPart> part = std::move(request.links_part);
    request.links_part.reset();
    if (!part || !valid_marker(*part)) return NotAPart{};
    auto found = std::ranges::find_if(buffer.pages, [&](const PartCollection& page) {
        return page.batch == part->batch && page.count == part->count;
    });
    PartCollection& page = found != buffer.pages.end() ? *found : open_page(buffer, request, *part, now);
    page.slots[part->index] = PartCollection::Slot{std::move(request.links), std::move(request.page_images)};
    request.links.clear();
    request.page_images.clear();
    page.last_part = now;
    if (filled(page) < page.count) return PartsWaiting{filled(page), page.count};

    PartsComplete done{std::move(page.request)};
    for (auto& slot : page.slots) {
        std::ranges::move(slot->links, std::back_inserter(done.request.links));
        std::ranges::move(slot->page_images, std::back_inserter(done.request.page_images));
    }
    log::info(kLogTarget, "browser integration: a page's " + std::to_string(done.request.links.size()) +
                              " links came in " + std::to_string(page.count) + " parts");
    buffer.pages.erase(buffer.pages.begin() + (&page - buffer.pages.data()));
    return done;
}

std::vector<FoundLink> page_link_entries(const std::vector<std::string>& links,
                                         const std::optional<std::string>& referer,
                                         const std::optional<std::string>& cookies,
                                         const std::optional<std::string>& user_agent, bool private_window,
                                         const std::vector<std::string>& page_images) {
    const std::unordered_set<std::string> pictures(page_images.begin(), page_images.end());
    const std::optional<net::Url> page = referer ? net::Url::parse(*referer) : std::nullopt;
    std::vector<FoundLink> out;
    out.reserve(links.size());
    for (const std::string& text : links) {
        FoundLink link;
        link.address = text;
        link.referer = referer;
        link.user_agent = user_agent;
        link.private_window = private_window;
        link.page_image = pictures.contains(text);
        if (cookies && page) {
            auto address = net::Url::parse(text);
            // Cookies of an https page never travel over plain http, nor to another host.
            if (address && same_host(*address, *page) &&
                (page->scheme() != "https" || address->scheme() == "https"))
                link.cookie = cookies;
        }
        out.push_back(std::move(link));
    }
    return out;
}

}  // namespace kzo::app
