#pragma once
// A dialog driven as its tests drive it: its step over the fake door, the request that opens it, and the
// passes that let it settle (its pictures decoded and uploaded). A test's window says its step, request and
// window id:
//
//   struct Window : testing::DoorWindow<Window> {
//       static constexpr auto step = &about_window_step;
//       static app::WindowRequest request() { return {app::WindowKind::About}; }
//       static ViewportId vp() { return dialog_window_id(kAboutId); }
//   };

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window::testing {

template <class W>
struct DoorWindow {
    FakeWindowModel door;
    WindowsState state;

    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { W::step(door, state, root); };
    }
    // Asked for as the program asks, focused, settled.
    void open(Harness& h) {
        state.waiting.push_back(W::request());
        h.run(frame(), 2);
        h.focus_window(W::vp(), true);
        settle(h);
    }
    // Two passes first (a job's progress asks for none by itself here), then until nothing is left to do,
    // also for the pictures the image thread decodes.
    void settle(Harness& h) {
        h.run(frame(), 2);
        for (int i = 0; i < 4; ++i) {
            h.run_until_idle(frame());
            if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
        }
        h.run_until_idle(frame());
    }
    std::string dump(const Harness& h) const { return h.access_dump(W::vp()); }
    static bool is_open(const Harness& h) {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, W::vp()) != open.end();
    }
};

}  // namespace kzo::window::testing
