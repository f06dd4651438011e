#include "i18n/text_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/text.hpp"

namespace kzo::i18n {

std::string lower_text(std::string_view text) {
    std::string valid = platform::lossy_utf8(text);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace kzo::i18n
