/*
 * Words a stored failure according to the kind it holds, once for the window and once for the log,
 * and decides equality from those words.
 */
#include "app/core/update/update_failure.hpp"

#include "app/core/helpers/error_texts.hpp"

namespace kzo::app {

std::string update_failure_text(const UpdateFailure& failure) {
    if (const auto* job = std::get_if<JobFailure>(&failure.detail)) return job_failure_text(*job);
    // A step names no proxy: the update's requests that failed in a step are worded without one.
    if (const auto* step = std::get_if<FetchStepFailure>(&failure.detail))
        return install_error_text(step->error, std::nullopt);
    return install_failure_text(std::get<InstallFailure>(failure.detail));
}

std::string update_failure_log_text(const UpdateFailure& failure) {
    if (const auto* job = std::get_if<JobFailure>(&failure.detail)) return job_failure_log_text(*job);
    if (const auto* step = std::get_if<FetchStepFailure>(&failure.detail))
        return tools::fmt_install_error(step->error);
    return tools::fmt_install_error(std::get<InstallFailure>(failure.detail).error);
}

// The kinds are compared first, so two failures of different kinds are unequal even when they read
// the same. The shown texts are made in the language active during the comparison.
bool UpdateFailure::operator==(const UpdateFailure& other) const {
    return detail.index() == other.detail.index() &&
           update_failure_log_text(*this) == update_failure_log_text(other) &&
           update_failure_text(*this) == update_failure_text(other);
}

}  // namespace kzo::app
