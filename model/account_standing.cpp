/*
 * Picks one translated phrase for an account's standing, checking for a missing answer before it
 * reads each value.
 */
#include "model/account_standing.hpp"

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::model {

std::string account_standing_text(const AccountStanding& standing) {
    if (!standing.premium)
        return std::string(i18n::translate("the service doesn't say whether it is premium"));
    if (!*standing.premium) return std::string(i18n::translate("free account: links need premium"));
    if (!standing.seconds_left) return std::string(i18n::translate("premium"));
    // Whole days, rounded down: 172799 seconds gives 1, anything under 86400 gives 0.
    return i18n::format_named(i18n::translate("premium, {days} days left"),
                              {{"days", std::to_string(*standing.seconds_left / 86400)}});
}

}  // namespace kzo::model
