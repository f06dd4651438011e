/*
 * Words a checklist line from its stored catalogue source and values each time it is asked, so
 * nothing worded in an earlier language is kept.
 */
#include "app/core/view/setup/integration_lines.hpp"

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

std::string check_not_started_words(const CheckNotStarted& why) {
    return why.refused ? platform::thread_start_failure_text(*why.refused) : "no threads";
}

std::string integration_line_text(const IntegrationLine& line) {
    // The order matters: a set-up's failure wins over the check's, and both over the text, which
    // such a line leaves empty.
    if (line.setup_failure)
        return i18n::format_named(i18n::translate("Setting it up failed: {error}"),
                                  {{"error", integration_failure_text(*line.setup_failure)}});
    if (line.not_started)
        return i18n::format_named(i18n::translate("The check could not start: {error}"),
                                  {{"error", check_not_started_words(*line.not_started)}});
    if (!line.browser) return std::string(i18n::translate(line.text));
    // Unset means the sentence names no browser; set but empty means it does, and the name is
    // unknown.
    const std::string browser =
        line.browser->empty() ? std::string(i18n::translate("Your browser")) : *line.browser;
    // Only the browser is filled in here, so a text with {version} needs the version set.
    if (!line.version) return i18n::format_named(i18n::translate(line.text), {{"browser", browser}});
    return i18n::format_named(i18n::translate(line.text), {{"browser", browser}, {"version", *line.version}});
}

}  // namespace kzo::app
