#pragma once
// mediafire: a file page carries the download button whose address is the file (written out, or
// base64 in the button's data-scrambled-url).

#include <memory>

#include "engine/request/site_handler.hpp"
#include "engine/sites/site_addresses.hpp"

namespace kzo::engine::sites {

inline constexpr std::string_view kMediafireName = "mediafire";

std::shared_ptr<const SiteHandler> mediafire_handler(const SiteAddresses& addresses);

}  // namespace kzo::engine::sites
