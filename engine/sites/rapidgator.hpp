#pragma once
// rapidgator: the free-download flow of a file page. The page's file id starts the site's timer; a timer
// that asks for a wait or a captcha is a browser's work, a refused one is the site not giving the file now.

#include <memory>

#include "engine/request/site_handler.hpp"
#include "engine/sites/site_addresses.hpp"

namespace kzo::engine::sites {

inline constexpr std::string_view kRapidgatorName = "rapidgator";

std::shared_ptr<const SiteHandler> rapidgator_handler(const SiteAddresses& addresses);

}  // namespace kzo::engine::sites
