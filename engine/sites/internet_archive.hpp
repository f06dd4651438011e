#pragma once
// The Internet Archive: an item's "details/{id}" page is read through the item's file list (the metadata
// API) and leads to its "download/{id}/{file}" address; "details/{id}/{file}" goes there directly.

#include <memory>

#include "engine/request/site_handler.hpp"
#include "engine/sites/site_addresses.hpp"

namespace kzo::engine::sites {

std::shared_ptr<const SiteHandler> internet_archive_handler(const SiteAddresses& addresses);

}  // namespace kzo::engine::sites
