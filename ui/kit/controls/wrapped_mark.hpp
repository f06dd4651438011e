#pragma once
// The two-line layout the check box and the radio button share for a caption one line does not hold: the
// mark beside the first line, the rest on a second line (shortened there when even that does not hold it,
// whole on hover), the whole caption the click target.

#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/controls/check_box.hpp"

namespace kzo::ui {

// `first` is the first line and the mark's `shown` the rest; with one line, as mark_widget and `first` empty.
struct WrappedMark {
    MarkWidget mark;
    std::string first;
    int lines = 1;
};
WrappedMark wrapped_mark_widget(Ui& ui, float x, float y, std::string_view kind, std::string_view caption,
                                bool enabled, std::optional<float> right_limit);
// The caption's lines after the mark, and its whole text as the hover text when it was shortened.
void paint_wrapped_caption(Ui& ui, float x, float y, const WrappedMark& wrapped, bool enabled);

}  // namespace kzo::ui
