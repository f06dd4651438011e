#include "app/core/helpers/window_job_failures.hpp"

#include "app/core/helpers/error_texts.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

Problem install_failure_problem(const InstallFailure& failure) {
    return {install_error_text(failure.error, failure.proxy),
            install_error_advice(failure.error, failure.name, failure.proxy)};
}

std::string install_failure_message(const InstallFailure& failure) {
    return install_error_message(failure.error, failure.name, failure.proxy);
}

std::string install_failed_text(std::string_view what, const InstallFailure& failure) {
    return i18n::format_named(i18n::translate("{what} could not be installed: {error}"),
                              {{"what", what}, {"error", install_failure_message(failure)}});
}

std::string gallery_check_failure_text(const GalleryCheckFailure& failure) {
    if (const auto* run = std::get_if<tools::ProcError>(&failure)) return tools::fmt_proc_error(*run);
    return "no thread";
}

}  // namespace kzo::app
