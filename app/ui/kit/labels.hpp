#pragma once
// Static dialog texts: one-line captions, the last of which names the text box after it.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/ui/core/context.hpp"

namespace kzo::ui {

// The last caption drawn in a window, kept under "last-caption" for the box that follows.
struct CaptionRecord {
    std::string text;
    Rect rect;
    std::uint64_t pass = 0;
};

// Trimmed; an empty caption or one of more than 140 characters is not kept.
void remember_caption(Ui& ui, std::string_view text, Rect rect);

}  // namespace kzo::ui
