#pragma once
// Unfinished ".part" files an earlier recording of the same live stream left: empty ones removed, the
// others kept aside under numbered recording names before yt-dlp records again, so nothing is lost.

#include <expected>
#include <string>
#include <vector>

#include "tools/runs/run_progress.hpp"

namespace kzo::tools {

// The failure that ends the run when a leftover cannot be kept aside (or is no MPEG-TS), worded where the
// run's failure is shown or logged.
std::expected<void, engine::RunError> handle_unfinished_live(const std::vector<std::string>& args,
                                                             RunState& state);

}  // namespace kzo::tools
