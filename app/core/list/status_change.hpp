#pragma once
// The one rule for a change of a download's status: what goes with it (the error text, the time of the
// last try) and the debug line that records it. The list's set_status applies it and bumps the revision;
// code that settles a lone item (a run's end, a check's end) applies it and leaves the bump to its caller.

#include <chrono>
#include <string>
#include <string_view>

#include "model/item.hpp"

namespace kzo::app {

// "Queued", "Downloading", "Stopped", "Complete", "Error": the names the list file uses.
std::string_view status_name(model::DownloadStatus status);

// Sets `status` on the item. Downloading starts a try: the error goes and the last try is `now`. Error keeps
// `why` as the error (an empty one keeps the error the item has) and is a try of its own unless a run was
// going. Other statuses leave the error as it is. A change logs "download N: [From] -> [To]: why".
void apply_status(model::Item& item, model::DownloadStatus status, std::string_view why,
                  std::chrono::system_clock::time_point now);

}  // namespace kzo::app
