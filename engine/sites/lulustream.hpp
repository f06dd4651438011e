#pragma once
// The lulustream family: a video page names its player's source. A plain video file is taken; a stream
// playlist or a packed player script is a browser's work.

#include <memory>

#include "engine/request/site_handler.hpp"
#include "engine/sites/site_addresses.hpp"

namespace kzo::engine::sites {

inline constexpr std::string_view kLulustreamName = "lulustream";

std::shared_ptr<const SiteHandler> lulustream_handler(const SiteAddresses& addresses);

}  // namespace kzo::engine::sites
