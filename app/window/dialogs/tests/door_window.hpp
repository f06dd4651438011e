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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/geo.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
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

// The access tree's line that holds `part`; empty when none does.
inline std::string line_with(const std::string& dump, std::string_view part) {
    const auto at = dump.find(part);
    if (at == std::string::npos) return {};
    const auto begin = dump.rfind('\n', at) + 1;
    return dump.substr(begin, dump.find('\n', at) - begin);
}

inline bool shows(const std::string& dump, std::string_view text) {
    return dump.find(text) != std::string::npos;
}

// A way a test answers a dialog, and whether that applies what was changed in it.
struct Answer {
    std::string name;
    std::function<void(Harness&)> act;
    bool applied;
};

// The five ways an OK and Cancel dialog is answered: Enter and OK apply, Escape, Cancel and the close box
// do not.
template <class W>
std::vector<Answer> ok_cancel_answers() {
    return {
        {"Enter answers OK", [](Harness& h) { h.key(Key::Enter); }, true},
        {"OK", [](Harness& h) { h.click_node("button:OK"); }, true},
        {"Escape answers Cancel", [](Harness& h) { h.key(Key::Escape); }, false},
        {"Cancel", [](Harness& h) { h.click_node("button:Cancel"); }, false},
        {"the close box answers Cancel", [](Harness& h) { h.close_window(W::vp()); }, false},
    };
}

// A way a test closes a dialog.
struct Way {
    std::string what;
    std::function<void(Harness&)> act;
};

// Cancel, Escape and the close box of the dialog window `vp`.
inline std::vector<Way> cancel_ways(ViewportId vp) {
    return {
        {"Cancel", [](Harness& h) { h.click_node("button:Cancel"); }},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }},
        {"close box", [vp](Harness& h) { h.close_window(vp); }},
    };
}

// A way a test answers a dialog that adds a download, and what it adds: started now, started later, or
// nothing (none).
struct StartAnswer {
    std::string name;
    std::function<void(Harness&)> act;
    std::optional<bool> started;
};

// Download Now, Later, and the three ways that add nothing: Escape, Cancel and the close box.
template <class W>
std::vector<StartAnswer> download_now_or_later_answers() {
    return {
        {"Download Now", [](Harness& h) { h.click_node("button:Download Now"); }, true},
        {"Later", [](Harness& h) { h.click_node("button:Later"); }, false},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }, std::nullopt},
        {"Cancel", [](Harness& h) { h.click_node("button:Cancel"); }, std::nullopt},
        {"the close box", [](Harness& h) { h.close_window(W::vp()); }, std::nullopt},
    };
}

}  // namespace kzo::window::testing

// The names the dialogs' tests use bare.
namespace kzo::window::dialog_names {

using kit_testing::LanguageScope;
using testing::FakeWindowModel;
using testing::Harness;

// Whether the dialog window of that id is open.
inline bool is_open(const Harness& h, std::string_view id) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, dialog_window_id(id)) != open.end();
}

}  // namespace kzo::window::dialog_names
