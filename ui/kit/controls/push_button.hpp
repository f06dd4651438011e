#pragma once
// The push button: every dialog button. Placed at a fixed rectangle; activated by a pointer click (on
// release), Space or Enter while focused, assistive technology, or Alt plus its access letter.

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/core/context.hpp"
#include "ui/kit/controls/button_face.hpp"

namespace kzo::ui {

struct ButtonSlot {
    float left = 0;
    float width = 0;
    friend bool operator==(ButtonSlot, ButtonSlot) = default;
};

// A widget's id from its kind and its top-left corner in unscrolled design coordinates, in whole points.
Id widget_id(const Ui& ui, std::string_view kind, Rect r);

// `caption` is already translated; its first "&" marks the access letter.
Response push_button(Ui& ui, Rect r, std::string_view caption, ButtonKind kind, bool default_focus);
// An English caption, translated; when the translation is the source itself and `mark_untranslated` is set,
// "&" goes before the character at `letter_index`.
Response access_key_button(Ui& ui, Rect r, std::string_view caption, ButtonKind kind, bool default_focus,
                           bool mark_untranslated, std::size_t letter_index);
// The width an English caption needs once translated: ceil(w + 16), the designed width while w fits in it.
float caption_button_width(Context& ctx, std::string_view caption, float designed_width);
// The width a button needs for an English caption once translated: ceil(w + 24), never below `min_width`.
float fit_label_width(Context& ctx, std::string_view caption, float min_width);
// Never below the designed width, never above max(designed width, limit).
float button_width(Context& ctx, std::string_view caption, float designed_width, float limit);
// (English caption, designed width) laid out leftwards from `right`; the slots in the order given.
std::vector<ButtonSlot> right_aligned_button_row(Ui& ui,
                                                 std::span<const std::pair<std::string_view, float>> buttons,
                                                 float right, float gap, float limit);

}  // namespace kzo::ui
