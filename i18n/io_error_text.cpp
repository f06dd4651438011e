#include "i18n/io_error_text.hpp"

#include "i18n/active_language.hpp"
#include "i18n/named_values.hpp"
#include "i18n/translate.hpp"

namespace kzo::i18n {

std::string io_error_text(const platform::IoError& error) {
    // A text changed after the error was made is no longer its reason's sentence: it is shown as it reads.
    if (!error.reason || error.text != platform::io_reason_english(*error.reason)) return error.text;
    return format_named_values(
        translate_with_context(language_index(), kFailureContext, error.reason->source),
        error.reason->values);
}

}  // namespace kzo::i18n
