/*
 * Translates the sentence pattern first and fills it afterwards, so a translation has to keep the
 * placeholders {what} and {error} unchanged.
 */
#include "app/core/helpers/install_failed_text.hpp"

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

std::string install_failed_text(std::string_view what, const InstallFailure& failure) {
    return i18n::format_named(i18n::translate("{what} could not be installed: {error}"),
                              {{"what", what}, {"error", install_failure_message(failure)}});
}

}  // namespace kzo::app
