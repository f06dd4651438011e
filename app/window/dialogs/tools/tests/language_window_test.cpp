// The Language window over the fake door, pass by pass: how it looks (left to right at two scales and in
// Arabic), the rows a search keeps, the keys that move the selection, what a choice saves and shows, what
// closes it without one, and the fonts it asks for while open and after.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/tools/language_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_names.hpp"
#include "i18n/language_table.hpp"
#include "i18n/negotiation.hpp"
#include "i18n/translate.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;

// Gives the shared base the step to run, the request that opens the window and the viewport to
// look at. The door, the state, open(), settle() and is_open() that the tests use are inherited
// from there.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &language_window_step;
    static app::WindowRequest request() { return {app::WindowKind::Language}; }
    static ViewportId vp() { return dialog_window_id(kLanguageId); }
};

// The font sets the window asks for, recorded as "<language>" or "<language>+all"; each one built is the
// harness's own font, so the pictures do not depend on the fonts the machine has.
class FontsRecorded : public ::testing::Test {
  protected:
    // The reset comes before the new builder so that nothing from an earlier test is reused, and
    // the list is emptied so that it holds only this test's builds. The builder captures the
    // fixture, which is why TearDown resets the fonts again before the object goes away.
    void SetUp() override {
        fonts::reset_fonts_for_tests();
        builds.clear();
        fonts::set_font_set_builder([this](std::string_view language, bool all_scripts) {
            builds.push_back(std::string(language) + (all_scripts ? "+all" : ""));
            auto defs = font_definitions_from_file(kDefaultFontFile);
            // If the font file cannot be read, an empty set is handed back; the request is
            // recorded either way, which is all that the font tests look at.
            return defs ? std::move(*defs) : FontDefinitions{};
        });
    }
    void TearDown() override { fonts::reset_fonts_for_tests(); }
    std::vector<std::string> builds;
};
// Two names for the same fixture: one groups the tests of the window, the other those of the rows
// and names behind it, which open no window.
class LanguageWindow : public FontsRecorded {};
class LanguagePicker : public FontsRecorded {};

// The system row has no code, so it is given the text "(system)", which lets the rows be compared
// as plain strings.
std::vector<std::string> codes(const std::vector<std::optional<std::string>>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.value_or("(system)"));
    return out;
}

bool has(const std::vector<std::string>& list, std::string_view code) {
    return std::ranges::find(list, code) != list.end();
}

// Only the scale and the language vary. The recorded fonts are what keep these pictures the same
// from one machine to another.
void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.open(h);
    const std::string name = testing::look_name("dialogs/language", ppp, arabic);
    testing::expect_look(h, Window::vp(), name);
}

TEST_F(LanguageWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST_F(LanguageWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST_F(LanguageWindow, ArabicIsMirrored) {
    check_look(1, true);
}

// A search looks at the code, the language's own name and its English name. Spaces around it and
// the case of its letters do not count: " de " and "GERM" both find German.
TEST_F(LanguagePicker, ASearchKeepsTheLanguagesWhoseNamesOrCodeHoldIt) {
    struct Case {
        std::string search;
        bool system_row;
        std::string present;  // a code the rows hold, or "" for none
        std::string absent;
    } cases[] = {
        {"", true, "de", ""},        {" de ", false, "de", "fr"},    {"deutsch", false, "de", "en"},
        {"GERM", false, "de", "ja"}, {"english", false, "en", "de"}, {"zzzz", false, "", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("search \"" + c.search + "\"");
        const std::vector<std::string> rows = codes(language_rows_for(c.search, false));
        // The system row is offered, in first place, only while nothing is searched for. The test
        // for an empty list protects front() in the "zzzz" case.
        EXPECT_EQ(!rows.empty() && rows.front() == "(system)", c.system_row);
        // An empty `present` demands that no row is left at all, not just that one language is
        // missing.
        if (c.present.empty()) {
            EXPECT_TRUE(rows.empty());
        } else {
            EXPECT_TRUE(has(rows, c.present));
        }
        if (!c.absent.empty()) {
            EXPECT_FALSE(has(rows, c.absent));
        }
        EXPECT_FALSE(has(rows, i18n::kPseudoCode)) << "the test language is never offered";
    }
    // The second argument leaves the system row out, so that every row that remains has a code.
    EXPECT_FALSE(has(codes(language_rows_for("", true)), "(system)"))
        << "the setup's picker has no system row";
}

TEST_F(LanguagePicker, RowsAreInTheOrderOfTheirEnglishNames) {
    // Asked for without the system row, because each entry is dereferenced below and that row
    // holds no code.
    const auto rows = language_rows_for("", true);
    // Enough rows for the order to mean something; an empty or one-row list would always count as
    // sorted.
    ASSERT_GT(rows.size(), 3u);
    std::vector<std::string> names;
    for (const auto& r : rows) names.emplace_back(i18n::find_language(*r)->english_name);
    EXPECT_TRUE(std::ranges::is_sorted(names)) << ::testing::PrintToString(names);
    EXPECT_TRUE(has(codes(rows), "en"));
}

// The second text is left out when it would only repeat the first. A code that the table does not
// know is shown as it is, and no code at all gives the system row's caption.
TEST_F(LanguagePicker, EachRowShowsItsOwnNameAndItsEnglishNameWhenTheyDiffer) {
    const LanguageRowTexts english = language_row_texts(std::string("en"));
    EXPECT_NE(english.name.find("English"), std::string::npos);
    EXPECT_FALSE(english.second) << "English is named once";
    const LanguageRowTexts german = language_row_texts(std::string("de"));
    EXPECT_NE(german.name.find("Deutsch"), std::string::npos);
    ASSERT_TRUE(german.second);
    EXPECT_NE(german.second->find("German"), std::string::npos);
    EXPECT_EQ(language_row_texts(std::string("xx-unknown")).name, "xx-unknown");
    EXPECT_NE(language_row_texts(std::nullopt).name.find("The system's language"), std::string::npos);
}

TEST_F(LanguagePicker, TheSystemCodeIsTheNegotiatedOneOfTheEnvironment) {
    const i18n::LanguageTable& table = i18n::language_table();
    EXPECT_EQ(current_language_code(), table.code_of(i18n::system_language_index()));
}

// The caption above the search field takes as many rows as its language needs: the field starts below the
// last one, and the list still ends where it did.
TEST_F(LanguageWindow, TheSearchFieldStartsBelowTheCaptionsLastRow) {
    // Not measured yet while negative: English sets the value and German has to end its list at
    // the very same height, however many rows its caption takes.
    float list_bottom = -1;
    for (const char* code : {"en", "de"}) {
        SCOPED_TRACE(code);
        const kit_testing::LanguageScope language(code);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        const std::string shapes = h.shape_dump(Window::vp());
        // Searched with its quotes and in the current language, since the shape dump holds the
        // text as it was drawn.
        const std::size_t search = shapes.find("\"" + std::string(i18n::translate("Search:")) + "\"");
        ASSERT_NE(search, std::string::npos) << shapes;
        // The caption's rows are the texts painted before it, 13 points each.
        float last_row = -1, last_left = 0, x = 0, y = 0;
        const std::size_t search_line = shapes.rfind('\n', search);
        // The first search has no line break in front, so a text on the very first line of the
        // dump is found too. The comparison also ends the loop when nothing more is found, because
        // npos is larger than any position.
        for (std::size_t at = shapes.find("text px("); at < search_line;
             at = shapes.find("\ntext px(", at + 1)) {
            ASSERT_EQ(std::sscanf(shapes.c_str() + shapes.find("px(", at), "px(%f,%f)", &x, &y), 2);
            last_row = std::max(last_row, y);
            last_left = x;
        }
        // Still -1 if no text was painted before the search caption; the comparison with the field
        // below would then pass for nothing.
        ASSERT_GE(last_row, 0);
        float x0 = 0, top = 0, x1 = 0, bottom = 0;
        // The first rectangle drawn after the search caption is taken for the field's frame. Its
        // top has to be at least 13 points below the top of the caption's last row: with that row
        // at 30, the field may start at 43 or lower.
        const std::size_t box = shapes.find("\nrect px(", search);
        ASSERT_EQ(std::sscanf(shapes.c_str() + box, "\nrect px(%f,%f)-(%f,%f)", &x0, &top, &x1, &bottom), 4);
        EXPECT_GE(top, last_row + 13) << shapes.substr(0, box + 80);
        // The list's frame: the first one below the field that starts at the field's left edge.
        float lx0 = 0, ltop = 0, lx1 = 0, lbottom = 0;
        // Goes through the later rectangles until one lies wholly below the field and has the left
        // edge of the caption's last text. The coordinates are compared exactly, so the two must
        // be aligned to the point.
        for (std::size_t at = shapes.find("\nrect px(", box + 1); at != std::string::npos;
             at = shapes.find("\nrect px(", at + 1)) {
            if (std::sscanf(shapes.c_str() + at, "\nrect px(%f,%f)-(%f,%f)", &lx0, &ltop, &lx1, &lbottom) ==
                    4 &&
                lx0 == last_left && ltop > bottom)
                break;
        }
        if (list_bottom < 0) list_bottom = lbottom;
        EXPECT_EQ(lbottom, list_bottom);
    }
}

TEST_F(LanguageWindow, ChoosingALanguageSavesItAndTheWindowsSpeakIt) {
    LanguageScope english("en");
    Harness h({.gpu = false});
    Window w;
    // Marks the first ask as over, because a choice is saved differently then; a later test covers
    // that difference.
    w.door.change_settings([](model::Settings& s) { s.language_asked = true; });
    w.open(h);
    ASSERT_TRUE(Window::is_open(h));
    EXPECT_TRUE(w.state.waiting.empty()) << "the request no longer waits";
    // The text goes straight into the search box, so the box has to have the focus as soon as the
    // window opens. Enter then takes the row that the search left selected.
    h.type("deutsch");
    w.settle(h);
    h.key(Key::Enter);
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
    EXPECT_EQ(w.door.live->language, std::optional<std::string>("de"));
    EXPECT_TRUE(w.door.live->language_asked);
    // The choice takes effect at once, not only in the saved settings, which is why the window
    // speaks German when it opens again.
    EXPECT_EQ(i18n::active_language_code(), "de");
    // Opened again, it speaks German and has German chosen.
    w.open(h);
    const std::string dump = h.access_dump(Window::vp());
    EXPECT_NE(dump.find("Abbrechen"), std::string::npos) << dump;
    h.key(Key::Escape);
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
    EXPECT_EQ(w.door.live->language, std::optional<std::string>("de")) << "Escape keeps the choice";
}

// At the first ask, picking the language that the system already has saves no language, so a later
// change of the system's is still followed. Once the question has been asked, the same pick is
// saved as a fixed code: with a system in English, nothing is saved in the first case and "en" in
// the second.
TEST_F(LanguageWindow, TheSystemsOwnLanguageChosenAtTheFirstAskKeepsFollowingTheSystem) {
    const std::string system = current_language_code();
    struct Case {
        bool asked_before;
        std::optional<std::string> saved;
    } cases[] = {{false, std::nullopt}, {true, system}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked_before);
        LanguageScope english("en");
        Harness h({.gpu = false});
        Window w;
        w.door.change_settings([&](model::Settings& s) { s.language_asked = c.asked_before; });
        w.open(h);
        // A search hides the system row, so what OK takes is the language's own row and not the
        // entry that follows the system.
        h.type(i18n::find_language(system)->english_name);
        w.settle(h);
        h.click_node("button:OK");
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h));
        EXPECT_EQ(w.door.live->language, c.saved);
        EXPECT_TRUE(w.door.live->language_asked);
    }
}

TEST_F(LanguageWindow, CancelEscapeAndTheCloseBoxChangeNoLanguage) {
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
    } cases[] = {
        {"Cancel", [](Harness& h) { h.click_node("button:Cancel"); }},
        {"Escape", [](Harness& h) { h.key(Key::Escape); }},
        {"the close box", [](Harness& h) { h.close_window(Window::vp()); }},
    };
    for (const bool asked : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (asked ? ", asked before" : ", never asked"));
            LanguageScope english("en");
            Harness h({.gpu = false});
            Window w;
            w.door.change_settings([&](model::Settings& s) {
                // The saved language differs from the English that is shown, so a close that
                // wrongly saved either the shown or the selected language would be noticed.
                s.language = "fr";
                s.language_asked = asked;
            });
            // Counted after the set-up above, which is itself a change of the settings.
            const int changes = w.door.settings_changes;
            w.open(h);
            // Moves the selection first, so that there is a different choice to give up; otherwise
            // saving the selected row could go unnoticed.
            h.key(Key::Down);
            w.settle(h);
            c.act(h);
            w.settle(h);
            EXPECT_FALSE(Window::is_open(h));
            EXPECT_EQ(w.door.live->language, std::optional<std::string>("fr"));
            EXPECT_TRUE(w.door.live->language_asked) << "the question counts as answered";
            // Closing at the first ask writes once, to note that the question was asked. When that
            // is noted already, nothing may be written at all.
            EXPECT_EQ(w.door.settings_changes - changes, asked ? 0 : 1);
            EXPECT_EQ(i18n::active_language_code(), "en");
        }
    }
}

TEST_F(LanguageWindow, ASearchThatMatchesNothingLeavesOnlyCancel) {
    LanguageScope english("en");
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    h.type("zzzz");
    w.settle(h);
    EXPECT_NE(h.access_dump(Window::vp()).find("No language matches."), std::string::npos);
    h.key(Key::Enter);
    w.settle(h);
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_TRUE(Window::is_open(h)) << "Enter and OK choose nothing";
    // Looked at before Escape, since closing at the first ask writes to the settings even when no
    // language was chosen.
    EXPECT_EQ(w.door.settings_changes, 0);
    h.key(Key::Escape);
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
}

// The first row is the system's, so staying on it or going back to it saves no language at all. Up
// at the top and Page Down at the end have to stop there and not wrap round.
TEST_F(LanguageWindow, TheKeysMoveTheSelectionThatEnterChooses) {
    const auto rows = language_rows_for("", false);
    // At least three rows, so that the first, the second and the last are different and no key can
    // reach the expected row by chance.
    ASSERT_GT(rows.size(), 2u);
    struct Case {
        std::string name;
        std::function<void(Harness&)> keys;
        std::optional<std::string> chosen;
    } cases[] = {
        {"Down from the system row", [](Harness& h) { h.key(Key::Down); }, rows[1]},
        {"Up on the first row stays", [](Harness& h) { h.key(Key::Up); }, rows[0]},
        {"Ctrl+End", [](Harness& h) { h.key(Key::End, Modifiers{.ctrl = true}); }, rows.back()},
        {"Page Down past the end stays on the last",
         [](Harness& h) {
             h.key(Key::End, Modifiers{.ctrl = true});
             h.key(Key::PageDown);
         },
         rows.back()},
        {"Ctrl+Home after Down", [](Harness& h) { h.key(Key::Down).key(Key::Home, Modifiers{.ctrl = true}); },
         rows[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageScope english("en");
        Harness h({.gpu = false});
        Window w;
        // At the first ask the system's own language would be saved as none, and a case whose row
        // happened to be that language would then fail.
        w.door.change_settings([](model::Settings& s) { s.language_asked = true; });
        w.open(h);
        c.keys(h);
        w.settle(h);
        h.key(Key::Enter);
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h));
        EXPECT_EQ(w.door.live->language, c.chosen);
    }
}

// The search box moves when its caption's width changes (the fonts arrive, the language changes): it keeps
// the focus it had, so the keys still move the selection.
TEST_F(LanguageWindow, ASearchBoxThatMovedKeepsTheKeys) {
    // The rows are sorted by their English names, so the same row is second in both languages and
    // can be looked up before either is set.
    const auto rows = language_rows_for("", false);
    ASSERT_GT(rows.size(), 2u);
    LanguageScope english("en");
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.language_asked = true; });
    w.open(h);
    {
        // "Suchen:" is wider than "Search:".
        LanguageScope german("de");
        // Passes have to run while German is active, or the caption would never be drawn wider and
        // the box would not move before the key is pressed.
        w.settle(h);
        h.key(Key::Down);
        w.settle(h);
        h.key(Key::Enter);
        w.settle(h);
    }
    EXPECT_FALSE(Window::is_open(h));
    // The second row saved means that both keys arrived: Down moved the selection off the system
    // row and Enter chose it.
    EXPECT_EQ(w.door.live->language, rows[1]);
}

// While the list shows, every script's fonts are loaded, so each language's own name draws; once the window
// closes, the fonts are those of the language then shown, the chosen one after a choice.
TEST_F(LanguageWindow, ItsListLoadsEveryScriptAndTheClosedWindowTheShownLanguagesFonts) {
    // The step of the shown window asks for the fonts, so each case follows the record of builds:
    // every script while the list is open, then one language's set after the closing.
    struct Case {
        std::string name;
        std::function<void(Harness&, Window&)> act;
        std::string after;  // the language shown, whose set is built last
    } cases[] = {
        {"Japanese chosen",
         [](Harness& h, Window& w) {
             h.type("japanese");
             w.settle(h);
             h.key(Key::Enter);
         },
         "ja"},
        {"Escape", [](Harness& h, Window&) { h.key(Key::Escape); }, "en"},
        {"the close box", [](Harness& h, Window&) { h.close_window(Window::vp()); }, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanguageScope english("en");
        // Called by hand because the cases share one fixture. Without it the fonts and the record
        // of the case before would still be there, and back() could return an old build.
        SetUp();
        Harness h({.gpu = false});
        Window w;
        w.door.change_settings([](model::Settings& s) { s.language_asked = true; });
        w.open(h);
        ASSERT_FALSE(builds.empty());
        EXPECT_EQ(builds.back(), "en+all") << "the open list draws every script";
        c.act(h, w);
        // The fonts of the closed window are asked for in the passes after it has gone, so these
        // have to run before the record is read.
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h));
        ASSERT_FALSE(builds.empty());
        // Compared as a whole, without "+all": the large set for every script must not stay in use
        // once the list is closed.
        EXPECT_EQ(builds.back(), c.after);
        EXPECT_EQ(i18n::active_language_code(), c.after);
    }
}

}  // namespace
}  // namespace kzo::window
