// The Speed Limiter settings window over the fake door, pass by pass: how it looks (access tree, shapes and
// pictures, left to right and in Arabic), what its keys, buttons and close box answer, the limits typed as
// they are stored, and the shared limit's box and condition disabled while it is off.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/speed/speed_window.hpp"
#include "app/window/dialogs/tests/catalogue_watch.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/tests/shortened_texts.hpp"
#include "app/window/dialogs/tests/text_fit.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;

// The base calls step, request and vp by these names through its template argument, so nothing
// here is virtual and a renamed member stops the build.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &speed_settings_step;
    static app::WindowRequest request() { return {app::WindowKind::LimiterSettings}; }
    static ViewportId vp() { return dialog_window_id(kSpeedSettingsId); }
};

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    // Set before open, because the fields are filled from the settings when the window's request
    // is taken. The shared limit is on so that the look shows its box and condition enabled.
    w.door.change_settings([](model::Settings& s) {
        s.speed_limit_kb = 40;
        s.global_limit_on = true;
    });
    w.open(h);
    const std::string name = testing::look_name("dialogs/speed_settings", ppp, arabic);
    testing::expect_look(h, Window::vp(), name);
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
    for (const testing::Answer& c : testing::ok_cancel_answers<Window>()) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        // Gives each answer a change to keep or drop: the limit starts off, so it ends on just for
        // the two answers that apply.
        h.click_node("check-box:Limit all downloads together to");
        w.settle(h);
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h));
        // Exactly one entry shows that the passes after the answer don't hand the values over
        // again.
        EXPECT_EQ(w.door.speed_answers.size(), c.applied ? 1u : 0u);
        EXPECT_EQ(w.door.settings()->global_limit_on, c.applied);
        EXPECT_FALSE(w.door.settings()->speed_limit_on) << "the limiter's switch is never touched";
    }
}

TEST(SpeedSettingsWindow, TypedLimitsAreStoredWithinTheirRange) {
    struct Case {
        std::string typed;
        // Both ends of the range are reached: an empty box and 0 are raised to 1, and 99999999 is
        // lowered to 9999999. A leading plus is accepted, so +25 is stored as 25.
        std::uint64_t stored;
    } cases[] = {{"", 1}, {"0", 1}, {"99999999", 9999999}, {"+25", 25}, {"2048", 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Harness h({.gpu = false});
        Window w;
        // The shared limit's box is disabled while the limit is off, so it is switched on before
        // anything is typed there.
        w.door.change_settings([](model::Settings& s) { s.global_limit_on = true; });
        w.open(h);
        for (std::string_view box : {"text-input:Maximum download speed for one file KBytes/sec",
                                     "text-input:Limit all downloads together to"}) {
            // The user's way: into the box, its text selected and typed over.
            h.click_node(box);
            w.settle(h);
            // Without clearing, the new digits would join those the box was filled with. The empty
            // case types nothing after this and leaves the box without text.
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
        // Values unlike those of a fresh state, so the last check can tell kept from reset.
        s.global_limit_kb = 777;
        s.global_only_active = true;
    });
    w.open(h);
    std::string dump = h.access_dump(Window::vp());
    // The word is sought on the control's own line, since other controls in the dump may be
    // disabled too. A missing control gives an empty line and fails this check.
    EXPECT_NE(testing::line_with(dump, "\"Only while I'm using the computer\"").find("disabled"),
              std::string::npos)
        << dump;
    EXPECT_NE(testing::line_with(dump, "value=\"777\"").find("disabled"), std::string::npos) << dump;
    h.click_node("check-box:Limit all downloads together to");
    w.settle(h);
    dump = h.access_dump(Window::vp());
    EXPECT_EQ(testing::line_with(dump, "\"Only while I'm using the computer\"").find("disabled"),
              std::string::npos)
        << dump;
    // Switched off again before OK, so the answer shows that turning the limit on and off leaves
    // 777 and the condition as they were.
    h.click_node("check-box:Limit all downloads together to");
    w.settle(h);
    h.click_node("button:OK");
    w.settle(h);
    ASSERT_EQ(w.door.speed_answers.size(), 1u);
    // In order: the file limit, which this test leaves at its starting 10, the shared limit, the
    // start with the program, the shared limit's switch and its condition.
    EXPECT_EQ(w.door.speed_answers[0], (app::SpeedSettings{10, 777, false, false, true}));
}

// In German, with the shared limit off and on, each text the window shows has its row in every shipped
// language, its key captions read in German and none is cut.
TEST(SpeedSettingsWindow, InGermanEveryTextIsTranslatedAndFits) {
    kit_testing::LanguageScope german("de");
    // Made before the window, so that its first texts are recorded too; the language is set
    // earlier still, so those lookups are made in German.
    testing::CatalogueWatch watch;
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    std::string cut = testing::cut_texts(h, Window::vp());
    const std::string off = w.dump(h);
    h.click_node("check-box:" + std::string(i18n::translate("Limit all downloads together to")));
    w.settle(h);
    cut += testing::cut_texts(h, Window::vp());
    const std::string on = w.dump(h) + h.shape_dump(Window::vp());
    // The last text carries a closing quote, so its caption has to end there in the dump.
    for (const char* text : {"Einstellungen der Geschwindigkeitsbegrenzung", "KByte/s", "Abbrechen",
                             "Insgesamt begrenzen auf", "Nur während ich den Computer benutze",
                             "Geschwindigkeitsbegrenzung immer beim Start einschalten\""})
        EXPECT_NE(on.find(text), std::string::npos) << text << "\n" << on;
    EXPECT_EQ(off.find("Limit all downloads"), std::string::npos) << off;
    EXPECT_EQ(cut, "");
    // The buttons and ticks ask again for their texts, already in German.
    std::set<std::string> data;
    // A German caption asked for again has no row of its own, and missing() would list it; the
    // translated forms are therefore handed over as data.
    for (const char* english :
         {"OK", "Cancel", "Limit all downloads together to", "Only while I'm using the computer",
          "Always turn on Speed Limiter on Kivo Download Manager startup"})
        data.emplace(i18n::translate(english));
    EXPECT_EQ(watch.missing(data), "");
}

// In every translated language, with the shared limit off and on, no text is cut or shortened.
TEST(SpeedSettingsWindow, InEveryLanguageTheTextsFitWhole) {
    for (const std::string& language : testing::translated_languages()) {
        SCOPED_TRACE(language);
        kit_testing::LanguageScope scope(language);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        std::string cut = testing::cut_texts(h, Window::vp()) + testing::shortened_lines(h, Window::vp());
        // Node names follow the captions, so the click has to use the translated one.
        h.click_node("check-box:" + std::string(i18n::translate("Limit all downloads together to")));
        w.settle(h);
        cut += testing::cut_texts(h, Window::vp()) + testing::shortened_lines(h, Window::vp());
        EXPECT_EQ(cut, "");
    }
}

}  // namespace
}  // namespace kzo::window
