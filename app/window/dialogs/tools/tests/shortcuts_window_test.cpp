// The Keyboard shortcuts window, pass by pass: how it looks (left to right at two scales and in Arabic),
// each row read as "key, what it does", every text with its row in each language, and what closes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/catalogue_watch.hpp"
#include "app/window/dialogs/tools/shortcuts_window.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using kit_testing::LanguageScope;
using testing::Harness;

// This window needs no door: its step takes only the window state and the root. The struct
// therefore keeps its own small open and frame.
struct Window {
    WindowsState state;
    // The function holds a pointer to this object, so the Window must stay in place and outlive
    // it. Each call makes a new function over the same state, so passes run through different ones
    // continue one another.
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { shortcuts_window_step(state, root); };
    }
    // The order matters: the queued request is taken up by the first two passes, and only then is
    // there a window to give the focus to. The keys the tests press afterwards rely on that focus.
    void open(Harness& h) {
        state.waiting.push_back({app::WindowKind::Shortcuts});
        h.run(frame(), 2);
        h.focus_window(vp(), true);
        h.run_until_idle(frame());
    }
    static ViewportId vp() { return dialog_window_id(kShortcutsId); }
};

bool is_open(const Harness& h) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, Window::vp()) != open.end();
}

// The language scope comes first, so the harness and the window are made, drawn and destroyed
// inside it.
void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.open(h);
    const std::string name = testing::look_name("dialogs/shortcuts", ppp, arabic);
    testing::expect_look(h, Window::vp(), name);
}

TEST(ShortcutsWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(ShortcutsWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(ShortcutsWindow, ArabicIsMirrored) {
    check_look(1, true);
}

TEST(ShortcutsWindow, EveryRowIsReadAsItsKeyAndWhatItDoes) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    EXPECT_TRUE(w.state.waiting.empty()) << "the request no longer waits";
    const std::string dump = h.access_dump(Window::vp());
    // Without a fixed count the loop below would pass on an empty table. A row added to the table
    // or taken from it has to change this number too.
    ASSERT_EQ(shortcut_table().size(), 32u);
    // The expected label is built from the table itself, key first, then a comma and a blank, so a
    // row missing from the window fails here whatever its wording.
    for (const ShortcutRow& row : shortcut_table())
        EXPECT_NE(dump.find("label \"" + std::string(row.key) + ", " + std::string(row.what) + "\""),
                  std::string::npos)
            << row.key << "\n"
            << dump;
    // These three are written out in full. The loop compares the window with its own table and
    // would not notice a changed wording; these lines would.
    EXPECT_NE(dump.find("label \"Ctrl+N, Add a download (Add URL)\""), std::string::npos);
    EXPECT_NE(dump.find("label \"Ctrl+V, Paste links from the clipboard into the list\""), std::string::npos);
    EXPECT_NE(dump.find("label \"Ctrl+Q, Quit Kivo Download Manager\""), std::string::npos);
}

// Key names are the catalogue's key words of the language, as the menus show them.
TEST(ShortcutsWindow, KeyNamesAreSpelledAsTheLanguageNamesKeys) {
    // Each row text stops after the comma and the blank that follow the key. The description stays
    // open, so rewording a translation doesn't break the test.
    struct Case {
        std::string language, row;
    } cases[] = {
        {"de", "label \"Strg+N, "},
        {"de", "label \"Umschalt+Entf, "},
        {"de", "label \"Alt+Eingabe, "},
        {"en", "label \"Shift+Delete, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Set before the window opens, so the very first pass already spells the keys in this
        // language.
        LanguageScope language(c.language);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        const std::string dump = h.access_dump(Window::vp());
        EXPECT_NE(dump.find(c.row), std::string::npos) << dump;
    }
}

// In every shipped language each description and each key's name has its row.
TEST(ShortcutsWindow, EveryTextItAsksForHasARowInEachLanguage) {
    // Made before the window opens, so that the texts asked for while it draws are counted.
    testing::CatalogueWatch watch;
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    // Each row asks for at least its description and a key name, so 32 rows make 64 or more.
    // Without this check an empty list of missing texts could simply mean that nothing was
    // watched.
    ASSERT_GE(watch.asked(), 2 * shortcut_table().size());
    EXPECT_EQ(watch.missing({}), "");
}

TEST(ShortcutsWindow, OkEnterEscapeAndTheCloseBoxCloseIt) {
    // Shift+Escape stands for Escape with a modifier held, which has to close the window as well.
    struct Case {
        std::string name;
        std::function<void(Harness&)> act;
    } cases[] = {
        {"OK", [](Harness& h) { h.click_node("button:OK"); }},
        {"Enter", [](Harness& h) { h.key(Key::Enter); }},
        {"Shift+Escape", [](Harness& h) { h.key(Key::Escape, {.shift = true}); }},
        {"the close box", [](Harness& h) { h.close_window(Window::vp()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        // The window must be seen open first, or the check after the action would also pass for
        // one that never appeared.
        ASSERT_TRUE(is_open(h));
        c.act(h);
        h.run_until_idle(w.frame());
        EXPECT_FALSE(is_open(h));
        // The request is queued by hand and not through open, as the focus doesn't matter here: it
        // is enough that closing left no state behind that blocks a second opening.
        w.state.waiting.push_back({app::WindowKind::Shortcuts});
        h.run(w.frame(), 2);
        EXPECT_TRUE(is_open(h)) << "the menu opens it again";
    }
}

}  // namespace
}  // namespace kzo::window
