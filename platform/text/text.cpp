/*
 * Reads and writes UTF-8, percent escapes and quoted text over borrowed views, with no state kept
 * between calls. decode_utf8 alone judges what is well formed; validity, counting, trimming, the
 * lossy copy and quoting reach it directly or through a thin wrapper, so they agree on malformed
 * bytes. On its length of 0 a caller either stops, as the trims do, or steps one byte and
 * substitutes U+FFFD, which keeps a walk moving. Percent decoding works on plain bytes: one loop
 * serves the lenient and the strict form, and file_uri_path uses the strict one.
 */
#include "platform/text/text.hpp"

#include "platform/text/quoted_list.hpp"

#include <cstdint>

namespace kzo::platform {

// The caller must pass i below text.size(), as the first byte is read unchecked. On a return of 0,
// cp may be unset or hold a partial value, so test the length before using it. The lead byte gives
// the length and top bits, and each later byte adds six: E2 82 AC goes 0x2, 0x82, 0x20AC.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, which would otherwise read past the end of a sequence cut short.
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The bit patterns alone let bad values through: E0 80 AF adds up to 0x2F, below the 0x800
    // that three bytes must reach, ED A0 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

std::string to_ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

namespace {

// Decodes into `out`; false at a "%" without two hexadecimal digits when `strict`, or at a NUL it gives.
bool decode_percent(std::string_view text, bool strict, std::string& out) {
    // Enough for any result, since an escape shrinks from three bytes to one.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must lie inside the text; -1 stands for a missing digit as well as a
            // wrong one, so "%4" at the end counts as no escape.
            const int hi = i + 2 < text.size() ? hex_digit_value(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                if (strict && hi == 0 && lo == 0) return false;
                out.push_back(static_cast<char>(hi * 16 + lo));
                // Two here and one from the loop pass the whole escape. The byte it gave is not
                // read again, so "%2541" becomes "%41" and not "A".
                i += 2;
                continue;
            }
            if (strict) return false;
        }
        out.push_back(text[i]);
    }
    return true;
}

}  // namespace

std::string percent_decoded(std::string_view text) {
    std::string out;
    // The result can be ignored: without strict the loop has no failing path.
    decode_percent(text, false, out);
    return out;
}

std::optional<std::string> strictly_percent_decoded(std::string_view text) {
    std::string out;
    // On failure out may hold the part decoded so far, which is dropped here.
    if (!decode_percent(text, true, out)) return std::nullopt;
    return out;
}

std::optional<std::string> file_uri_path(std::string_view uri) {
    constexpr std::string_view kScheme = "file:";
    if (uri.size() < kScheme.size() || !equal_ignoring_ascii_case(uri.substr(0, kScheme.size()), kScheme))
        return std::nullopt;
    uri.remove_prefix(kScheme.size());
    if (uri.starts_with("//")) {
        uri.remove_prefix(2);
        // The host ends at the first slash, and that slash stays as the start of the path:
        // "localhost/a%20b" leaves "/a%20b", which decodes to "/a b".
        const std::size_t slash = uri.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = uri.substr(0, slash);
        if (!host.empty() && !equal_ignoring_ascii_case(host, "localhost")) return std::nullopt;
        uri.remove_prefix(slash);
    } else if (uri.size() < 2) {
        return std::nullopt;  // "file:/" names no file
    }
    // Tested before decoding, so a raw "?" or "#" is refused while "%3F" and "%23" can still put
    // these characters in the path.
    if (!uri.starts_with('/') || uri.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    return strictly_percent_decoded(uri);
}

std::string to_ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

CodePoint next_code_point(std::string_view text, std::size_t pos) {
    char32_t cp;
    std::size_t n = decode_utf8(text, pos, cp);
    // The length of 1 is what lets code_point_count end on malformed text; a 0 would hold it in
    // place.
    if (n == 0) return {kReplacementCharacter, 1};
    return {cp, n};
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // ASCII needs no decoding: most paths and names are, and the list sorts 100,000 of them.
    std::size_t ascii = 0;
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
    // Cutting here splits no sequence, because each ASCII byte is a whole one.
    out.append(bytes.substr(0, ascii));
    char32_t cp;
    for (std::size_t i = ascii; i < bytes.size();) {
        std::size_t n = decode_utf8(bytes, i, cp);
        if (n == 0) {
            append_utf8(out, kReplacementCharacter);
            // Only one byte is passed, so a cut sequence such as E2 82 gives two replacements.
            // Each takes three bytes, and the result can outgrow the space reserved.
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += next_code_point(text, pos).length) ++n;
    return n;
}

bool is_single_character(std::string_view text) {
    // Must come first: decode_utf8 would read a byte that is not there. For other texts its 0 on
    // failure can't equal the size.
    if (text.empty()) return false;
    char32_t cp;
    return decode_utf8(text, 0, cp) == text.size();
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    char32_t cp;
    return decode_utf8(text, i, cp);
}

// The lead byte carries the length mark and top bits, the others six bits each: U+FFFD becomes EF
// BF BD. Surrogates and values above 0x10FFFF are not checked for.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = decode_utf8(text, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string_view trim_unicode_space_start(std::string_view text) {
    std::size_t i = 0;
    char32_t cp;
    while (i < text.size()) {
        std::size_t n = decode_utf8(text, i, cp);
        // The length is tested first because cp means nothing when it is 0.
        if (n == 0 || !is_space(cp)) break;
        i += n;
    }
    return text.substr(i);
}

std::string_view trim_unicode_space_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // Step back to the start of the last sequence (at most 4 bytes).
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        char32_t cp;
        std::size_t n = decode_utf8(text, start, cp);
        // The sequence must fill exactly the bytes stepped over. In a space followed by a stray
        // 0x80 the step back reaches the space, whose length of 1 is not 2, so nothing is trimmed.
        if (n != end - start || !is_space(cp)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_unicode_space(std::string_view text) {
    return trim_unicode_space_start(trim_unicode_space_end(text));
}

std::string_view trim_ascii_whitespace(std::string_view text) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

std::string debug_quoted(std::string_view text) {
    static constexpr std::string_view kHex = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {  // a text that is no UTF-8 stays one in the quote
            out += "\\u{fffd}";
            ++i;
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        // Moved on before the switch, since its cases continue the outer loop directly.
        i += length;
        switch (c) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        // C0 and C1 controls and DEL are shown by code point.
        std::uint32_t cp = c;
        // C1 controls take two bytes in UTF-8, so they need decoding: C2 85 gives 0x85. Lead bytes
        // of longer sequences are 0xE0 or more, so they miss the control range below and the
        // sequence is copied whole.
        if (length == 2) cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(sequence[1]) & 0x3Fu);
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            out += "\\u{";
            if (cp >= 16) out += kHex[cp >> 4];
            out += kHex[cp & 0xF];
            out += '}';
        } else {
            out += sequence;
        }
    }
    return out + "\"";
}

namespace {

template <class Text>
std::string quoted_list_of(std::span<const Text> items) {
    std::string out = "[";
    // The separator goes before each item but the first, so an empty list gives "[]".
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + debug_quoted(items[i]);
    return out + "]";
}

}  // namespace

std::string debug_quoted_list(std::span<const std::string_view> items) {
    return quoted_list_of(items);
}

std::string debug_quoted_list(std::span<const std::string> items) {
    return quoted_list_of(items);
}

std::string lower_hex(std::string_view bytes) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // A negative char would shift to a negative index; as unsigned, 0xFF gives 15 twice, "ff".
        const auto b = static_cast<unsigned char>(c);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0xF]);
    }
    return out;
}

}  // namespace kzo::platform
