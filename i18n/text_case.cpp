#include "i18n/text_case.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/text/text.hpp"

namespace kzo::i18n {

void append_lower_text(std::string& out, std::string_view text) {
    // Plain ASCII lowers byte by byte, as the full mapping would; the list lowers every name it sorts or
    // filters, so the common case skips the conversions.
    if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const std::size_t start = out.size();
        out.append(text);
        for (std::size_t i = start; i < out.size(); ++i)
            if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
        return;
    }
    std::string valid = platform::lossy_utf8(text);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    u.toLower(icu::Locale::getRoot());
    u.toUTF8String(out);
}

std::string lower_text(std::string_view text) {
    std::string out;
    append_lower_text(out, text);
    return out;
}

}  // namespace kzo::i18n
