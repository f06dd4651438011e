// Find next over the shown rows, the walk's order, the tree reset and the notice; the list's commands.

#include "app/window/main/list/find_file.hpp"
#include "app/window/main/tests/core_door.hpp"

#include <gtest/gtest.h>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/list_commands.hpp"
#include "app/window/main/list/open_requests.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using app::testing::CommandCore;
using model::DownloadStatus;

// The list's functions through the door over a real core.
void find_next(CommandCore& c, ListGestures& list, const FindSearch& search) {
    CoreWindowModel door(*c.core);
    // The window:: prefix picks the list's own function, which takes the door, over this wrapper
    // of the same name in the unnamed namespace.
    window::find_next(door, list, search);
}
void reveal_download_row(CommandCore& c, ListGestures& list, std::uint64_t id) {
    CoreWindowModel door(*c.core);
    window::reveal_download_row(door, list, id);
}
void store_list_layout(CommandCore& c) {
    CoreWindowModel door(*c.core);
    window::store_list_layout(door);
}

// The other options keep their defaults, under which a search looks in file names and ignores
// case; a test that wants another field or a stricter match sets those members on the returned
// value.
FindSearch search(std::string text) {
    FindSearch s;
    s.text = std::move(text);
    return s;
}

// The focus is the walk's only memory between calls. With the focus on download 2, "report" is
// tried on 3 first and hits; the next walk starts after 3, wraps and hits 1; the third passes 2,
// whose name does not match, and hits 3 again.
TEST(FindNext, WalksFromAfterTheFocusRowAndWraps) {
    CommandCore c;
    c.add(1, DownloadStatus::Stopped, "alpha-report.pdf");
    c.add(2, DownloadStatus::Stopped, "beta.zip");
    c.add(3, DownloadStatus::Stopped, "gamma-report.txt");
    app::select_only(c.core->selection, 2);
    ListGestures list;
    std::vector<std::uint64_t> hits;
    for (int i = 0; i < 3; ++i) {
        find_next(c, list, search("report"));
        // Reading the focus without a check relies on each of the three searches having a hit: the
        // core starts with 2 focused and a hit moves the focus to the found download.
        hits.push_back(*c.core->selection.focus);
    }
    EXPECT_EQ(hits, (std::vector<std::uint64_t>{3, 1, 3}));
    EXPECT_EQ(c.core->selection.selected, std::vector<std::uint64_t>{3});
    // The pending focus is a row index counted from 0, not an id: download 3 stands in row 2.
    EXPECT_EQ(list.pending_focus, 2u);
    find_next(c, list, search("beta"));
    // The search before this one left the focus on 2, so this walk tries 3, then 1, and comes back
    // to 2 as the last row. Stopping one row short would report a lone match as not found.
    find_next(c, list, search("beta"));
    EXPECT_EQ(c.core->selection.focus, 2u) << "the focus row is found again, last";
}

// Spaces around the search text are cut off, which leaves nothing here. An empty text is part of
// every name, so a plain substring test would hit the first row; the search has to treat it as no
// match, tell the user so and leave the selection alone.
TEST(FindNext, OnlySpacesNeverMatchAndSayWhatWasNotFound) {
    CommandCore c;
    c.add(1, DownloadStatus::Stopped, "a b.zip");
    ListGestures list;
    find_next(c, list, search("   "));
    ASSERT_TRUE(c.core->tick.pending_notice);
    EXPECT_EQ(c.core->tick.pending_notice->title, "Find file");
    EXPECT_EQ(c.core->tick.pending_notice->text, "Cannot find \"\"");
    EXPECT_TRUE(c.core->selection.selected.empty());
}

TEST(FindNext, AHitHiddenByTheTreeShowsAllDownloads) {
    CommandCore c;
    c.add(1, DownloadStatus::Complete, "done.zip");
    c.add(2, DownloadStatus::Stopped, "wanted.iso");
    // The settings are shared as a constant object, so a changed view means copying them, editing
    // the copy and swapping the pointer.
    model::Settings s = *c.core->settings;
    s.view = model::ViewFilter{model::ViewFilter::Kind::Finished, std::nullopt, 0};
    c.core->settings = std::make_shared<const model::Settings>(s);
    ListGestures list;
    find_next(c, list, search("wanted"));
    // No stored view and a default one both mean all downloads, so value_or folds the two together
    // and the check accepts either.
    EXPECT_EQ(c.core->settings->view.value_or(model::ViewFilter{}), model::ViewFilter{});
    EXPECT_EQ(c.core->selection.selected, std::vector<std::uint64_t>{2});
    // The row is counted in the view after the reset: among all downloads wanted.iso is row 1,
    // while the Finished view it was hidden by held done.zip alone.
    EXPECT_EQ(list.pending_focus, 1u);
}

// The download the browser asked to see: shown under a view that hides it by going back to all downloads,
// selected alone and scrolled to; one that left the list changes nothing.
TEST(RevealDownload, SelectsAndScrollsToTheRowShowingAllWhenHidden) {
    CommandCore c;
    c.add(1, DownloadStatus::Complete, "done.zip");
    c.add(2, DownloadStatus::Stopped, "wanted.iso");
    c.add(3, DownloadStatus::Complete, "other.zip");
    app::select_only(c.core->selection, 3);
    ListGestures list;
    // With all three downloads shown, id 3 is in row 2. It was selected already, so this also
    // shows that revealing a selected row still scrolls to it.
    reveal_download_row(c, list, 3);
    EXPECT_EQ(list.pending_focus, 2u);
    model::Settings s = *c.core->settings;
    s.view = model::ViewFilter{model::ViewFilter::Kind::Finished, std::nullopt, 0};
    c.core->settings = std::make_shared<const model::Settings>(s);
    // The Finished view holds downloads 1 and 3 only, so the same id now answers to row 1. The
    // index has to come from the rows shown at that moment.
    reveal_download_row(c, list, 3);
    EXPECT_EQ(list.pending_focus, 1u) << "shown under the view: the view stays";
    EXPECT_NE(c.core->settings->view.value_or(model::ViewFilter{}), model::ViewFilter{});
    // Download 2 is stopped, so the Finished view hides it; the view goes back to all downloads,
    // where it is row 1.
    reveal_download_row(c, list, 2);
    EXPECT_EQ(c.core->settings->view.value_or(model::ViewFilter{}), model::ViewFilter{});
    EXPECT_EQ(c.core->selection.selected, std::vector<std::uint64_t>{2});
    EXPECT_EQ(list.pending_focus, 1u);
    // Cleared first, so that a request made for the unknown id 9 could not be mistaken for the one
    // left by the reveal before it.
    list.pending_focus.reset();
    reveal_download_row(c, list, 9);
    EXPECT_EQ(c.core->selection.selected, std::vector<std::uint64_t>{2});
    EXPECT_EQ(list.pending_focus, std::nullopt);
}

struct MatchCase {
    std::string text, needle;
    bool match_case, whole, hit;
};

// The whole-text cases show that " report.pdf " matches once its outer spaces are cut, while
// "report" does not equal the full name. Case is folded letter by letter, beyond ASCII too:
// "ärger" finds "Ärger", but ß is not widened to two letters, so "STRASSE" misses "Straße".
TEST(FindMatch, Table) {
    const MatchCase cases[] = {
        {"report.pdf", "REPORT", false, false, true},   {"report.pdf", "REPORT", true, false, false},
        {"report.pdf", "report", false, true, false},   {"report.pdf", " report.pdf ", false, true, true},
        {"Straße.txt", "STRASSE", false, false, false}, {"Ärger.txt", "ärger", false, false, true},
    };
    for (const MatchCase& m : cases) {
        FindSearch s = search(m.needle);
        s.match_case = m.match_case;
        s.whole_text = m.whole;
        EXPECT_EQ(find_match(s, m.text), m.hit) << m.text << " / " << m.needle;
    }
}

TEST(FindNext, AddressesFindTheHost) {
    CommandCore c;
    c.core->edit(c.add(1).id, [&](model::Item& held) { held.url = "https://files.example.org/a.bin"; });
    c.core->edit(c.add(2).id, [&](model::Item& held) { held.url = "https://other.test/b.bin"; });
    c.core->edit(c.add(3).id, [&](model::Item& held) { held.url = "https://files.example.org/c.bin"; });
    ListGestures list;
    FindSearch s = search("files.example.org");
    s.in_file_name = false;
    s.in_addresses = true;
    // The first search lands on 1. The second starts after it, passes 2, whose host is different,
    // and lands on 3.
    find_next(c, list, s);
    EXPECT_EQ(c.core->selection.focus, 1u);
    find_next(c, list, s);
    EXPECT_EQ(c.core->selection.focus, 3u);
}

TEST(ListCommands, ColumnsSortFiltersAndFindNext) {
    CommandCore c;
    c.add(1);
    MainWindow window;
    // A reference to the core's own view: the checks below see what each command did, and the
    // filter and the width set by hand are what the commands work on.
    app::ListView& view = c.core->list_view;
    view.filters[app::kSizeColumn] = app::ColumnFilter::contains("MB");
    testing::run_on_core(*c.core, window, app::Command::arrange(app::kSizeColumn));
    EXPECT_EQ(view.sort, (app::SortSpec{app::kSizeColumn, true}));
    testing::run_on_core(*c.core, window, app::Command::toggle_column(app::kPeersColumn));
    EXPECT_FALSE(view.visible[app::kPeersColumn]);
    view.widths[app::kSizeColumn] = 300;
    // By now a filter, a sort, a hidden column and a changed width are all in place, so one reset
    // shows what it restores (visibility and widths) and what it leaves (sort and filters).
    testing::run_on_core(*c.core, window, app::Command::plain(app::CommandKind::ResetColumns));
    EXPECT_TRUE(view.visible[app::kPeersColumn]);
    EXPECT_EQ(view.widths, app::default_list_view().widths);
    EXPECT_EQ(view.sort, (app::SortSpec{app::kSizeColumn, true})) << "Reset keeps the sort";
    EXPECT_TRUE(view.filters[app::kSizeColumn].is_set()) << "and the filters";
    testing::run_on_core(*c.core, window, app::Command::plain(app::CommandKind::ClearFilters));
    EXPECT_FALSE(view.any_filter_set());
    testing::run_on_core(*c.core, window, app::Command::arrange(std::nullopt));
    EXPECT_EQ(view.sort, std::nullopt);
    testing::run_on_core(*c.core, window, app::Command::toggle_column(14));
    EXPECT_EQ(view.visible, app::default_list_view().visible) << "an index past the columns does nothing";
    testing::run_on_core(*c.core, window, app::Command::plain(app::CommandKind::FindNext));
    ASSERT_FALSE(c.face->windows.empty());
    EXPECT_EQ(c.face->windows.back().kind, app::WindowKind::Find) << "no search yet: the Find window opens";
    // Find next repeats the window's last search. Once there is one, the same command that opened
    // the Find window walks the rows instead.
    window.list.last_search = search("file1");
    testing::run_on_core(*c.core, window, app::Command::plain(app::CommandKind::FindNext));
    EXPECT_EQ(c.core->selection.focus, 1u);
}

// Selecting everything must not move the focus, since find next and the arrow keys go on from that
// row.
TEST(ListCommands, SelectAllTakesEveryShownRowAndKeepsTheFocus) {
    CommandCore c;
    c.add(1);
    c.add(2);
    c.add(3);
    app::select_only(c.core->selection, 2);
    MainWindow window;
    testing::run_on_core(*c.core, window, app::Command::plain(app::CommandKind::SelectAll));
    EXPECT_EQ(c.core->selection.selected, (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(c.core->selection.focus, 2u);
}

// Storing compares the view with the saved layout first. The new width is copied and raises the
// list's revision by one; the second call finds them equal and must leave the revision alone, or
// an unchanged layout would keep counting as a change.
TEST(ListLayout, ChangesReachTheSavedLayoutOnce) {
    CommandCore c;
    c.core->list_view.widths[app::kSizeColumn] = 123;
    const auto before = c.core->list_revision();
    store_list_layout(c);
    EXPECT_EQ(c.core->layout.widths[app::kSizeColumn], 123);
    EXPECT_EQ(c.core->list_revision(), before + 1);
    store_list_layout(c);
    EXPECT_EQ(c.core->list_revision(), before + 1);
}

// What opening does depends on the download's state: a running one gets a progress window, or has
// its existing one shown again, while a complete one becomes a request to open its file and adds
// no progress window.
TEST(OpenRequests, ARunningDownloadGetsOneProgressWindow) {
    CommandCore c;
    c.add(1, DownloadStatus::Downloading);
    c.add(2, DownloadStatus::Complete);
    testing::Harness h;
    CoreWindowModel door(*c.core);
    open_download(door, h.ctx(), 1);
    open_download(door, h.ctx(), 1);
    ASSERT_EQ(c.core->commands.starting.progress_windows.size(), 1u);
    c.core->commands.starting.progress_windows[0].hidden = true;
    open_download(door, h.ctx(), 1);
    EXPECT_FALSE(c.core->commands.starting.progress_windows[0].hidden) << "a hidden window shows again";
    open_download(door, h.ctx(), 2);
    EXPECT_EQ(c.core->commands.starting.progress_windows.size(), 1u) << "a finished one opens its file";
    ASSERT_FALSE(c.face->windows.empty());
    EXPECT_EQ(c.face->windows.back(), (app::WindowRequest{app::WindowKind::OpenFile, 2}));
    // Id 99 is not in the list, so there is nothing to open; the call only has to return, and the
    // Properties request after it is the last one seen.
    open_download(door, h.ctx(), 99);
    open_properties(door, h.ctx(), 2);
    EXPECT_EQ(c.face->windows.back(), (app::WindowRequest{app::WindowKind::Properties, 2}));
}

TEST(OpenRequests, TheSameWindowIsAskedForOnceWithItsFirstDeadline) {
    const char* off = std::getenv("KZO_OFFSCREEN");
    testing::Harness h;
    const ViewportId w = progress_window_id(5);
    for (int i = 0; i < 3; ++i) ask_foreground(h.ctx(), w);
    // The result depends on how the tests are run, so both outcomes are covered: with
    // KZO_OFFSCREEN set to exactly "1" no request is kept. The null test comes first because a
    // string_view cannot be made from a null pointer.
    if (off != nullptr && std::string_view(off) == "1") {
        EXPECT_TRUE(focus_requests(h.ctx()).empty()) << "the off-screen mode asks for nothing";
        return;
    }
    // Requests are kept one per window: three for the same id leave a single entry, and one for a
    // different window adds a second.
    ASSERT_EQ(focus_requests(h.ctx()).size(), 1u);
    EXPECT_EQ(focus_requests(h.ctx())[0].first, w);
    ask_foreground(h.ctx(), properties_window_id(5));
    EXPECT_EQ(focus_requests(h.ctx()).size(), 2u);
}

}  // namespace
}  // namespace kzo::window
