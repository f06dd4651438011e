/*
 * Feeds keys and pointer events to a main window held by a MainHarness and checks what they lead
 * to: an open menu, a focus zone, a tree view, a selection or a waiting command. Each test builds
 * its own harness, puts its items and settings in place and settles, so that the input meets a
 * drawn window. Where the chosen command itself matters, the input is followed by run() and a look
 * at pending(); where its effect matters, settle() lets it be carried out first. The table tests
 * take a new harness for each case, and the later ones share small press and effect functions over
 * the downloads of with_songs.
 */
#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/categories_tree.hpp"
#include "app/window/main/layout_frame.hpp"
#include "app/window/main/list/list_columns.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {
namespace {

using K = app::CommandKind;
using S = model::DownloadStatus;
using main_testing::download;
using main_testing::MainHarness;
using VK = model::ViewFilter::Kind;
using C = model::Category;

// As the window system tells it: the key, and the modifiers changing beside it.
void alt_tap(testing::Harness& h) {
    // The press already carries Alt in its modifiers and the release no longer does; a tap is
    // recognised from this whole sequence, so the order matters. Nothing settles in here: the
    // caller does.
    h.key_down(Key::Alt, {.alt = true}).mods_changed({.alt = true}).key_up(Key::Alt, {}).mods_changed({});
}

TEST(MainWindowKeys, AltF10AndAccessLettersOpenMenus) {
    struct Case {
        const char* what;
        std::function<void(testing::Harness&)> keys;
        std::optional<std::size_t> open;
    };
    // The number is the title's place in the bar, counted from 0: File is 1 and View is 3, so the
    // first menu is a title before File. No menu is nullopt, which keeps it apart from menu 0.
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
             // The click between press and release makes this no tap, though Alt goes down and up
             // just as in the first case.
             h.key_down(Key::Alt, {.alt = true}).click({500, 300}).key_up(Key::Alt, {});
         },
         std::nullopt},
        {"Alt, focus lost and back, then released: nothing",
         [](auto& h) {
             // The window has the focus again when Alt comes up, so a press remembered across the
             // loss would pass for a tap here.
             h.key_down(Key::Alt, {.alt = true})
                 .focus_window(Context::root(), false)
                 .focus_window(Context::root(), true)
                 .key_up(Key::Alt, {});
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        // A new window for each case: a menu left open by one would change what the next one's
        // keys do.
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
    // There are five titles, 0 to 4, and the walk wraps both ways: Left from 0 gives 4, Right from
    // 4 gives 0.
    EXPECT_EQ(m.window.layout.open_menu, 4u);
    m.h.key(Key::Right);
    m.settle();
    EXPECT_EQ(m.window.layout.open_menu, 0u);
    // The same tap that opened the menu now has to close it, which leaves nullopt and not another
    // title.
    alt_tap(m.h);
    m.settle();
    EXPECT_EQ(m.window.layout.open_menu, std::nullopt);
}

TEST(MainWindowKeys, TheOpenFileMenuShowsItsEnablingToAssistiveTechnology) {
    MainHarness m;
    m.with_items({download(1, "a.zip", S::Stopped)});
    // The menu's enabling is judged for the selected download. A stopped one gives both answers:
    // there is nothing to stop, but it can be removed.
    m.select({1});
    m.settle();
    m.h.key_down(Key::Alt, {.alt = true}).key(Key::F, {.alt = true}).key_up(Key::Alt, {});
    m.settle();
    ASSERT_EQ(m.window.layout.open_menu, 1u);
    // The 1 in the menu's name is the title's index, the one just asserted to be open.
    const std::string dump = m.h.access_dump(menu::menu_window_id("menu-1", 0));
    EXPECT_NE(dump.find("\"Stop Download\" disabled"), std::string::npos) << dump;
    // The line break belongs to the search. A disabled entry has a word after its name, as the
    // check above expects, so finding the name right at the line's end shows that the entry is
    // enabled.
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
    // The first two walks end on the zone they began with, which shows the wrap after the menu
    // bar. A hidden pane is stepped over: without the tree the toolbar is followed by the list,
    // and without the preview Shift+Tab goes from the menu bar straight to the list.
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
            // Settled after each key, so every Tab starts from the zone the one before it reached.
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
    // The two cases with a pair of shortcuts show that the order of pressing does not decide: Find
    // wins as the first key pressed, the preview as the second.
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
        // After run() the command is still waiting in pending(). The next test sends the same
        // Ctrl+A but settles, and sees the rows selected instead.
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
    // Set on the context and not through the settings, and away from 1.0, so that a key which did
    // nothing would be noticed.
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
    // With the confirmation off, the Remove chosen below takes its row out at once, which the
    // count of items at the end relies on.
    m.core.change_settings([](model::Settings& s) { s.confirm_delete = false; });
    m.select({1});
    m.settle();
    // This point is in the second row, b.zip, while a.zip is the one selected. The two have to
    // differ for the end of the test to tell which row the menu acted on.
    m.h.move({300, 141}).press(Button::Secondary).release(Button::Secondary);
    m.settle();
    ASSERT_TRUE(m.window.layout.context_menu);
    // The menu's name is made from its epoch, so it can only be asked for once the menu is open.
    const std::string dump =
        m.h.access_dump(menu::menu_window_id(context_menu_name(m.window.layout.context_menu->epoch), 0));
    // Each text runs to the line break, so it fixes the entry's state too: nothing after the name
    // or shortcut for an enabled entry, "collapsed has-popup" for a submenu, "disabled" for Stop.
    for (const char* entry :
         {"\"Open with...\"\n", "\"Redownload\"\n", "\"Verify checksum...\"\n",
          "\"Remove with files Shift+Delete\"\n", "\"Add to queue\" collapsed has-popup\n",
          "\"On Double click\" collapsed has-popup\n", "\"Stop Download\" disabled\n"})
        EXPECT_NE(dump.find(entry), std::string::npos) << entry << " in\n" << dump;
    // Remove is the twelfth entry that can be lit; it takes the row clicked, not the one selected before.
    for (int i = 0; i < 12; ++i) m.h.key(Key::Down);
    // The twelve steps hold for a completed download with today's entries. A new entry above
    // Remove, or one enabled differently, shifts the count, and Enter would then run something
    // else.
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
    // With no menu open the same key chooses Remove, as the shortcut table shows, so the nullopt
    // below is the open menu's doing.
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
    // The toolbar stops at its ends, unlike the menu titles, which wrap.
    EXPECT_EQ(m.window.layout.toolbar_index, 0u);
    m.h.key(Key::End);
    m.settle();
    EXPECT_EQ(m.window.layout.toolbar_index, 11u);
    // Checked before Enter, so that the true afterwards can only come from the toggle.
    EXPECT_FALSE(m.core.settings()->preview_pane);
    m.h.key(Key::Enter);
    m.settle();
    EXPECT_TRUE(m.core.settings()->preview_pane);  // the toggle ran

    // A disabled split button: Enter does nothing, F4 still opens its drop-down.
    for (int i = 0; i < 2; ++i) {
        m.h.key(Key::Left);
        m.settle();
    }
    // Two steps left of the last button: 11 - 2 = 9.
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
    MainHarness m;
    m.with_items({download(1, "a.mp3", S::Complete), download(2, "b.zip", S::Queued)});
    // All four branches start closed, so Down goes from one top row to the next without passing
    // categories.
    m.core.change_settings([](model::Settings& s) { s.branches = {false, false, false, false}; });
    m.settle();
    // The first Tab takes the toolbar, the second the tree.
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
    // Finished has index 2 among the branches; All Downloads, closed further down, has 0.
    EXPECT_TRUE(m.window.layout.branches[2]);
    m.h.key(Key::Down);  // into Finished's first category
    m.settle();
    EXPECT_EQ(view(), VK::Finished);
    // A category inside Finished keeps the kind Finished, so only the category tells this row from
    // its parent.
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

// Three songs and a program: the Music view lists the songs, and the tree holds All Downloads' categories.
void with_songs(MainHarness& m) {
    std::vector<model::Item> items{download(1, "a.mp3", S::Stopped), download(2, "b.mp3", S::Stopped),
                                   download(3, "c.mp3", S::Stopped), download(4, "d.exe", S::Stopped)};
    // All four become Music first, then the last is moved to Programs by its index. Both happen
    // before the list is moved into the harness.
    for (auto& item : items) item.category = {model::Category::Music, 0};
    items[3].category = {model::Category::Programs, 0};
    m.with_items(std::move(items));
    m.select({1});
    m.settle();
}

// What the user did first, and what a key then changed.
using Press = std::function<void(MainHarness&)>;
using Effect = std::function<bool(MainHarness&)>;

Press click_tree_row(std::string label) {
    // The label is captured by value, because the returned function is called long after this one
    // has ended.
    return [label](MainHarness& m) { m.h.click_node("tree-item:" + label); };
}

void click_tree_then_list(MainHarness& m) {
    m.h.click_node("tree-item:Music");
    // The songs must be on screen before the click: the point below means b.mp3 only in the Music
    // view as with_songs fills it.
    m.settle();
    m.h.click({300, 141});  // b.mp3, the second row
}

void dismiss_tree_menu(MainHarness& m) {
    // Needs a drawn tree with a Music row, since the node found is used directly.
    m.h.move(m.h.ctx().access().query(Context::root(), "tree-item:Music")->bounds.centre());
    m.h.press(Button::Secondary).release(Button::Secondary);
    // The menu has to be open before Escape is sent, or there would be nothing for it to dismiss.
    m.settle();
    m.h.key(Key::Escape);
}

Effect view_is(model::ViewFilter::Kind kind, std::optional<model::Category> category) {
    return [=](MainHarness& m) {
        const auto& v = m.window.layout.view;
        // Only the category's kind is compared. A view without a category gives nullopt, which is
        // what the All Downloads case expects.
        return v.kind == kind && (v.category ? std::optional(v.category->kind) : std::nullopt) == category;
    };
}

// The list's focus moved and the view stayed the songs'.
Effect list_focus_on(std::uint64_t id) {
    // Both halves are needed: had the tree taken the Down key, the view would have gone on from
    // Music to Programs.
    return [=](MainHarness& m) { return m.core.selection().focus == id && view_is(VK::Cat, C::Music)(m); };
}

Effect menu_open(std::size_t title) {
    // With no menu open the optional is empty and equals no title, not even 0.
    return [=](MainHarness& m) { return m.window.layout.open_menu == title; };
}

Effect context_menu_of(ContextTarget::Kind kind) {
    return [=](MainHarness& m) {
        return m.window.layout.context_menu && m.window.layout.context_menu->target.kind == kind;
    };
}

// Where the user pressed decides which zone the keys go to: a click on a tree row gives them to the tree, a
// click on a list row back to the list, and neither keeps Alt, F10 or Tab from the window.
TEST(MainWindowKeys, APressGivesTheKeysToTheZoneUnderIt) {
    struct Case {
        const char* what;
        Press press;
        Key key;
        Modifiers mods;
        Effect effect;
    };
    const std::vector<Case> cases{
        {"a tree row clicked: Down moves the view",
         click_tree_row("Music"),
         Key::Down,
         {},
         view_is(VK::Cat, C::Programs)},
        {"a tree row clicked: Home takes All Downloads",
         click_tree_row("Music"),
         Key::Home,
         {},
         view_is(VK::All, std::nullopt)},
        {"a tree row clicked: Shift+F10 opens the tree's menu",
         click_tree_row("Music"),
         Key::F10,
         {.shift = true},
         context_menu_of(ContextTarget::Kind::TreeRow)},
        {"a tree row clicked: F10 opens the first menu", click_tree_row("Music"), Key::F10, {}, menu_open(0)},
        {"a tree row clicked: Alt+V opens View",
         click_tree_row("Music"),
         Key::V,
         {.alt = true},
         menu_open(3)},
        {"a tree row clicked: Tab walks on to the list",
         click_tree_row("Music"),
         Key::Tab,
         {},
         [](MainHarness& m) { return m.window.layout.zone == FocusZone::List; }},
        {"a tree row's menu dismissed: F10 opens the first menu",
         dismiss_tree_menu,
         Key::F10,
         {},
         menu_open(0)},
        {"the tree, then a list row: Down moves the list's focus",
         click_tree_then_list,
         Key::Down,
         {},
         list_focus_on(3)},
        {"the tree, then a list row: Shift+F10 opens the row's menu",
         click_tree_then_list,
         Key::F10,
         {.shift = true},
         context_menu_of(ContextTarget::Kind::ListRow)},
    };
    for (const auto& c : cases) {
        MainHarness m;
        with_songs(m);
        c.press(m);
        // The press is settled before the key goes in, so the key meets the zone that the press
        // chose.
        m.settle();
        m.h.key(c.key, c.mods);
        m.settle();
        EXPECT_TRUE(c.effect(m)) << c.what;
    }
}

// The File Name header's funnel: the list starts 10 points right of the tree's pane, its first column 2 in.
Vec2 file_name_funnel(MainHarness& m) {
    const AccessNode* tree = m.h.ctx().access().query(Context::root(), "tree:Categories");
    // The pane ends 3 points right of the tree's rows and the list begins 10 further on. With rows
    // ending at 200 the list starts at 213 and its first column at 215.
    const float list_left = tree->bounds.max.x + 3 + 10;
    for (const ColumnSpan& s : column_spans(m.core.door().list_view(), list_left + 2, 0)) {
        if (s.column == app::kFileNameColumn)
            return {s.right - 10, 92 + theme::theme_size(theme::Size::ListHeader) / 2};
    }
    // Without a File Name column the result is the corner (0, 0). The click there opens no filter,
    // and the caller's assertion on the popup stops the test.
    return {};
}

// While the File Name filter's box has the keys, neither Alt, F10 nor Tab leaves it.
TEST(MainWindowKeys, ATextBoxKeepsAltF10AndTab) {
    struct Case {
        const char* what;
        std::function<void(testing::Harness&)> keys;
    };
    const std::vector<Case> cases{
        {"F10", [](auto& h) { h.key(Key::F10); }},
        {"an Alt tap", alt_tap},
        {"Alt+V", [](auto& h) { h.key_down(Key::Alt, {.alt = true}).key(Key::V, {.alt = true}); }},
        {"Tab", [](auto& h) { h.key(Key::Tab); }},
    };
    for (const auto& c : cases) {
        MainHarness m;
        with_songs(m);
        m.h.click(file_name_funnel(m));
        m.settle();
        ASSERT_TRUE(m.window.list.filter_popup);
        ASSERT_TRUE(m.h.ctx().focused()) << "the box took the keys";
        // Read after the click on the funnel, so that only a change made by the key under test
        // counts.
        const auto zone = m.window.layout.zone;
        c.keys(m.h);
        m.settle();
        EXPECT_EQ(m.window.layout.open_menu, std::nullopt) << c.what;
        EXPECT_EQ(m.window.layout.zone, zone) << c.what;
        EXPECT_TRUE(m.window.list.filter_popup) << c.what;
    }
}

// Another view's rows start at the top, wherever the last view was scrolled to.
TEST(MainWindowKeys, AnotherViewShowsItsFirstRows) {
    MainHarness m;
    std::vector<model::Item> items;
    for (std::uint64_t i = 1; i <= 64; ++i) {
        items.push_back(download(i, "file" + std::to_string(100 + i) + ".pdf", S::Stopped));
        // Documents gets 60 of the 64 rows and is nearly as long as All Downloads. A view of a few
        // rows would stand at 0 merely because it had nothing to scroll.
        items.back().category = {i <= 60 ? model::Category::Documents : model::Category::Music, 0};
    }
    m.with_items(std::move(items));
    m.settle();
    // The pointer is put over the list first, since the wheel scrolls what lies under it.
    m.h.move({400, 300}).wheel(-100);
    m.settle();
    // Without a scrolled start the 0 at the end would prove nothing.
    ASSERT_GT(m.window.list.scroll_y, 0) << "the wheel took All Downloads to its end";
    m.h.click_node("tree-item:Documents");
    m.settle();
    ASSERT_EQ(m.window.layout.view.kind, model::ViewFilter::Kind::Cat);
    EXPECT_EQ(m.window.list.scroll_y, 0);
}

}  // namespace
}  // namespace kzo::window
