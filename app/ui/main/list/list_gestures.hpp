#pragma once
// The list view's state that lives only while the program runs: gestures, offsets, the open filter popup,
// type-to-find and the keyboard ownership. The saved half (order, widths, sort, visibility) is app::ListView.

namespace kzo::ui {

struct ListGestures {};

}  // namespace kzo::ui
