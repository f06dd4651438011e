/*
 * Words a helper fetch's failure from its error, proxy and optional name through the shared
 * install error texts. The name decides the form: without one, all three functions come down to
 * the problem's text alone.
 */
#include "app/core/view/jobs/install_failure.hpp"

#include "app/core/view/jobs/error_texts.hpp"

namespace kzo::app {

std::string install_failure_text(const InstallFailure& failure) {
    return install_error_text(failure.error, failure.proxy);
}

Problem install_failure_problem(const InstallFailure& failure) {
    if (!failure.name) return {install_failure_text(failure), std::nullopt};
    return {install_failure_text(failure), install_error_advice(failure.error, *failure.name, failure.proxy)};
}

std::string install_failure_message(const InstallFailure& failure) {
    if (!failure.name) return install_failure_text(failure);
    return install_error_message(failure.error, *failure.name, failure.proxy);
}

}  // namespace kzo::app
