/*
 * Tests the label first by opening and closing a converter, so an unknown encoding gives none,
 * then lets ICU decode the bytes to UTF-16 and writes that out as UTF-8.
 */
#include "i18n/charset.hpp"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

namespace kzo::i18n {

std::optional<std::string> decode_with_charset(std::string_view bytes, const std::string& charset) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.c_str(), &status);
    if (U_FAILURE(status) || !converter) return std::nullopt;
    ucnv_close(converter);
    const icu::UnicodeString text(bytes.data(), static_cast<std::int32_t>(bytes.size()), charset.c_str());
    if (text.isBogus()) return std::nullopt;
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace kzo::i18n
