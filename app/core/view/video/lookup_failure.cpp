/*
 * Words a failed look-up by whichever failure the variant holds: the helper's run or the thread
 * start.
 */
#include "app/core/view/video/lookup_failure.hpp"

namespace kzo::app {

std::string lookup_failure_text(const LookupFailure& failure) {
    if (const auto* run = std::get_if<tools::ProcError>(&failure)) return tools::fmt_proc_error(*run);
    return platform::thread_start_failure_text(std::get<platform::ThreadStartFailure>(failure));
}

}  // namespace kzo::app
