#pragma once
// The bare text edit: caret, selection and undo kept in per-id memory (Memory::text_edit), typing, grapheme
// and word movement, deletion, clipboard events, password display (one bullet per grapheme), right-to-left
// alignment, a single-line edit that scrolls to keep its caret in view, and a multi-line edit that wraps
// and asks an enclosing scroll area to keep its caret in view. No frame of its own.

#include <cstddef>
#include <memory>
#include <string>

#include "ui/core/colour.hpp"
#include "ui/core/text/text.hpp"
#include "ui/core/ui.hpp"

namespace kzo::ui {

struct TextEditOptions {
    FontId font;
    Rgba8 text_colour = kBlack;
    Rgba8 caret_colour = kBlack;
    Rgba8 selection_colour = Rgba8::opaque(173, 214, 255);
    bool multiline = false;
    bool password = false;  // shown as one "•" per grapheme; no copy or cut; word keys act on the whole text
    Align align = Align::Left;  // right: short text ends at the right edge; text wider than the edit scrolls
    Dir direction =
        Dir::Ltr;  // paragraph direction; Left and Right move on screen, Home goes to where reading starts
    std::size_t undo_limit = 100;
};

struct TextEditOutput {
    Response response;
    bool changed = false;                    // the text was edited this pass
    std::size_t caret = 0, anchor = 0;       // byte offsets into the caller's text
    Rect caret_rect;                         // pt, window coordinates, zero width
    Vec2 text_origin;                        // where the shown block's top left was drawn
    std::shared_ptr<const TextBlock> block;  // what is shown (bullets when masked)
};

// `rect`: the edit's area (pt). A multi-line edit wraps at its width and grows below it as the text needs.
TextEditOutput text_edit(Ui& ui, Rect rect, Id id, std::string& text, const TextEditOptions& options);

// The byte offset in a masked edit's shown text (bullets) for a caret in its real text, and back.
std::size_t masked_offset(std::string_view text, std::size_t real);
std::size_t real_offset(std::string_view text, std::size_t masked);

}  // namespace kzo::ui
