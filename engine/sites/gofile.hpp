#pragma once
// gofile: a content page "/d/{id}" is read through the site's content API. A guest account is made first
// ("accounts"), and its token signs the content request and the file's download.
//
// The handler keeps no state between requests, so the content id and the token ride along in the
// fragment of the API addresses (a fragment is never sent).

#include <memory>

#include "engine/request/site_handler.hpp"
#include "engine/sites/site_addresses.hpp"

namespace kzo::engine::sites {

inline constexpr std::string_view kGofileName = "gofile";

std::shared_ptr<const SiteHandler> gofile_handler(const SiteAddresses& addresses);

}  // namespace kzo::engine::sites
