#pragma once
// The two texts that sum the list up for the status strip and the tray tooltip.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/core/view/list/visible_rows.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// "{count}, {speed}" over the downloads with a running transfer (those `live` knows); none when nothing
// runs. A running download whose speed is 0 still counts.
std::optional<std::string> downloading_summary(std::span<const model::Item> items, const LiveLookup& live);

// Which limits are in force: the per-download one of the settings and `all_limit`, the limit for all
// downloads together in bytes per second (none when it is off). None when neither is.
std::optional<std::string> speed_limiter_summary(const model::Settings& settings,
                                                 std::optional<std::uint64_t> all_limit);

}  // namespace kzo::app
