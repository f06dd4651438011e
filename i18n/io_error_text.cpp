#include "i18n/io_error_text.hpp"

#include <algorithm>

#include "i18n/active_language.hpp"
#include "i18n/named_values.hpp"
#include "i18n/translate.hpp"

namespace kzo::i18n {

std::string io_reason_text(const platform::IoReason& reason) {
    const std::size_t language = language_index();
    // In English the sentence reads as the error's text always did, with no isolates round its values.
    if (language == kEnglishIndex) return platform::io_reason_english(reason);
    // A worded value's own placeholders take the reason's values, as in its English.
    auto values = reason.values;
    for (auto& [name, value] : values)
        if (std::ranges::find(reason.worded_values, name) != reason.worded_values.end())
            value =
                format_named_values(translate_with_context(language, kFailureContext, value), reason.values);
    return format_named_values(translate_with_context(language, kFailureContext, reason.source), values);
}

std::string io_error_text(const platform::IoError& error) {
    // A text changed after the error was made is no longer its reason's sentence: it is shown as it reads.
    const platform::IoReason* reason = error.current_reason();
    return reason ? io_reason_text(*reason) : error.text;
}

}  // namespace kzo::i18n
