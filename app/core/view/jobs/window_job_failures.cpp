/*
 * Words a gallery check's failure for display: a process error returns first, so `std::get` then
 * finds the variant's only other alternative.
 */
#include "app/core/view/jobs/window_job_failures.hpp"

#include "app/core/view/jobs/job_failure.hpp"

namespace kzo::app {

std::string gallery_check_failure_text(const GalleryCheckFailure& failure) {
    if (const auto* run = std::get_if<tools::ProcError>(&failure))
        return engine::run_error_text(tools::proc_error_message(*run));
    return job_failure_text(JobFailure(std::get<ThreadNotStarted>(failure).reason));
}

}  // namespace kzo::app
