/*
 * Words two kinds of failure for display: a failed installation and a failed gallery check, the
 * latter by the alternative its variant holds.
 */
#include "app/core/helpers/window_job_failures.hpp"

#include "app/core/view/jobs/job_failure.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

std::string install_failed_text(std::string_view what, const InstallFailure& failure) {
    return i18n::format_named(i18n::translate("{what} could not be installed: {error}"),
                              {{"what", what}, {"error", install_failure_message(failure)}});
}

std::string gallery_check_failure_text(const GalleryCheckFailure& failure) {
    if (const auto* run = std::get_if<tools::ProcError>(&failure))
        return engine::run_error_text(tools::proc_error_message(*run));
    // std::get throws on a different alternative, so a kind added to the variant needs its own
    // branch above.
    return job_failure_text(JobFailure(std::get<ThreadNotStarted>(failure).reason));
}

}  // namespace kzo::app
