#pragma once
// The Options window as the page tests drive it over the fake door: the window, its open state, a page
// opened by its number, and an access node of the window found by a query.

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "app/core/view/geo.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window::options_testing {

struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &options_step;
    static app::WindowRequest request() { return {app::WindowKind::Options}; }
    static ViewportId vp() { return dialog_window_id(kOptionsId); }
};

inline OptionsState& state(testing::Harness& h) {
    OptionsState* s = open_options_state(h.ctx());
    EXPECT_NE(s, nullptr);
    return *s;
}

inline void open_page(testing::Harness& h, Window& w, std::size_t page) {
    w.state.waiting.push_back({app::WindowKind::Options, page});
    w.open(h);
}

inline const AccessNode* node(testing::Harness& h, std::string_view query) {
    return h.ctx().access().query(Window::vp(), query);
}

}  // namespace kzo::window::options_testing
