/*
 * Replaces the bidi isolates of a UTF-8 string by nested embeddings in one pass over its decoded
 * code points. Text without isolates comes back unchanged, and text with nothing right to left
 * under a left-to-right interface just loses them. Otherwise a stack of directions follows the
 * open embeddings, the interface direction at its bottom, and each embedding is fenced by marks of
 * the direction around it.
 */
#include "ui/host/native_bidi.hpp"

#include <unicode/uchar.h>

#include <vector>

#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "platform/text/text.hpp"

namespace kzo::ui {

namespace {

constexpr char32_t kLrm = 0x200E, kRlm = 0x200F, kLre = 0x202A, kRle = 0x202B, kPdf = 0x202C;
constexpr char32_t kLri = 0x2066, kRli = 0x2067, kFsi = 0x2068, kPdi = 0x2069;

bool is_isolate_mark(char32_t c) {
    // The four marks are consecutive, U+2066 to U+2069, so one range test covers them.
    return c >= kLri && c <= kPdi;
}

// 0: left to right, 1: right to left.
char32_t mark_of(int dir) {
    return dir == 0 ? kLrm : kRlm;
}
char32_t embedding_of(int dir) {
    return dir == 0 ? kLre : kRle;
}

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = platform::next_code_point(text, pos);
        out.push_back(c.value);
        pos += c.length;
    }
    return out;
}

// The direction of the first strong character of the isolate opened at `open`, characters of nested
// isolates skipped; `fallback` when there is none before its PDI or the end.
int first_strong(const std::vector<char32_t>& cps, std::size_t open, int fallback) {
    int depth = 0;
    for (std::size_t i = open + 1; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (c == kLri || c == kRli || c == kFsi) {
            ++depth;
        } else if (c == kPdi) {
            // At depth 0 this PDI closes the isolate being examined, so the text after it has no
            // say.
            if (depth == 0) break;
            --depth;
        } else if (depth == 0) {
            // Digits, spaces and punctuation are not strong and are passed over: in "12 ab" the a
            // decides.
            const auto d = u_charDirection(static_cast<UChar32>(c));
            if (d == U_LEFT_TO_RIGHT) return 0;
            if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) return 1;
        }
    }
    return fallback;
}

}  // namespace

std::string native_bidi_text(std::string_view text, bool rtl) {
    const auto cps = code_points(text);
    bool has_isolate = false;
    for (char32_t c : cps) has_isolate = has_isolate || is_isolate_mark(c);
    if (!has_isolate) return std::string(text);
    std::string out;
    if (!rtl && !i18n::contains_right_to_left(text)) {
        for (char32_t c : cps) {
            if (!is_isolate_mark(c)) platform::append_utf8(out, c);
        }
        return out;
    }
    const int interface_dir = rtl ? 1 : 0;
    std::vector<int> stack{interface_dir};
    platform::append_utf8(out, mark_of(interface_dir));
    auto open = [&](int dir) {
        // A right-to-left run in left-to-right text gets LRM RLE here, and PDF LRM from close().
        platform::append_utf8(out, mark_of(stack.back()));
        platform::append_utf8(out, embedding_of(dir));
        stack.push_back(dir);
    };
    auto close = [&] {
        // The pop comes first so that the mark after the PDF has the direction outside the
        // embedding.
        stack.pop_back();
        platform::append_utf8(out, kPdf);
        platform::append_utf8(out, mark_of(stack.back()));
    };
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (c == U'\n') {
            out += '\n';
            // A line feed ends the bidi paragraph, so the interface direction is stated again for
            // the next line.
            platform::append_utf8(out, mark_of(interface_dir));
        } else if (c == kLri) {
            open(0);
        } else if (c == kRli) {
            open(1);
        } else if (c == kFsi) {
            // An isolate with no strong character, such as a plain number, takes the direction
            // around it.
            open(first_strong(cps, i, stack.back()));
        } else if (c == kPdi) {
            if (stack.size() > 1) close();  // an unmatched PDI is dropped
        } else {
            platform::append_utf8(out, c);
        }
    }
    while (stack.size() > 1) close();
    return out;
}

std::string native_bidi_text(std::string_view text) {
    return native_bidi_text(text, i18n::active_language_is_right_to_left());
}

}  // namespace kzo::ui
