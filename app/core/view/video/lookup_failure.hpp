#pragma once
// A video look-up's failure as the panel's answer and the video window keep it until they word it.

#include <string>
#include <variant>

#include "platform/runtime/thread_start_failure.hpp"
#include "tools/helpers/run_captured.hpp"

namespace kzo::app {

// Why a look-up failed: yt-dlp's run, or the thread it never got.
using LookupFailure = std::variant<tools::ProcError, platform::ThreadStartFailure>;
// Its text in the helper's own words (English), which the answer's explanation reads.
std::string lookup_failure_text(const LookupFailure& failure);

}  // namespace kzo::app
