// The Speed Limiter settings window over the fake door, pass by pass: how it looks (access tree, shapes and
// pictures, left to right and in Arabic), what its keys, buttons and close box answer, the limits typed as
// they are stored, and the shared limit's box and condition disabled while it is off.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/speed/speed_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::FakeWindowModel;
using testing::Harness;

struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &speed_settings_step;
    static app::WindowRequest request() { return {app::WindowKind::LimiterSettings}; }
    static ViewportId vp() { return dialog_window_id(kSpeedSettingsId); }
};

bool is_open(const Harness& h) {
    return Window::is_open(h);
}

std::string line_with(const std::string& dump, std::string_view part) {
    const auto at = dump.find(part);
    if (at == std::string::npos) return {};
    const auto begin = dump.rfind('\n', at) + 1;
    return dump.substr(begin, dump.find('\n', at) - begin);
}

void check_look(float ppp, bool arabic) {
    std::optional<LanguageScope> language;
    if (arabic) language.emplace("ar");
    Harness h({.native_ppp = ppp});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.speed_limit_kb = 40;
        s.global_limit_on = true;
    });
    w.open(h);
    const std::string name =
        std::string("dialogs/speed_settings") + (arabic ? "_ar" : "") + (ppp == 1 ? "_ppp1" : "_ppp1.25");
    testing::expect_golden_text(h.access_dump(Window::vp()), name + "_access.txt");
    testing::expect_golden_text(h.shape_dump(Window::vp()), name + ".txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(Window::vp()), name + ".png");
}

TEST(SpeedSettingsWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(SpeedSettingsWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(SpeedSettingsWindow, ArabicIsMirrored) {
    check_look(1, true);
}

TEST(SpeedSettingsWindow, KeysButtonsAndTheCloseBoxAnswer) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
        bool applied;
    } cases[] = {
        {"Enter answers OK", [](Harness& h) { h.key(Key::Enter); }, true},
        {"OK", [](Harness& h) { h.click_node("button:OK"); }, true},
        {"Escape answers Cancel", [](Harness& h) { h.key(Key::Escape); }, false},
        {"Cancel", [](Harness& h) { h.click_node("button:Cancel"); }, false},
        {"the close box answers Cancel", [](Harness& h) { h.close_window(Window::vp()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        h.click_node("check-box:Limit all downloads together to");
        w.settle(h);
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(is_open(h));
        EXPECT_EQ(w.door.speed_answers.size(), c.applied ? 1u : 0u);
        EXPECT_EQ(w.door.settings()->global_limit_on, c.applied);
        EXPECT_FALSE(w.door.settings()->speed_limit_on) << "the limiter's switch is never touched";
    }
}

TEST(SpeedSettingsWindow, TypedLimitsAreStoredWithinTheirRange) {
    struct Case {
        std::string typed;
        std::uint64_t stored;
    } cases[] = {{"", 1}, {"0", 1}, {"99999999", 9999999}, {"+25", 25}, {"2048", 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Harness h({.gpu = false});
        Window w;
        w.door.change_settings([](model::Settings& s) { s.global_limit_on = true; });
        w.open(h);
        for (std::string_view box : {"text-input:Maximum download speed for one file KBytes/sec",
                                     "text-input:Limit all downloads together to"}) {
            // The user's way: into the box, its text selected and typed over.
            h.click_node(box);
            w.settle(h);
            h.key(Key::A, {.ctrl = true}).key(Key::Backspace);
            if (!c.typed.empty()) h.type(c.typed);
            w.settle(h);
        }
        h.click_node("button:OK");
        w.settle(h);
        ASSERT_EQ(w.door.speed_answers.size(), 1u);
        EXPECT_EQ(w.door.settings()->speed_limit_kb, c.stored);
        EXPECT_EQ(w.door.settings()->global_limit_kb, c.stored);
    }
}

TEST(SpeedSettingsWindow, TheSharedLimitsPartsAreDisabledWhileItIsOffButKept) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        s.global_limit_kb = 777;
        s.global_only_active = true;
    });
    w.open(h);
    std::string dump = h.access_dump(Window::vp());
    EXPECT_NE(line_with(dump, "\"Only while I'm using the computer\"").find("disabled"), std::string::npos)
        << dump;
    EXPECT_NE(line_with(dump, "value=\"777\"").find("disabled"), std::string::npos) << dump;
    h.click_node("check-box:Limit all downloads together to");
    w.settle(h);
    dump = h.access_dump(Window::vp());
    EXPECT_EQ(line_with(dump, "\"Only while I'm using the computer\"").find("disabled"), std::string::npos)
        << dump;
    h.click_node("check-box:Limit all downloads together to");
    w.settle(h);
    h.click_node("button:OK");
    w.settle(h);
    ASSERT_EQ(w.door.speed_answers.size(), 1u);
    EXPECT_EQ(w.door.speed_answers[0], (app::SpeedSettings{10, 777, false, false, true}));
}

}  // namespace
}  // namespace kzo::window
