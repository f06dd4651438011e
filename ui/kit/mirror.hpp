#pragma once
// Right-to-left mirroring: dialogs are written in left-to-right coordinates and each widget reflects its x
// coordinates about the axis of the innermost span a container pushed. The stack is per thread.

#include <optional>

#include "ui/core/geometry.hpp"

namespace kzo::ui {

// Mirroring off: both fields NaN.
struct MirrorSpan {
    float left = 0;
    float right = 0;
};

// Whether the active interface language is written right to left; asked anew on every call.
bool ui_is_rtl();

// Pushes the span when the interface is right to left, else a span with mirroring off.
void push_mirror_span(float left, float right);
void push_mirror_span(float left, float right, bool mirrored);
// None when the stack is empty.
std::optional<MirrorSpan> pop_mirror_span();
// left + right of the top span; none when the stack is empty or the top span has mirroring off.
std::optional<float> mirror_axis();

// Reflections about the current axis; unchanged without one.
float mirror_x(float x);
Rect mirror(Rect r);

// Pushes on construction, pops on destruction.
class MirrorScope {
  public:
    MirrorScope(float left, float right) { push_mirror_span(left, right); }
    MirrorScope(float left, float right, bool mirrored) { push_mirror_span(left, right, mirrored); }
    ~MirrorScope() { pop_mirror_span(); }
    MirrorScope(const MirrorScope&) = delete;
    MirrorScope& operator=(const MirrorScope&) = delete;
};

}  // namespace kzo::ui
