/*
 * Fills message patterns and decides whether the inserted values need bidirectional isolates.
 * `format_named` splits the pattern into pieces, scans them to make one decision for the whole
 * message, then joins them, passing values through `isolate_text` when marks are needed. The
 * scanners walk UTF-8 by code point and keep no state between calls.
 */
#include "i18n/message_format.hpp"

#include <unicode/uchar.h>

#include <vector>

#include "platform/text/text.hpp"

namespace kzo::i18n {

namespace {

bool is_isolate_initiator(char32_t c) {
    return c == kLri || c == kRli || c == kFsi;
}
bool is_embedding_initiator(char32_t c) {
    return c == kLre || c == kRle || c == kLro || c == kRlo;
}

bool is_bidi_mark(char32_t c) {
    return c == kLrm || c == kRlm || c == kAlm || is_embedding_initiator(c) || c == kPdf ||
           is_isolate_initiator(c) || c == kPdi;
}

bool contains_bidi_mark(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        platform::CodePoint c = platform::next_code_point(text, pos);
        if (is_bidi_mark(c.value)) return true;
        pos += c.length;
    }
    return false;
}

}  // namespace

// Stops at the first strong right-to-left character. Arabic-Indic digits are of class AN, so a
// text of digits alone does not count.
bool contains_right_to_left(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        platform::CodePoint c = platform::next_code_point(text, pos);
        UCharDirection direction = u_charDirection(static_cast<UChar32>(c.value));
        if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) return true;
        pos += c.length;
    }
    return false;
}

// Depth counts open isolates. It starts from the initiator checked here and the loop returns once
// it is back at 0 with text left, so the decrement cannot go below zero. FSI a PDI b FSI c PDI is
// refused at b, although it starts and ends like one isolate.
bool is_whole_isolate(std::string_view text) {
    if (text.empty() || !is_isolate_initiator(platform::next_code_point(text, 0).value)) return false;
    std::size_t depth = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (depth == 0 && pos != 0) return false;  // the first isolate closed before the end
        platform::CodePoint c = platform::next_code_point(text, pos);
        if (is_isolate_initiator(c.value)) {
            ++depth;
        } else if (c.value == kPdi) {
            --depth;
        }
        pos += c.length;
    }
    return depth == 0;
}

std::string isolate_text(char32_t opening, std::string_view text) {
    enum class Open { Embedding, Isolate };
    std::string out;
    out.reserve(text.size() + 8);
    platform::append_utf8(out, opening);
    // Open marks in nesting order, so that closers can be matched and missing ones added innermost
    // first.
    std::vector<Open> stack;
    std::size_t open_isolates = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        platform::CodePoint c = platform::next_code_point(text, pos);
        std::string_view raw = text.substr(pos, c.length);
        pos += c.length;
        if (is_embedding_initiator(c.value)) {
            stack.push_back(Open::Embedding);
            out.append(raw);
        } else if (is_isolate_initiator(c.value)) {
            stack.push_back(Open::Isolate);
            ++open_isolates;
            out.append(raw);
        } else if (c.value == kPdf) {
            // A PDF closes an embedding only when that is the innermost open mark; it cannot reach
            // past an isolate, so there it is dropped.
            if (!stack.empty() && stack.back() == Open::Embedding) {
                stack.pop_back();
                out.append(raw);
            }
        } else if (c.value == kPdi) {
            // With an isolate known to be on the stack, the loop below meets it before the stack
            // runs empty. Embeddings opened inside that isolate are closed first: LRI a RLE b PDI
            // becomes LRI a RLE b PDF PDI.
            if (open_isolates == 0) continue;
            while (stack.back() == Open::Embedding) {
                platform::append_utf8(out, kPdf);
                stack.pop_back();
            }
            stack.pop_back();
            --open_isolates;
            out.append(raw);
        } else {
            out.append(raw);
        }
    }
    while (!stack.empty()) {
        platform::append_utf8(out, stack.back() == Open::Isolate ? kPdi : kPdf);
        stack.pop_back();
    }
    platform::append_utf8(out, kPdi);
    return out;
}

std::string format_named(std::string_view pattern, std::span<const NamedValue> values) {
    const std::vector<platform::PatternPiece> pieces = platform::pattern_pieces(pattern, values);
    // One right-to-left piece, or one value with marks of its own, switches isolation on for every
    // value, since it can reorder its neighbours too.
    bool isolate = false;
    for (const platform::PatternPiece& piece : pieces) {
        if (contains_right_to_left(piece.text) || (piece.is_value && contains_bidi_mark(piece.text))) {
            isolate = true;
            break;
        }
    }

    std::string out;
    out.reserve(pattern.size() + 16);
    for (const platform::PatternPiece& piece : pieces) {
        if (!piece.is_value || !isolate) {
            out.append(piece.text);
        } else if (piece.text.empty()) {
            // an empty value adds nothing, not even marks
        } else if (is_whole_isolate(piece.text)) {
            platform::CodePoint first = platform::next_code_point(piece.text, 0);
            // Takes off the initiator and the closing PDI, which is 3 bytes in UTF-8, because
            // `isolate_text` adds both again. LRI 12 PDI is 8 bytes, so the inner text is the 2
            // bytes from offset 3.
            std::string_view inner = piece.text.substr(first.length, piece.text.size() - first.length - 3);
            out += isolate_text(first.value, inner);
        } else {
            out += isolate_text(kFsi, piece.text);
        }
    }
    return out;
}

std::string format_named(std::string_view pattern, std::initializer_list<NamedValue> values) {
    return format_named(pattern, std::span<const NamedValue>(values.begin(), values.size()));
}

std::string strip_isolates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        platform::CodePoint c = platform::next_code_point(text, pos);
        // Embeddings, overrides and the LRM, RLM and ALM marks stay in the text.
        if (!is_isolate_initiator(c.value) && c.value != kPdi) out.append(text.substr(pos, c.length));
        pos += c.length;
    }
    return out;
}

}  // namespace kzo::i18n
