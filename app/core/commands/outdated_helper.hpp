#pragma once
// Whether the failure text of a helper-program run (yt-dlp, gallery-dl) says the program's copy of the
// helper is too old for the site, so that looking for a newer one is worth a try.

#include <string_view>

#include "app/core/commands/start_state.hpp"

namespace kzo::app {

// True when the text names a symptom of an old copy and nothing that a newer one cannot change (a
// certificate refusal, a video the site itself refuses). Only yt-dlp and gallery-dl are judged; time-outs
// and connection failures are the caller's to rule out first.
bool failure_points_at_old_helper(ToolKind helper, std::string_view failure_text);

}  // namespace kzo::app
