#pragma once
// A page's links from the browser: the browser host cuts a long list over several requests, each marked
// with its batch, index and count; the parts are gathered here until the page is whole. And the grabber
// records those links become, with the page's cookies only where they belong.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/intake/page_parts.hpp"
#include "app/core/view/links/links.hpp"
#include "ipc/request.hpp"

namespace kzo::app {

// At most four pages at once, in the order they opened.
inline constexpr std::size_t kMaxGatheredPages = 4;
inline constexpr std::uint32_t kMaxPageParts = 256;
inline constexpr std::chrono::seconds kPagePartsExpiry{60};

struct PartsComplete {
    ipc::IpcRequest request;
};
struct PartsWaiting {
    std::size_t filled = 0;
    std::uint32_t count = 0;
    bool operator==(const PartsWaiting&) const = default;
};
struct NotAPart {};
using PartOutcome = std::variant<PartsComplete, PartsWaiting, NotAPart>;

// Keep: less than a minute since the page's first part came, or a clock that went back. Else the warning
// with the parts that came, and false: the incomplete page is dropped.
bool link_set_still_waiting(const PartCollection& set, std::chrono::steady_clock::time_point now);
// The owning thread's pass over the gathered pages, in order.
void drop_stale_page_links(PagePartsBuffer& buffer, std::chrono::steady_clock::time_point now);

// Expires pages a minute old, then takes the request's part marker out (always) and files
// its links; the page's request with every link in part order once the last part came.
PartOutcome gather_page_links(PagePartsBuffer& buffer, ipc::IpcRequest& request,
                              std::chrono::steady_clock::time_point now);

// One grabber record per link, in order: the request's referrer, agent and private mark, a picture mark for
// the page's images; the cookies only for a link on the referrer's host whose scheme is no weaker.
std::vector<FoundLink> page_link_entries(const std::vector<std::string>& links,
                                         const std::optional<std::string>& referer,
                                         const std::optional<std::string>& cookies,
                                         const std::optional<std::string>& user_agent, bool private_window,
                                         const std::vector<std::string>& page_images);

}  // namespace kzo::app
