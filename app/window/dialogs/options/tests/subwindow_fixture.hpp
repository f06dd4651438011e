#pragma once
// The Options window's small windows as their tests reach them: each by its kind, over the harness.

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/window/dialogs/options/options_state.hpp"
#include "app/window/dialogs/options/options_subwindows.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window::subwindow_testing {

using testing::Harness;
using Kind = OptionsSubwindow::Kind;

inline ViewportId sub_vp(Kind kind) {
    return dialog_window_id(options_subwindow_id(kind));
}

inline bool shown(const Harness& h, Kind kind) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, sub_vp(kind)) != open.end();
}

// A click on a node of one window (both windows have an OK).
inline void click_in(Harness& h, Kind kind, std::string_view query) {
    const AccessNode* n = h.ctx().access().query(sub_vp(kind), query);
    ASSERT_NE(n, nullptr) << query << "\n" << h.access_dump(sub_vp(kind));
    h.click(n->bounds.centre(), sub_vp(kind));
}

// Each step in a pass of its own, as a user's would be.
template <class W>
void type_in(Harness& h, W& w, Kind kind, std::string_view query, std::string_view text) {
    click_in(h, kind, query);
    w.settle(h);
    h.key(Key::A, {.ctrl = true});
    h.type(text);
    w.settle(h);
}

}  // namespace kzo::window::subwindow_testing
