// The General page over the fake door: how it looks (access tree, shapes and pictures at two sizes and in
// Arabic), the shortcut recorder through the window (a recorded shortcut stored by OK, Escape kept from the
// Options window, a click elsewhere ending it, Clear, the warning for a shortcut another program holds), the
// browsers list's keys and type-to-find, and the requests its buttons make.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/hotkey_recorder.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/options/tests/options_page_fixture.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

using namespace options_testing;

void open_general(Harness& h, Window& w) {
    options_testing::open_page(h, w, 0);
}

// The browser whose row the list shows selected, as the access tree tells it.
std::optional<std::string> selected_browser(Harness& h) {
    for (const auto& [name, on] : state(h).open.edited.browsers)
        if (const AccessNode* row = options_testing::node(h, "list-item:" + name);
            row && row->selected.value_or(false))
            return name;
    return std::nullopt;
}

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.show_hide_hotkey = "ctrl+alt+k"; });
    open_general(h, w);
    const std::string file = testing::look_name("dialogs/options_general", ppp, arabic);
    testing::expect_look(h, Window::vp(), file);
}

TEST(OptionsGeneral, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(OptionsGeneral, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(OptionsGeneral, IsMirroredInArabic) {
    check_look(1, true);
}

constexpr std::string_view kRecorder = "text-input:Shortcut to show or hide window";

TEST(OptionsGeneral, ARecordedShortcutIsStoredByOk) {
    Harness h({.gpu = false});
    Window w;
    open_general(h, w);
    h.click_node(kRecorder);
    w.settle(h);
    EXPECT_TRUE(state(h).hotkey_recording);
    h.key(Key::K, {.shift = true});  // Shift alone records nothing
    w.settle(h);
    EXPECT_TRUE(state(h).hotkey_recording);
    h.key(Key::K, {.alt = true, .ctrl = true});
    w.settle(h);
    EXPECT_FALSE(state(h).hotkey_recording);
    EXPECT_EQ(state(h).open.edited.show_hide_hotkey, "Ctrl+Alt+K");
    EXPECT_EQ(w.door.settings()->show_hide_hotkey, "") << "nothing stored before OK";
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_EQ(w.door.settings()->show_hide_hotkey, "Ctrl+Alt+K");
}

// The shortcut the desktop listens for follows the window's edited copy while it is open, and the stored one
// again once it closes without OK.
TEST(OptionsGeneral, TheLiveShortcutFollowsTheOpenWindowsEditedCopy) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.show_hide_hotkey = "Ctrl+Alt+K"; });
    EXPECT_EQ(live_show_hide_hotkey(h.ctx(), *w.door.settings()), "Ctrl+Alt+K");
    open_general(h, w);
    h.click_node(kRecorder);
    w.settle(h);
    h.key(Key::J, {.alt = true, .ctrl = true});
    w.settle(h);
    EXPECT_EQ(live_show_hide_hotkey(h.ctx(), *w.door.settings()), "Ctrl+Alt+J");
    EXPECT_EQ(w.door.settings()->show_hide_hotkey, "Ctrl+Alt+K") << "nothing stored before OK";
    h.key(Key::Escape);
    w.settle(h);
    ASSERT_EQ(open_options_state(h.ctx()), nullptr);
    EXPECT_EQ(live_show_hide_hotkey(h.ctx(), *w.door.settings()), "Ctrl+Alt+K");
}

// The warning for a shortcut another program holds, as the main window's hotkey reports it: shown while the
// edited text names the refused shortcut (in any spelling), nothing is being recorded and the text is not
// empty; recording another shortcut ends it.
TEST(OptionsGeneral, AShortcutAnotherProgramHoldsIsShownAsInUse) {
    struct Case {
        const char* name;
        const char* refused;
        const char* stored;
        bool recording;
        bool warned;
    };
    const Case cases[] = {
        {"the refused one", "Ctrl+Alt+K", "Ctrl+Alt+K", false, true},
        {"written otherwise", "Ctrl+Alt+K", "control + alt + k", false, true},
        {"another shortcut", "Ctrl+Alt+K", "Ctrl+Alt+J", false, false},
        {"nothing refused", "", "Ctrl+Alt+K", false, false},
        {"while recording", "Ctrl+Alt+K", "Ctrl+Alt+K", true, false},
        {"no shortcut", "Ctrl+Alt+K", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.door.change_settings([&](model::Settings& s) { s.show_hide_hotkey = c.stored; });
        h.ctx().memory().put<std::string>(refused_hotkey_key(), c.refused);
        open_general(h, w);
        if (c.recording) {
            h.click_node(kRecorder);
            w.settle(h);
        }
        const std::string dump = h.shape_dump(Window::vp());
        // The label, cut to fit before the box.
        EXPECT_EQ(dump.find("\"This shortcut is already") != std::string::npos, c.warned) << dump;
        EXPECT_EQ(dump.find("\"Shortcut to show or hide") != std::string::npos, !c.warned) << dump;
        if (!c.warned || c.recording) continue;
        h.click_node(kRecorder);
        w.settle(h);
        h.key(Key::J, {.alt = true, .ctrl = true});
        w.settle(h);
        EXPECT_EQ(state(h).open.edited.show_hide_hotkey, "Ctrl+Alt+J");
        EXPECT_EQ(h.shape_dump(Window::vp()).find("\"This shortcut is already"), std::string::npos);
    }
}

TEST(OptionsGeneral, EscapeEndsTheRecordingAndLeavesTheWindowOpen) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.show_hide_hotkey = "Ctrl+Alt+J"; });
    open_general(h, w);
    h.click_node(kRecorder);
    w.settle(h);
    h.key(Key::Escape);
    w.settle(h);
    ASSERT_NE(open_options_state(h.ctx()), nullptr) << "Escape went to the recorder, not to the window";
    EXPECT_FALSE(state(h).hotkey_recording);
    EXPECT_EQ(state(h).open.edited.show_hide_hotkey, "Ctrl+Alt+J");
    // Delete while recording empties it; a click elsewhere only ends a recording.
    h.click_node(kRecorder);
    w.settle(h);
    h.key(Key::Delete);
    w.settle(h);
    EXPECT_EQ(state(h).open.edited.show_hide_hotkey, "");
    state(h).open.edited.show_hide_hotkey = "Ctrl+Alt+J";
    h.click_node(kRecorder);
    w.settle(h);
    h.click_node("check-box:Confirm before deleting downloads");
    w.settle(h);
    EXPECT_FALSE(state(h).hotkey_recording);
    EXPECT_EQ(state(h).open.edited.show_hide_hotkey, "Ctrl+Alt+J");
    h.click_node("button:Clear");
    w.settle(h);
    EXPECT_EQ(state(h).open.edited.show_hide_hotkey, "");
}

TEST(OptionsGeneral, TheBrowsersListFindsTypedNamesAndSpaceTicks) {
    Harness h({.gpu = false});
    Window w;
    open_general(h, w);
    const auto selected_name = [&] { return selected_browser(h).value_or("(none)"); };
    h.access("list:Capture downloads from the following browsers:", AccessAction::Focus);
    w.settle(h);
    h.type("m");
    w.settle(h);
    EXPECT_EQ(selected_name(), "Microsoft Edge");
    h.type("m");
    w.settle(h);
    EXPECT_EQ(selected_name(), "Microsoft Edge Legacy");
    h.advance(std::chrono::milliseconds(1500));
    h.type("mo");
    w.settle(h);
    EXPECT_EQ(selected_name(), "Mozilla Firefox");
    h.key(Key::Space);
    w.settle(h);
    h.key(Key::End);
    w.settle(h);
    EXPECT_EQ(selected_name(), "Zen Browser");
    h.click_node("button:OK");
    w.settle(h);
    for (const auto& [name, on] : w.door.settings()->browsers)
        EXPECT_EQ(on, name != "Mozilla Firefox") << name;
}

// The list shows two rows of eleven (Linux has no Safari): each sequence of keys and typing from a fresh
// window, with nothing selected, ends on the row it names (none: nothing selected).
TEST(OptionsGeneral, TheBrowsersListKeysLandWhereTheyShould) {
    struct Step {
        std::optional<Key> key;
        std::string typed;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::optional<std::string> selected;
    };
    const std::vector<Case> cases = {
        {"Down selects the first", {{Key::Down, ""}}, "Brave Browser"},
        {"Page Down from the first row moves one row", {{Key::Down, ""}, {Key::PageDown, ""}}, "Floorp"},
        {"End then Home", {{Key::End, ""}, {Key::Home, ""}}, "Brave Browser"},
        {"Up on the first row stays", {{Key::Down, ""}, {Key::Up, ""}}, "Brave Browser"},
        {"a letter no browser begins with changes nothing", {{std::nullopt, "q"}}, std::nullopt},
        {"only blanks start no search", {{std::nullopt, " "}}, std::nullopt},
    };
    for (const Case& c : cases) {
        Harness h({.gpu = false});
        Window w;
        open_general(h, w);
        h.access("list:Capture downloads from the following browsers:", AccessAction::Focus);
        w.settle(h);
        for (const Step& step : c.steps) {
            if (step.key) h.key(*step.key);
            if (!step.typed.empty()) h.type(step.typed);
            w.settle(h);
        }
        const auto row = state(h).browser_list.selected;
        EXPECT_EQ(selected_browser(h), c.selected) << c.what;
        if (row) {
            const std::size_t first = state(h).browser_list.first;
            EXPECT_TRUE(first <= *row && *row < first + 2) << c.what << ": the selection is in view";
        }
    }
}

// Linux has no Safari: the list has no row for it, and OK keeps the settings' entry as it was.
TEST(OptionsGeneral, TheBrowsersListHasNoSafariRow) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) {
        for (auto& [name, on] : s.browsers)
            if (name == "Apple Safari") on = false;
    });
    open_general(h, w);
    EXPECT_EQ(options_testing::node(h, "list-item:Apple Safari"), nullptr) << h.access_dump(Window::vp());
    EXPECT_EQ(options_testing::node(h, "check-box:Apple Safari"), nullptr);
    const AccessNode* first = options_testing::node(h, "list-item:Brave Browser");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pos_in_set, (std::pair<int, int>{1, 11}));
    h.access("list:Capture downloads from the following browsers:", AccessAction::Focus);
    w.settle(h);
    h.key(Key::Down).key(Key::Space);
    w.settle(h);
    h.click_node("button:OK");
    w.settle(h);
    const auto& browsers = w.door.settings()->browsers;
    ASSERT_EQ(browsers.size(), 12u);
    for (const auto& [name, on] : browsers)
        EXPECT_EQ(on, name != "Apple Safari" && name != "Brave Browser") << name;
}

TEST(OptionsGeneral, TheButtonsAskForTheirWindowsWithWhatTheyStartFrom) {
    // The page alone in a window of its own: the host that would take (and drop) the requests of windows
    // not built yet does not run.
    Harness h({.gpu = false});
    testing::FakeWindowModel door;
    door.change_settings([](model::Settings& s) {
        s.capture_opened = false;
        s.video_panel_scale = 90;
        s.video_panel_sites = "example.org";
    });
    OptionsState s;
    s.open = door.options().options_opening();
    const auto frame = [&](Ui& ui) { (void)options_window(ui, s, {0, 0}, door); };
    h.run_until_idle(frame);
    const auto asked = [&](std::string_view button, OptionsSubwindow::Kind kind) {
        s.request.reset();
        h.click_node(button);
        h.run_until_idle(frame);
        EXPECT_TRUE(s.request && s.request->kind == kind) << button;
        return s.request.value_or(OptionsSubwindow{});
    };
    EXPECT_EQ(asked("button:Keys...", OptionsSubwindow::Kind::Keys).text, "0");
    const OptionsSubwindow panels =
        asked("button:Customize KZO Download panels in browsers", OptionsSubwindow::Kind::Panels);
    EXPECT_EQ(panels.panels.scale, 100);
    EXPECT_EQ(panels.panels.sites, "example.org");
    EXPECT_EQ(asked("button:Test browser integration...", OptionsSubwindow::Kind::Test).text, "1");
}

// Both "Edit..." buttons are announced with their rows' texts; the context-menu one never reacts.
TEST(OptionsGeneral, EachEditButtonIsNamedByItsRow) {
    Harness h({.gpu = false});
    Window w;
    open_general(h, w);
    const AccessNode* menu =
        options_testing::node(h, "button:Customize KZO menu items in context menu of browsers");
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->enabled);
    EXPECT_NE(options_testing::node(h, "button:Customize KZO Download panels in browsers"), nullptr);
    EXPECT_EQ(options_testing::node(h, "button:Edit..."), nullptr)
        << "no button is named by its caption alone";
}

}  // namespace
}  // namespace kzo::window
