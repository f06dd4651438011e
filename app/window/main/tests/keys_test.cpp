#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/categories_tree.hpp"
#include "app/window/main/layout_frame.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/menu/menu_entry.hpp"

namespace kzo::window {
namespace {

using K = app::CommandKind;
using S = model::DownloadStatus;
using main_testing::download;
using main_testing::MainHarness;

// As the window system tells it: the key, and the modifiers changing beside it.
void alt_tap(testing::Harness& h) {
    h.key_down(Key::Alt, {.alt = true}).mods_changed({.alt = true}).key_up(Key::Alt, {}).mods_changed({});
}

TEST(MainWindowKeys, AltF10AndAccessLettersOpenMenus) {
    struct Case {
        const char* what;
        std::function<void(testing::Harness&)> keys;
        std::optional<std::size_t> open;
    };
    const std::vector<Case> cases{
        {"an Alt tap opens the first menu", alt_tap, 0},
        {"F10 opens the first menu", [](auto& h) { h.key(Key::F10); }, 0},
        {"Alt+F opens File", [](auto& h) { h.key_down(Key::Alt, {.alt = true}).key(Key::F, {.alt = true}); },
         1},
        {"Alt+V opens View", [](auto& h) { h.key_down(Key::Alt, {.alt = true}).key(Key::V, {.alt = true}); },
         3},
        {"Alt with a letter no title marks opens nothing",
         [](auto& h) { h.key_down(Key::Alt, {.alt = true}).key(Key::Q, {.alt = true}).key_up(Key::Alt, {}); },
         std::nullopt},
        {"Alt+Shift opens nothing",
         [](auto& h) { h.key_down(Key::Alt, {.alt = true, .shift = true}).key_up(Key::Alt, {}); },
         std::nullopt},
        {"Alt then a click opens nothing",
         [](auto& h) {
             h.key_down(Key::Alt, {.alt = true}).click({500, 300}).key_up(Key::Alt, {});
         },
         std::nullopt},
        {"Alt, focus lost and back, then released: nothing",
         [](auto& h) {
             h.key_down(Key::Alt, {.alt = true})
                 .focus_window(Context::root(), false)
                 .focus_window(Context::root(), true)
                 .key_up(Key::Alt, {});
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        MainHarness m;
        m.settle();
        c.keys(m.h);
        m.settle();
        EXPECT_EQ(m.window.layout.open_menu, c.open) << c.what;
    }
}

TEST(MainWindowKeys, AnAltTapClosesTheOpenMenuAndArrowsWalkTheTitles) {
    MainHarness m;
    m.settle();
    alt_tap(m.h);
    m.settle();
    ASSERT_EQ(m.window.layout.open_menu, 0u);
    m.h.key(Key::Left);  // the drop-down hands Left to the bar: from the first to the last
    m.settle();
    EXPECT_EQ(m.window.layout.open_menu, 4u);
    m.h.key(Key::Right);
    m.settle();
    EXPECT_EQ(m.window.layout.open_menu, 0u);
    alt_tap(m.h);
    m.settle();
    EXPECT_EQ(m.window.layout.open_menu, std::nullopt);
}

TEST(MainWindowKeys, TheOpenFileMenuShowsItsEnablingToAssistiveTechnology) {
    MainHarness m;
    m.with_items({download(1, "a.zip", S::Stopped)});
    m.select({1});
    m.settle();
    m.h.key_down(Key::Alt, {.alt = true}).key(Key::F, {.alt = true}).key_up(Key::Alt, {});
    m.settle();
    ASSERT_EQ(m.window.layout.open_menu, 1u);
    const std::string dump = m.h.access_dump(menu::menu_window_id("menu-1", 0));
    EXPECT_NE(dump.find("\"Stop Download\" disabled"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Remove Delete\"\n"), std::string::npos) << dump;
    // The F that opened the menu does not also pick an entry there.
    EXPECT_EQ(m.pending(), std::nullopt);
}

TEST(MainWindowKeys, TabWalksTheZonesThatAreShown) {
    struct Case {
        const char* what;
        bool categories, preview;
        std::vector<std::pair<bool, std::optional<FocusZone>>> steps;  // shift held, zone after the step
    };
    using Z = FocusZone;
    const std::vector<Case> cases{
        {"everything shown",
         true,
         true,
         {{false, Z::Toolbar},
          {false, Z::Tree},
          {false, Z::List},
          {false, Z::Preview},
          {false, Z::MenuBar},
          {false, Z::Toolbar}}},
        {"tree and preview hidden",
         false,
         false,
         {{false, Z::Toolbar}, {false, Z::List}, {false, Z::MenuBar}, {false, Z::Toolbar}}},
        {"Shift+Tab from nowhere takes the menu bar", true, false, {{true, Z::MenuBar}, {true, Z::List}}},
    };
    for (const auto& c : cases) {
        MainHarness m;
        m.core.change_settings([&](model::Settings& s) {
            s.show_categories = c.categories;
            s.preview_pane = c.preview;
        });
        m.settle();
        for (const auto& [shift, zone] : c.steps) {
            m.h.key(Key::Tab, {.shift = shift});
            m.settle();
            EXPECT_EQ(m.window.layout.zone, zone) << c.what;
        }
    }
}

TEST(MainWindowKeys, ShortcutsChooseOneCommandAFrame) {
    struct Case {
        const char* what;
        std::function<void(testing::Harness&)> keys;
        std::optional<K> command;
    };
    const std::vector<Case> cases{
        {"Ctrl+F and F3 in one frame: Find", [](auto& h) { h.key(Key::F, {.ctrl = true}).key(Key::F3); },
         K::Find},
        {"F3", [](auto& h) { h.key(Key::F3); }, K::FindNext},
        {"Ctrl+N", [](auto& h) { h.key(Key::N, {.ctrl = true}); }, K::AddUrl},
        {"Ctrl+Shift+B", [](auto& h) { h.key(Key::B, {.ctrl = true, .shift = true}); }, K::BatchClipboard},
        {"Ctrl+M and Alt+P: the preview wins",
         [](auto& h) { h.key(Key::M, {.ctrl = true}).key(Key::P, {.alt = true}); }, K::TogglePreview},
        {"F2", [](auto& h) { h.key(Key::F2); }, K::MoveRename},
        {"Delete", [](auto& h) { h.key(Key::Delete); }, K::Remove},
        {"Shift+Delete", [](auto& h) { h.key(Key::Delete, {.shift = true}); }, K::RemoveWithFiles},
        {"Ctrl+Shift+Delete runs nothing", [](auto& h) { h.key(Key::Delete, {.ctrl = true, .shift = true}); },
         std::nullopt},
        {"Ctrl+A", [](auto& h) { h.key(Key::A, {.ctrl = true}); }, K::SelectAll},
        {"Ctrl+0", [](auto& h) { h.key(Key::Num0, {.ctrl = true}); }, K::InterfaceSize},
    };
    for (const auto& c : cases) {
        MainHarness m;
        m.settle();
        c.keys(m.h);
        m.run();
        EXPECT_EQ(m.pending(), c.command) << c.what;
    }
}

// What the menus show beside Select all and 100 % does what they do.
TEST(MainWindowKeys, CtrlASelectsEveryRowAndCtrl0SetsTheSizeBackTo100) {
    MainHarness m;
    m.with_items({download(1, "a.zip", S::Stopped), download(2, "b.zip", S::Complete),
                  download(3, "c.zip", S::Queued)});
    m.settle();
    m.h.key(Key::A, {.ctrl = true});
    m.settle();
    EXPECT_EQ(m.core.selection().selected, (std::vector<std::uint64_t>{1, 2, 3}));
    m.h.ctx().set_zoom(1.5f);
    m.h.key(Key::Num0, {.ctrl = true});
    m.settle();
    EXPECT_FLOAT_EQ(m.h.ctx().zoom(), 1.0f) << "the frame keeps the size in the settings from the zoom";
}

// A secondary click on a row opens the row's own menu: what acts on that download, enabled by its state, and
// the entry chosen runs on that row.
TEST(MainWindowKeys, ASecondaryClickOnARowOpensItsRowMenu) {
    MainHarness m;
    m.with_items({download(1, "a.zip", S::Stopped), download(2, "b.zip", S::Complete, 1000, 1000)});
    m.core.change_settings([](model::Settings& s) { s.confirm_delete = false; });
    m.select({1});
    m.settle();
    m.h.move({300, 141}).press(Button::Secondary).release(Button::Secondary);
    m.settle();
    ASSERT_TRUE(m.window.layout.context_menu);
    const std::string dump =
        m.h.access_dump(menu::menu_window_id(context_menu_name(m.window.layout.context_menu->epoch), 0));
    for (const char* entry :
         {"\"Open with...\"\n", "\"Redownload\"\n", "\"Verify checksum...\"\n",
          "\"Remove with files Shift+Delete\"\n", "\"Add to queue\" collapsed has-popup\n",
          "\"On Double click\" collapsed has-popup\n", "\"Stop Download\" disabled\n"})
        EXPECT_NE(dump.find(entry), std::string::npos) << entry << " in\n" << dump;
    // Remove is the twelfth entry that can be lit; it takes the row clicked, not the one selected before.
    for (int i = 0; i < 12; ++i) m.h.key(Key::Down);
    m.h.key(Key::Enter);
    m.settle();
    ASSERT_EQ(m.core.items().size(), 1u) << dump;
    EXPECT_EQ(m.core.items().front().file_name, "a.zip");
}

TEST(MainWindowKeys, NoShortcutActsWhileAMenuIsOpen) {
    MainHarness m;
    m.settle();
    m.h.key(Key::F10);
    m.settle();
    ASSERT_TRUE(m.window.layout.open_menu);
    m.h.key(Key::Delete);
    m.run();
    EXPECT_EQ(m.pending(), std::nullopt);
}

TEST(MainWindowKeys, TheToolbarsKeysRunItsButtons) {
    MainHarness m;
    m.settle();
    m.h.key(Key::Tab);
    m.settle();
    ASSERT_EQ(m.window.layout.zone, FocusZone::Toolbar);
    m.h.key(Key::Left);  // already on the first
    m.settle();
    EXPECT_EQ(m.window.layout.toolbar_index, 0u);
    m.h.key(Key::End);
    m.settle();
    EXPECT_EQ(m.window.layout.toolbar_index, 11u);
    EXPECT_FALSE(m.core.settings()->preview_pane);
    m.h.key(Key::Enter);
    m.settle();
    EXPECT_TRUE(m.core.settings()->preview_pane);  // the toggle ran

    // A disabled split button: Enter does nothing, F4 still opens its drop-down.
    for (int i = 0; i < 2; ++i) {
        m.h.key(Key::Left);
        m.settle();
    }
    ASSERT_EQ(m.window.layout.toolbar_index, 9u);
    m.h.key(Key::Enter);
    m.run();
    EXPECT_EQ(m.pending(), std::nullopt);
    m.h.key(Key::F4);
    m.settle();
    ASSERT_TRUE(m.window.layout.context_menu);
    EXPECT_EQ(m.window.layout.context_menu->target.kind, ContextTarget::Kind::QueueButton);
    EXPECT_EQ(m.window.layout.context_menu->anchor.y, 85);
}

TEST(MainWindowKeys, TreeKeysMoveTheViewAndOpenBranches) {
    using VK = model::ViewFilter::Kind;
    MainHarness m;
    m.with_items({download(1, "a.mp3", S::Complete), download(2, "b.zip", S::Queued)});
    m.core.change_settings([](model::Settings& s) { s.branches = {false, false, false, false}; });
    m.settle();
    for (int i = 0; i < 2; ++i) {
        m.h.key(Key::Tab);
        m.settle();
    }
    ASSERT_EQ(m.window.layout.zone, FocusZone::Tree);
    const auto view = [&] { return m.window.layout.view.kind; };
    m.h.key(Key::Up);  // nothing above All Downloads
    m.settle();
    EXPECT_EQ(view(), VK::All);
    m.h.key(Key::Down);
    m.settle();
    EXPECT_EQ(view(), VK::Unfinished);
    m.h.key(Key::End);  // the Queues folder is no view: Finished is the last
    m.settle();
    EXPECT_EQ(view(), VK::Finished);
    m.h.key(Key::Down);
    m.settle();
    EXPECT_EQ(view(), VK::Finished);
    m.h.key(Key::Right);
    m.settle();
    EXPECT_TRUE(m.window.layout.branches[2]);
    m.h.key(Key::Down);  // into Finished's first category
    m.settle();
    EXPECT_EQ(view(), VK::Finished);
    EXPECT_EQ(m.window.layout.view.category, model::CategoryKind{model::Category::Compressed});
    m.h.key(Key::Home);
    m.settle();
    EXPECT_EQ(view(), VK::All);
    m.h.key(Key::Left);
    m.settle();
    EXPECT_FALSE(m.window.layout.branches[0]);
    // The choices are kept with the settings for the next start.
    EXPECT_EQ(m.core.settings()->branches, (std::array<bool, 4>{false, false, true, false}));
}

}  // namespace
}  // namespace kzo::window
