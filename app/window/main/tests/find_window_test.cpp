// The Find file window over the real main window: Ctrl+F opens it, what is typed there and Find select the
// matching download and scroll the list to it; Find next repeats the search, or opens the window empty
// before any search; Cancel and Escape search nothing; a miss says so.

#include "app/window/frames/find_window.hpp"
#include "app/window/main/tests/core_door.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"

namespace kzo::window {
namespace {

constexpr Modifiers kCtrl{.ctrl = true};

// Ids run from 1 to count in list order, so the item at index i - 1 has id i and a test can name a
// hit by its place. One item alone has "report" in its name, address and path; the others are
// file-1.bin, file-2.bin and so on. All are stopped, so a view of finished downloads shows none of
// them.
model::LoadedList downloads(std::size_t count, std::size_t wanted_at) {
    model::LoadedList list = app::testing::empty_store();
    for (std::size_t i = 1; i <= count; ++i) {
        model::Item item;
        item.id = i;
        item.file_name = i == wanted_at ? "yearly-report.pdf" : "file-" + std::to_string(i) + ".bin";
        item.url = "https://files.example.test/" + item.file_name;
        item.dest = "/tmp/kzo-find/" + item.file_name;
        item.status = model::DownloadStatus::Stopped;
        item.added = "Mar 07 14:05:09 2025";
        list.items.push_back(std::move(item));
    }
    // The next free id lies past the ones given out here: 81 after 80 items.
    list.next_id = count + 1;
    return list;
}

// Tests read both sides: what the harness drew or holds open, and the state kept in window and
// core.
class FindWindowTest : public main_testing::MainFrameTest {
  protected:
    // A command as the menus give it, then the passes it asks for.
    void command(app::CommandKind kind) {
        // The command goes straight to the core, so unlike a key press it does not depend on which
        // window has the keyboard.
        testing::run_on_core(*core, window, app::Command::plain(kind));
        h.run(frame());
        settle();
    }
    static ViewportId find() { return dialog_window_id("find"); }
    bool find_open() const { return is_open(find()); }
    bool is_open(ViewportId vp) const {
        // The list is held in a local because the search result and end() must come from the same
        // vector.
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, vp) != open.end();
    }
    // Keys go to the window with the keyboard, as on the desktop.
    void focus(ViewportId vp) {
        // Both windows are told, so the keyboard leaves one as it reaches the other. Without the
        // settle a key sent next could come before a pass that knows of the change.
        h.focus_window(Context::root(), vp == Context::root());
        h.focus_window(find(), vp == find());
        settle();
    }
    std::string root_dump() const { return h.access_dump(); }
};

// The hit is item 61 of 80, far enough down that the list must scroll to show it. The text is
// typed in capitals while the name is in small letters, so the hit also shows that an unchecked
// "Match case" ignores case.
TEST_F(FindWindowTest, TypedTextAndFindSelectTheMatchAndScrollItIntoView) {
    build(downloads(80, 61));
    // The later check that scroll_y is above 0 proves a scroll only if it starts at 0.
    ASSERT_EQ(window.list.scroll_y, 0) << "the list starts at its top, the hit far below";
    h.key(Key::F, kCtrl);
    settle();
    ASSERT_TRUE(find_open());
    focus(find());
    const std::string empty = h.access_dump(find());
    EXPECT_NE(empty.find("window \"Find file\""), std::string::npos) << empty;
    EXPECT_NE(empty.find("check-box \"File name or part of the name\" checked"), std::string::npos) << empty;
    EXPECT_NE(empty.find("check-box \"Match case\" unchecked"), std::string::npos) << empty;
    EXPECT_NE(empty.find("button \"Find\" disabled"), std::string::npos) << "nothing typed yet\n" << empty;
    // No click goes to the text box first, so the text arrives only if the window gives it the
    // keyboard on opening.
    h.type("REPORT");
    settle();
    const std::string typed = h.access_dump(find());
    EXPECT_NE(typed.find("value=\"REPORT\""), std::string::npos) << "the text box had the keyboard\n"
                                                                 << typed;
    // The whole window is searched for "disabled", so this covers the Find button and every other
    // control in it.
    EXPECT_EQ(typed.find("disabled"), std::string::npos) << typed;
    h.click_node("button:Find");
    settle();
    EXPECT_FALSE(find_open()) << "Find closes the window";
    EXPECT_EQ(core->selection().selected, (std::vector<std::uint64_t>{61}));
    EXPECT_EQ(core->selection().focus, 61u);
    EXPECT_GT(window.list.scroll_y, 0) << "the list scrolled down to the hit";
    const std::string list = root_dump();
    // The check below is cut to the hit's own line, from its name to the line end, so another row
    // marked selected cannot satisfy it.
    const std::size_t row = list.find("yearly-report.pdf");
    // This has to stop the test: substr with npos as its start throws.
    ASSERT_NE(row, std::string::npos) << "the hit's row is shown\n" << list;
    EXPECT_NE(list.substr(row, list.find('\n', row) - row).find("selected"), std::string::npos)
        << list.substr(row, list.find('\n', row) - row);
    ASSERT_TRUE(window.list.last_search.has_value());
    EXPECT_EQ(window.list.last_search->text, "REPORT") << "kept for Find next, as typed";
}

// A hit the tree's branch hides: the tree goes to all downloads, and stays there, with the hit selected.
TEST_F(FindWindowTest, AHitTheTreesBranchHidesSwitchesTheTreeToAllDownloads) {
    // The hit is stopped, not finished, so the view set on the next line hides it until the search
    // changes the view.
    model::LoadedList list = downloads(6, 4);
    list.settings.view = model::ViewFilter{model::ViewFilter::Kind::Finished, std::nullopt, 0};
    build(std::move(list));
    ASSERT_EQ(window.layout.view.kind, model::ViewFilter::Kind::Finished);
    ASSERT_EQ(root_dump().find("yearly-report.pdf"), std::string::npos) << "nothing finished";
    h.key(Key::F, kCtrl);
    settle();
    ASSERT_TRUE(find_open());
    focus(find());
    h.type("report");
    // Enter in the text box does the work of the Find button, which the test above clicks.
    h.key(Key::Enter);
    settle();
    // Extra passes give the tree the chance to fall back to the finished branch, which a single
    // pass might not show.
    h.run(frame(), 3);
    settle();
    // The view is held twice, in the core's settings and in the window's layout, and both must
    // move. An unset view in the settings counts as the default filter, which is all downloads.
    EXPECT_EQ(core->settings()->view.value_or(model::ViewFilter{}), model::ViewFilter{});
    EXPECT_EQ(window.layout.view, model::ViewFilter{}) << "the tree shows all downloads";
    EXPECT_EQ(core->selection().selected, (std::vector<std::uint64_t>{4}));
    const std::string shown = root_dump();
    const std::size_t row = shown.find("yearly-report.pdf");
    ASSERT_NE(row, std::string::npos) << shown;
    EXPECT_NE(shown.substr(row, shown.find('\n', row) - row).find("selected"), std::string::npos);
}

// The hits are ids 2 and 5 of six, so the selection goes 2, then 5, then back to 2.
TEST_F(FindWindowTest, FindNextBeforeAnySearchOpensTheWindowEmptyThenRepeatsTheSearch) {
    model::LoadedList list = downloads(6, 2);
    // Index 4 is id 5. Just the name changes, its address and path still say file-5.bin, so this
    // hit is found by file name alone.
    list.items[4].file_name = "monthly-report.pdf";
    build(std::move(list));
    h.key(Key::F3);
    settle();
    ASSERT_TRUE(find_open()) << "no search yet: Find next opens the window";
    EXPECT_TRUE(core->selection().selected.empty()) << "and searches nothing";
    focus(find());
    EXPECT_NE(h.access_dump(find()).find("text-input \"Find\" focused"), std::string::npos)
        << h.access_dump(find());
    h.type("report");
    h.key(Key::Enter);
    settle();
    EXPECT_FALSE(find_open());
    EXPECT_EQ(core->selection().selected, (std::vector<std::uint64_t>{2}));
    // F3 in the main window walks on from the focus row, then wraps to the first hit.
    focus(Context::root());
    // The search starts after the focus row 2 and passes 3 and 4 before it reaches 5.
    h.key(Key::F3);
    settle();
    EXPECT_FALSE(find_open()) << "a last search exists: no window";
    EXPECT_EQ(core->selection().selected, (std::vector<std::uint64_t>{5}));
    // Row 6 does not match, so the walk from 5 goes round to the top and stops at 2.
    h.key(Key::F3);
    settle();
    EXPECT_EQ(core->selection().selected, (std::vector<std::uint64_t>{2}));
    // Ctrl+F reopens the window filled from the last search.
    h.key(Key::F, kCtrl);
    settle();
    ASSERT_TRUE(find_open());
    EXPECT_NE(h.access_dump(find()).find("value=\"report\""), std::string::npos) << h.access_dump(find());
}

// The three parts share one window and build on each other: the two closings must leave no search
// and no selection behind before the miss is tried.
TEST_F(FindWindowTest, CancelAndEscapeCloseWithoutSearchingAndAMissSaysSo) {
    build(downloads(4, 3));
    command(app::CommandKind::Find);
    ASSERT_TRUE(find_open());
    focus(find());
    h.type("report");
    settle();
    h.click_node("button:Cancel");
    settle();
    EXPECT_FALSE(find_open());
    EXPECT_TRUE(core->selection().selected.empty());
    EXPECT_FALSE(window.list.last_search.has_value()) << "Cancel keeps no search";
    command(app::CommandKind::Find);
    focus(find());
    // This follows from the check above: with no last search kept, the window has nothing to fill
    // itself from.
    EXPECT_EQ(h.access_dump(find()).find("value=\"report\""), std::string::npos) << "opens with the defaults";
    h.type("report");
    h.key(Key::Escape);
    settle();
    EXPECT_FALSE(find_open());
    EXPECT_TRUE(core->selection().selected.empty());
    // A text nothing holds: the notice names it, trimmed, and the selection stays.
    core->select({1}, 1);
    command(app::CommandKind::Find);
    focus(find());
    h.type("  nowhere.iso ");
    h.key(Key::Enter);
    settle();
    EXPECT_FALSE(find_open());
    EXPECT_EQ(core->selection().selected, (std::vector<std::uint64_t>{1}));
    // The optional must hold a notice before the next lines read through it, so a missing one ends
    // the test here.
    ASSERT_TRUE(window.frame.windows.pending_notice.has_value());
    EXPECT_EQ(window.frame.windows.pending_notice->title, "Find file");
    EXPECT_EQ(window.frame.windows.pending_notice->text, "Cannot find \"nowhere.iso\"");
    EXPECT_TRUE(is_open(dialog_window_id("notice")));
}

TEST_F(FindWindowTest, FindBringsTheOpenWindowForwardAndKeepsWhatWasTyped) {
    build(downloads(3, 2));
    command(app::CommandKind::Find);
    focus(find());
    h.type("rep");
    settle();
    focus(Context::root());
    // command() is not used here because it also runs passes, and the pass that brings the window
    // forward clears to_front before it could be checked.
    testing::run_on_core(*core, window, app::Command::plain(app::CommandKind::Find));
    EXPECT_TRUE(window.frame.windows.find.to_front);
    h.run(frame());
    settle();
    EXPECT_FALSE(window.frame.windows.find.to_front) << "the window was asked to the front";
    // The open state still holds "rep", so the second Find neither replaced it with defaults nor
    // closed the window.
    ASSERT_TRUE(window.frame.windows.find.open.has_value());
    EXPECT_EQ(window.frame.windows.find.open->text, "rep");
}

// One row of the table below: the text, the three places to look in, and whether Find may be
// pressed.
struct EnabledCase {
    const char* text;
    bool name, description, addresses;
    bool enabled;
};

TEST(FindWindowRules, FindNeedsTextAndAPlaceToLook) {
    // Either condition alone is not enough: blanks with all three places on stay disabled, and so
    // does "x" with no place. Any single place will do, and blanks around a text do not matter, as
    // " x " with only the description on is enabled.
    const EnabledCase cases[] = {
        {"", true, false, false, false},   {"   \t", true, true, true, false},
        {"x", false, false, false, false}, {"x", true, false, false, true},
        {" x ", false, true, false, true}, {"example.org", false, false, true, true},
    };
    for (const EnabledCase& c : cases) {
        app::FindSearch s;
        s.text = c.text;
        s.in_file_name = c.name;
        s.in_description = c.description;
        s.in_addresses = c.addresses;
        EXPECT_EQ(find_enabled(s), c.enabled) << '"' << c.text << '"';
    }
}

// open_find_window fills the state from the search it is given, while open_empty_find_window drops
// what is there, even text typed since.
TEST(FindWindowRules, FindNextReplacesTheOpenStateWithTheDefaults) {
    FindWindow find;
    app::FindSearch last;
    last.text = "movie";
    last.in_description = true;
    open_find_window(find, last);
    EXPECT_EQ(find.open, last) << "Find opens with the last search";
    // Stands in for the user's typing, so the state differs from both the last search and the
    // defaults.
    find.open->text = "typed";
    open_empty_find_window(find);
    EXPECT_EQ(find.open, app::FindSearch{});
    // The flag is not reset between the two calls, so this says that it is set after both, not
    // which one set it.
    EXPECT_TRUE(find.to_front);
}

}  // namespace
}  // namespace kzo::window
