// Interface size steps, and the OK and Cancel row's answers to clicks, Enter and Escape.

#include <gtest/gtest.h>

#include <functional>

#include "i18n/translate.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/interface_size.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using kit_testing::LanguageScope;
using testing::Harness;

// Values outside the range end at the nearest limit: 0.5 and -3 give 100, 9 gives 200, and NaN
// falls back to 100. A value halfway between two steps, such as 1.375 between 125 and 150, takes
// the larger one.
TEST(InterfaceSize, NearestStep) {
    struct Case {
        float zoom;
        std::uint16_t step;
    } cases[] = {{1.0f, 100}, {1.37f, 125}, {1.375f, 150}, {1.125f, 115}, {1.05f, 100},
                 {0.5f, 100}, {9.0f, 200},  {-3, 100},     {NAN, 100}};
    for (const auto& c : cases) EXPECT_EQ(nearest_zoom_step(c.zoom), c.step) << c.zoom;
    Harness h({.gpu = false});
    struct Set {
        std::uint16_t percent;
        float zoom;
    } sets[] = {{0, 1.0f}, {65535, 2.0f}, {130, 1.25f}, {112, 1.1f}};
    // Setting a percentage also goes to the nearest step: 130 becomes 1.25 and 112 becomes 1.1.
    // The extremes 0 and 65535 end at 1 and 2.
    for (const auto& s : sets) {
        set_zoom_step(h.ctx(), s.percent);
        EXPECT_FLOAT_EQ(h.ctx().zoom(), s.zoom) << s.percent;
    }
}

// The row is drawn at (10, 100) with offsets 5 and 4, so OK starts at (15, 104) and this point is
// (51, 114).
constexpr Vec2 kOk{10 + 5 + 36, 100 + 4 + 10};  // inside OK at (15, 104)
// Cancel starts 81 points to the right of OK, so the same offset lands inside it, at (132, 114).
constexpr Vec2 kCancel = {kOk.x + 81, kOk.y};

// Enter answers OK only without Shift, Ctrl or Alt and while OK is enabled, whereas Escape cancels
// even with OK disabled. In the last case a click on Cancel and an Enter arrive together, and
// Cancel must win.
TEST(DialogRow, AnswersToClicksAndKeys) {
    struct Case {
        const char* what;
        bool ok_enabled;
        std::function<void(Harness&)> input;
        DialogAnswer answer;
    } cases[] = {
        {"nothing", true, [](Harness&) {}, DialogAnswer::None},
        {"OK", true, [](Harness& h) { h.click(kOk); }, DialogAnswer::Ok},
        {"Cancel", true, [](Harness& h) { h.click(kCancel); }, DialogAnswer::Cancel},
        {"Enter", true, [](Harness& h) { h.key(Key::Enter); }, DialogAnswer::Ok},
        {"Shift+Enter", true, [](Harness& h) { h.key_down(Key::Enter, {.shift = true}); },
         DialogAnswer::None},
        {"Ctrl+Enter", true, [](Harness& h) { h.key(Key::Enter, {.ctrl = true}); }, DialogAnswer::None},
        {"Alt+Enter", true, [](Harness& h) { h.key_down(Key::Enter, {.alt = true}); }, DialogAnswer::None},
        {"Enter, OK disabled", false, [](Harness& h) { h.key(Key::Enter); }, DialogAnswer::None},
        {"OK disabled clicked", false, [](Harness& h) { h.click(kOk); }, DialogAnswer::None},
        {"Escape, OK disabled", false, [](Harness& h) { h.key(Key::Escape); }, DialogAnswer::Cancel},
        {"Cancel with Enter", true, [](Harness& h) { h.click(kCancel).key(Key::Enter); },
         DialogAnswer::Cancel},
    };
    for (const auto& c : cases) {
        // A new harness for each case keeps focus and pending input from reaching the next one.
        Harness h({.gpu = false});
        DialogAnswer answer = DialogAnswer::None;
        auto body = [&](Ui& ui) { answer = ok_cancel_buttons(ui, 10, 100, 5, 4, c.ok_enabled); };
        // The first pass lays the buttons out and the second one sees the input. The body
        // overwrites `answer` in each pass, so the value checked belongs to the second.
        h.run(body);
        c.input(h);
        h.run(body);
        EXPECT_EQ(answer, c.answer) << c.what;
    }
}

TEST(DialogRow, OkStandsRightOfCancelInRightToLeft) {
    LanguageScope ar("ar");
    Harness h({.gpu = false});
    h.run([&](Ui& ui) {
        // Mirrored about 400, OK goes from 15 to 88 over to 312 to 385, and Cancel from 96 to 169
        // over to 231 to 304.
        MirrorScope span(0, 400);
        ok_cancel_buttons(ui, 10, 100, 5, 4, true);
    });
    // The captions as the language shows them.
    const auto* ok = h.ctx().access().query(Context::root(), "button:" + std::string(i18n::translate("OK")));
    const auto* cancel =
        h.ctx().access().query(Context::root(), "button:" + std::string(i18n::translate("Cancel")));
    // Both lookups may return null, so they are checked before the bounds are read.
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->bounds, (Rect{{312, 104}, {385, 125}}));
    EXPECT_EQ(cancel->bounds, (Rect{{231, 104}, {304, 125}}));
}

}  // namespace
}  // namespace kzo::ui
