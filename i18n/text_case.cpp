#include "i18n/text_case.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/text/text.hpp"

namespace kzo::i18n {

namespace {

// The length of a caseless UTF-8 sequence at `at` that formatted cells carry (General Punctuation: the
// direction isolates and marks and the narrow spaces; the no-break space; Arabic-Indic digits and
// separators), else 0. Such texts keep the short way: lowering leaves those sequences as they are.
std::size_t caseless_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const std::size_t left = text.size() - at;
    if (left >= 2 && byte(0) == 0xC2 && byte(1) == 0xA0) return 2;
    // U+0660..U+066C and U+06F0..U+06F9.
    if (left >= 2 && byte(0) == 0xD9 && byte(1) >= 0xA0 && byte(1) <= 0xAC) return 2;
    if (left >= 2 && byte(0) == 0xDB && byte(1) >= 0xB0 && byte(1) <= 0xB9) return 2;
    // U+2000..U+206F.
    if (left >= 3 && byte(0) == 0xE2 && (byte(1) == 0x80 || byte(1) == 0x81) && byte(2) >= 0x80 &&
        byte(2) <= 0xBF && (byte(1) == 0x80 || byte(2) <= 0xAF))
        return 3;
    return 0;
}

// Whether `text` is ASCII but for caseless sequences: then lowering is the ASCII letters' alone.
bool lowers_byte_by_byte(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = caseless_length(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void lower_ascii(std::string& text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i)
        if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
}

void append_full_lower(std::string& out, std::string_view text) {
    std::string valid = platform::lossy_utf8(text);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    u.toLower(icu::Locale::getRoot());
    u.toUTF8String(out);
}

}  // namespace

void append_lower_text(std::string& out, std::string_view text) {
    // The list lowers every name it sorts or filters and every formatted cell it filters: those skip the
    // conversions.
    if (lowers_byte_by_byte(text)) {
        const std::size_t start = out.size();
        out.append(text);
        lower_ascii(out, start);
        return;
    }
    append_full_lower(out, text);
}

void lower_tail(std::string& text, std::size_t from) {
    if (lowers_byte_by_byte(std::string_view(text).substr(from))) {
        lower_ascii(text, from);
        return;
    }
    const std::string tail = text.substr(from);
    text.resize(from);
    append_full_lower(text, tail);
}

std::string lower_text(std::string_view text) {
    std::string out;
    append_lower_text(out, text);
    return out;
}

std::string sentence_start(std::string_view text) {
    std::string valid = platform::lossy_utf8(text);
    if (valid.empty()) return valid;
    char32_t first = 0;
    const std::size_t length = platform::decode_utf8(valid, 0, first);
    const UChar32 titled = u_totitle(static_cast<UChar32>(first));
    if (titled == static_cast<UChar32>(first)) return valid;
    std::string out;
    icu::UnicodeString(titled).toUTF8String(out);
    out.append(valid, length);
    return out;
}

}  // namespace kzo::i18n
