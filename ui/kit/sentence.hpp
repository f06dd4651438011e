#pragma once
// Input fields inside one translated sentence ("Maximum download speed for one file {kb} KBytes/sec"): the
// template cut into lines of text and field pieces, and each field's accessible name made of the words
// around it. Also the few small functions many dialogs share: the accessible-name setter, mirroring a list
// of rectangles, the status mark of a theme colour and the test-mode flag.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/context.hpp"

namespace kzo::ui {

struct SentencePiece {
    enum Kind : std::uint8_t { Text, Field } kind = Text;
    std::string text;  // the trimmed text, or the field's name
    friend bool operator==(const SentencePiece&, const SentencePiece&) = default;
};
using SentenceLine = std::vector<SentencePiece>;

// Lines at line feeds; "{name}" of a listed name is a field, any other brace group stays in the text;
// empty text pieces are dropped.
std::vector<SentenceLine> split_words(std::string_view tmpl, std::span<const std::string_view> fields);
// The texts of the text pieces in [first, last), in order; fields are skipped.
std::vector<std::string> literal_pieces(SentenceLine::const_iterator first,
                                        SentenceLine::const_iterator last);
struct SentenceAround {
    std::string before, after;
    friend bool operator==(const SentenceAround&, const SentenceAround&) = default;
};
// The first line of `tmpl` cut at its field `field`: the texts before it and those after it, each joined
// with single spaces; a line without the field gives all its texts before and none after.
SentenceAround sentence_around(std::string_view tmpl, std::string_view field);
// One accessible name per field, in the order of `fields`: the words before and after it on its line,
// without access marks or unlisted placeholders; the whole sentence when they are none.
std::vector<std::string> wrap_words(std::string_view tmpl, std::span<const std::string_view> fields);

// The widget's accessible name, when it has a node this pass.
void a11y_text(Context& ctx, Id widget, std::string_view text);
// Every rectangle reflected about the current right-to-left axis (rows unchanged); as they were without
// one.
std::vector<Rect>& mirror_rects(std::vector<Rect>& rects);

// The marks drawn beside a status text or a row; None draws nothing.
enum class StatusMark : std::uint8_t { None, Ok, Fail, Warn, Busy };
// Fail for the theme's "error", Warn for "warning", Ok for "success", else none.
StatusMark mark_for_colour(Rgba8 colour);

// KZO_TEST_ACTIVE is present, whatever its value; read once.
bool test_mode_active();

}  // namespace kzo::ui
