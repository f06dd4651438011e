/*
 * Checks what the download list shows and says: the cells, symbols and notes of its rows, column
 * filters, the selection, the empty states, the status strip, the header menu, and how stored
 * times read. Most tests load a few downloads into a fake window model, set its live figures or
 * settings directly, and ask for the rows anew, with no window drawn. The tests that click links
 * or paint marks run the whole window harness instead. Language, time zone and the published
 * regional formats are shared by the process, so a test that changes one puts it back before it
 * ends.
 */
#include "app/window/main/list_host.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/core/view/list/speed_text.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/status_marks.hpp"
#include "app/window/main/stored_time.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/main/tray/tray_panel.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"

namespace kzo::window {
namespace {

using K = app::CommandKind;
using S = model::DownloadStatus;
using main_testing::download;

// The least the row functions need: a model and a layout state, without a window. Tests write to
// the door between calls; shown() builds the rows again each time, so the next call sees the
// change.
struct Core {
    testing::FakeWindowModel door;
    LayoutState layout;
    explicit Core(std::vector<model::Item> items) { door.state.load(std::move(items), {}, 1); }
    std::vector<std::uint64_t> shown() const { return list_rows(door, layout).ids; }
};

TEST(ListRows, FileExtensions) {
    // The extension is what follows the last dot, in lower case: "archive.tar.GZ" gives "gz", not
    // "tar.gz". No dot, or nothing after it, gives an empty text, while a name that starts with
    // its only dot counts as all extension.
    EXPECT_EQ(file_extension("archive.tar.GZ"), "gz");
    EXPECT_EQ(file_extension("README"), "");
    EXPECT_EQ(file_extension("name."), "");
    EXPECT_EQ(file_extension(".hidden"), "hidden");
}

TEST(ListRows, CellsMarksAndNotes) {
    Core core(main_testing::every_state());
    const ShownRows rows = list_rows(core.door, core.layout);
    // Rows are read by position and stand in the order of the ids, so download 2 is rows[1]. The
    // test stops here if the ids differ, as the checks below would then look at the wrong
    // downloads.
    ASSERT_EQ(rows.ids, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(rows.rows[0].status_key, "Waiting");
    EXPECT_EQ(rows.rows[1].status_icon, StatusIconKind::Downloading);
    EXPECT_TRUE(rows.rows[1].show_progress);
    // Progress is a fraction, not a percentage.
    EXPECT_DOUBLE_EQ(rows.rows[1].progress, 0.4);
    EXPECT_FALSE(rows.rows[3].show_progress);
    EXPECT_EQ(rows.rows[2].cells[app::kSizeColumn], "");  // no size known
    EXPECT_EQ(rows.rows[4].cells[app::kDescriptionColumn], "The server answered 404");
    EXPECT_EQ(rows.rows[5].status_icon, StatusIconKind::Error);     // complete, but damaged
    EXPECT_EQ(rows.rows[6].status_icon, StatusIconKind::Checking);  // being moved
    EXPECT_EQ(rows.rows[6].cells[app::kSourceColumn], "Torrent");
    EXPECT_EQ(rows.rows[0].cells[app::kSourceColumn], "Web");
    // A path reads left to right inside right-to-left text.
    EXPECT_EQ(rows.rows[0].cells[app::kSaveToColumn], "\u2066/tmp/kzo-downloads\u2069");
    EXPECT_EQ(rows.rows[0].limiter_note, std::nullopt);  // nothing runs
}

// The running downloads the door names show their figures; a download at rest shows none.
TEST(ListRows, RunningDownloadsShowTheirSpeedTimeLeftAndLimit) {
    Core core(main_testing::every_state());
    // Figures are keyed by download id, not by row: the entry for id 2 appears in rows[1]. The 75
    // seconds are split into 1 minute and 15 seconds in the cell below.
    core.door.figures[2].live.speed = 2048;
    core.door.figures[2].live.seconds_left = 75;
    core.door.all_limit = 51200;
    const ShownRows rows = list_rows(core.door, core.layout);
    ASSERT_EQ(rows.ids.size(), 7u);
    EXPECT_EQ(rows.rows[1].cells[app::kRateColumn], app::format_speed(2048));
    EXPECT_EQ(rows.rows[1].cells[app::kTimeLeftColumn], "1 min 15 sec");
    // The shared limit is set and the run has no limit of its own, so the note names the shared
    // one. Download 1 is under the same limit but does not run, so it gets no note.
    EXPECT_EQ(rows.rows[1].limiter_note,
              "Speed Limiter: " + app::format_speed_kb(51200) + " for all downloads together");
    EXPECT_EQ(rows.rows[0].cells[app::kRateColumn], "");
    EXPECT_EQ(rows.rows[0].cells[app::kTimeLeftColumn], "");
    EXPECT_EQ(rows.rows[0].limiter_note, std::nullopt);
}

// A running row's note names the limit that holds it back: the shared one in force (as the core applies
// it, not the limiter's per-download figure), or its own (as its run applies it, not the list's figure)
// when the shared one, spread over the two running downloads, leaves it at least that much.
TEST(ListRows, TheLimiterNoteNamesTheLimitThatHoldsTheRowBack) {
    // One mix of limits and the note expected on the first row. The limits are in bytes per
    // second, with nullopt for none: 51200 is 50 times 1024.
    struct Case {
        const char* label;
        bool per_download_on;  // the limiter's switch with 100 KB/sec for one file
        std::optional<std::uint64_t> all;
        std::optional<std::uint64_t> own;
        std::optional<std::string> note;
    };
    const std::string together = " for all downloads together";
    // The last two cases stand on either side of the turning point. A shared 30720 over two
    // downloads leaves 15360 each, less than the own 20480, so the shared limit is named. A shared
    // 40960 leaves exactly 20480, and at a tie the own limit is named.
    const Case cases[] = {
        {"no limits", false, std::nullopt, std::nullopt, std::nullopt},
        {"only the per-download figure", true, std::nullopt, std::nullopt, std::nullopt},
        {"shared limit", false, 51200, std::nullopt,
         "Speed Limiter: " + app::format_speed_kb(51200) + together},
        {"shared with the per-download figure", true, 51200, std::nullopt,
         "Speed Limiter: " + app::format_speed_kb(51200) + together},
        {"own limit alone", true, std::nullopt, 20480,
         "Speed Limiter: at most " + app::format_speed_kb(20480) + " for this download"},
        {"shared below own times two", false, 30720, 20480,
         "Speed Limiter: " + app::format_speed_kb(30720) + together},
        {"shared at own times two", false, 40960, 20480,
         "Speed Limiter: at most " + app::format_speed_kb(20480) + " for this download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both downloads must run, because the shared limit is weighed against the own one by how
        // many downloads divide it.
        Core core({download(1, "a.iso", S::Downloading), download(2, "b.iso", S::Downloading)});
        // The run applies its own figure (a progress window's choice); the list's is another.
        core.door.state.edit(core.door.state.items()[0].id,
                             [&](model::Item& held) { held.own_limit = 5u << 20; });
        core.door.figures[1].live.own_limit = c.own;
        core.door.figures[1].live.speed = 1024;
        core.door.figures[2].live.speed = 1024;
        core.door.all_limit = c.all;
        // The figure of 100 is set in every case and only the switch varies. No expected note
        // holds it, not even when the switch is on and no other limit exists.
        core.door.change_settings([&](model::Settings& s) {
            s.speed_limit_on = c.per_download_on;
            s.speed_limit_kb = 100;
        });
        const ShownRows rows = list_rows(core.door, core.layout);
        ASSERT_EQ(rows.ids, (std::vector<std::uint64_t>{1, 2}));
        EXPECT_EQ(rows.rows[0].limiter_note, c.note);
    }
}

// Both torrents are complete, and what tells them apart is the live side: the one with peers and
// an upload speed shows the seeding symbol, the other keeps the complete one. The quiet one still
// shows "0" peers and a zero speed rather than empty cells.
TEST(ListRows, AFinishedTorrentThatSharesShowsItsPeersUploadSpeedAndRatio) {
    std::vector<model::Item> items{download(1, "shared.iso", S::Complete),
                                   download(2, "quiet.iso", S::Complete)};
    for (model::Item& item : items) {
        item.torrent = model::TorrentSpec{};
        item.torrent->hash = std::string(40, item.id == 1 ? 'a' : 'b');
        item.downloaded = 100;
    }
    // The ratio is uploaded over downloaded, with two decimals: 150 / 100 reads "1.50".
    items[0].torrent->uploaded = 150;
    Core core(items);
    core.door.state.live_side.at(1).live_peers = 3;
    core.door.state.live_side.at(1).live_upload_speed = 2048;
    const ShownRows rows = list_rows(core.door, core.layout);
    ASSERT_EQ(rows.ids, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(rows.rows[0].status_icon, StatusIconKind::Seeding);
    EXPECT_EQ(rows.rows[0].cells[app::kPeersColumn], "3");
    EXPECT_EQ(rows.rows[0].cells[app::kUploadColumn], app::format_speed(2048));
    EXPECT_EQ(rows.rows[0].cells[app::kRatioColumn], "1.50");
    EXPECT_EQ(rows.rows[1].status_icon, StatusIconKind::Complete);
    EXPECT_EQ(rows.rows[1].cells[app::kPeersColumn], "0");
    EXPECT_EQ(rows.rows[1].cells[app::kUploadColumn], app::format_speed(0));
}

// While the extraction job works on a finished archive its row says so, whatever else it carries; the
// text is the interface language's.
TEST(ListRows, AnArchiveBeingExtractedShowsExtractingAndTheCheckingSymbol) {
    std::vector<model::Item> items{download(1, "photos.zip", S::Complete, 100, 100)};
    // The warning is set so that the extraction has something to hide: while it runs, the text,
    // the symbol, the flag and the tip must all leave the warning out.
    items[0].checksum_warning = model::HashAlgo::Sha256;
    Core core(items);
    core.door.extractions.insert(1);
    for (const auto& [language, text] : {std::pair{"en", "Extracting..."}, {"pl", "Wypakowywanie..."}}) {
        // The rows are built inside the scope, since their texts are made in the language active
        // at that moment. The scope ends with each turn of the loop, so the check after it reads
        // English again.
        const kit_testing::LanguageScope in(language);
        const ShownRows rows = list_rows(core.door, core.layout);
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(rows.rows[0].cells[app::kStatusColumn], text);
        EXPECT_EQ(rows.rows[0].status_icon, StatusIconKind::Checking);
        EXPECT_FALSE(rows.rows[0].checksum_warning);
        EXPECT_EQ(rows.rows[0].status_detail, std::nullopt);
    }
    // Nothing on the download itself changed during the extraction, so taking its id out of the
    // set is enough for the warning to come back at the next build.
    core.door.extractions.clear();
    const ShownRows after = list_rows(core.door, core.layout);
    EXPECT_EQ(after.rows[0].cells[app::kStatusColumn], "Checksum warning");
    EXPECT_TRUE(after.rows[0].checksum_warning);
}

// The Status cell's tip explains an after-step, a damaged archive or a checksum that did not match, in that
// order; a run verifying or merging its file shows the checking symbol, in the list and in the tray panel.
TEST(ListRows, AfterStepsAndDamageExplainTheStatusAndShowAsChecking) {
    const std::string damaged =
        "Damaged: its archive test found errors. Right-click → Redownload downloads it again";
    // The state of one download and the tip and symbol it should give. A run_state of nullopt
    // means no run is set up, and a detail of nullopt means the cell has no tip.
    struct Case {
        const char* label;
        S status;
        bool damaged, checksum;
        std::optional<engine::RunState> run_state;
        std::optional<std::string> detail;
        StatusIconKind icon;
    };
    // The "damaged" case carries the checksum warning too, which proves the order: the damage is
    // explained and the error symbol shown. With the warning alone the symbol stays the complete
    // one. A run that is only receiving has no tip.
    const Case cases[] = {
        {"plain", S::Complete, false, false, std::nullopt, std::nullopt, StatusIconKind::Complete},
        {"damaged", S::Complete, true, true, std::nullopt, damaged, StatusIconKind::Error},
        {"checksum", S::Complete, false, true, std::nullopt,
         "Downloaded, but the server's SHA-256 checksum didn't match; the file may still be fine. Check it "
         "if it matters",
         StatusIconKind::Complete},
        {"verifying", S::Downloading, false, false, engine::RunState::Verifying, "Verifying...",
         StatusIconKind::Checking},
        {"merging", S::Downloading, false, false, engine::RunState::Merging, "Merging...",
         StatusIconKind::Checking},
        {"receiving", S::Downloading, false, false, engine::RunState::Downloading, std::nullopt,
         StatusIconKind::Downloading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<model::Item> items{download(1, "photos.zip", c.status, 100, 100)};
        items[0].damaged = c.damaged;
        if (c.checksum) items[0].checksum_warning = model::HashAlgo::Sha256;
        Core core(items);
        // A run needs both entries under the download's id: the live figures and the facts whose
        // snapshot holds the state. The speed is zero, so the symbol has to come from the state.
        if (c.run_state) {
            core.door.figures[1].live.speed = 0;
            app::RunFacts facts;
            facts.live_run = true;
            facts.snapshot = app::SnapshotFacts{};
            facts.snapshot->state = *c.run_state;
            core.door.facts[1] = facts;
        }
        const ShownRows rows = list_rows(core.door, core.layout);
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(rows.rows[0].status_detail, c.detail);
        EXPECT_EQ(rows.rows[0].status_icon, c.icon);
        // The tray panel is built from the same model and is checked only for the cases with a
        // run; it must agree with the list on the symbol.
        if (c.run_state) {
            const std::vector<TrayPanelRow> tray = tray_panel_rows(core.door, {});
            ASSERT_EQ(tray.size(), 1u);
            EXPECT_EQ(tray[0].status_kind, c.icon);
        }
    }
}

// The ratio is written with the interface language's decimal sign.
TEST(ListRows, AShareRatioUsesTheLanguagesDecimalSign) {
    std::vector<model::Item> items{download(1, "shared.iso", S::Complete)};
    items[0].torrent = model::TorrentSpec{};
    items[0].torrent->hash = std::string(40, 'a');
    items[0].downloaded = 100;
    items[0].torrent->uploaded = 150;
    Core core(items);
    // The same 150 over 100 reads "1.50" in English and "1,50" here. The scope must be alive when
    // the rows are built, because the cell is already formatted text.
    const kit_testing::LanguageScope polish("pl");
    EXPECT_EQ(list_rows(core.door, core.layout).rows[0].cells[app::kRatioColumn], "1,50");
}

// Only a download marked in this run (on the list's live side) goes when the program closes, and only
// while the list does not keep private-window downloads; one read from the file was kept before.
TEST(ListRows, APrivateWindowRowSaysWhetherTheListKeepsIt) {
    const std::string gone = "From a private window: in memory only, gone from the list when KZO closes";
    const std::string kept = "From a private window: kept in the list";
    // The mark from this run, the list's setting and the expected note. Of the private downloads
    // only the one that is marked while keep is off is told it will go; marked with keep on, or
    // not marked at all, it reads as kept. An ordinary download has no note.
    struct Case {
        bool private_window, marked, keep;
        std::optional<std::string> note;
    };
    for (const Case& c : {Case{true, true, false, gone}, Case{true, true, true, kept},
                          Case{true, false, false, kept}, Case{false, false, false, std::nullopt}}) {
        std::vector<model::Item> items{download(1, "a.bin", S::Stopped)};
        items[0].private_window = c.private_window;
        Core core(items);
        if (c.marked) core.door.state.live_side.at(1).private_mark = true;
        core.door.change_settings([&](model::Settings& s) { s.keep_private_list = c.keep; });
        const ShownRows rows = list_rows(core.door, core.layout);
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(rows.rows[0].private_note, c.note) << c.marked << c.keep;
    }
}

// Choice filters compare a cell's key, and text filters look for a part of the text without regard
// to case. Each step clears the filters first, so a result comes from one filter alone.
TEST(ListRows, ColumnFiltersCompareKeysAndFoldCase) {
    std::vector<model::Item> items{download(1, "xäbx.zip", S::Complete), download(2, "other.zip", S::Queued),
                                   download(3, "ÄB.txt", S::Stopped)};
    Core core(items);
    // This leaves exactly one queue, so that queues[0] exists for the next edit, which puts
    // download 2 in it.
    core.door.state.edit_queues([&](std::vector<model::Queue>& queues) { queues.resize(1); });
    core.door.state.edit_queues([](std::vector<model::Queue>& queues) { queues[0].items = {2}; });
    // A reference into the model's own view: assigning through it changes what the next shown()
    // filters by.
    auto& f = core.door.view.filters;
    f[app::kStatusColumn] = app::ColumnFilter::one_of({"Complete"});
    EXPECT_EQ(core.shown(), (std::vector<std::uint64_t>{1}));
    f = {};
    // "ÄB" finds both "xäbx.zip" and "ÄB.txt": the match may start anywhere in the name, and case
    // is folded for accented letters as well as for ASCII ones.
    f[app::kFileNameColumn] = app::ColumnFilter::contains("ÄB");
    EXPECT_EQ(core.shown(), (std::vector<std::uint64_t>{1, 3}));
    f = {};
    f[app::kQueueColumn] = app::ColumnFilter::one_of({"In a queue"});
    EXPECT_EQ(core.shown(), (std::vector<std::uint64_t>{2}));
    // A filter on a hidden column has no effect.
    core.door.view.visible[app::kQueueColumn] = false;
    // The queue filter is still set here and would leave only download 2; all three show because
    // its column is hidden.
    EXPECT_EQ(core.shown(), (std::vector<std::uint64_t>{1, 2, 3}));
}

// Download 7 is not shown, so it leaves the selection and the anchor that pointed at it is
// cleared, while the focus on 9 stays. The rest is put in the order of the rows: {5, 7, 9} against
// {9, 5} becomes {9, 5}.
TEST(ListRows, PruneSelectionKeepsShownIdsInDisplayOrder) {
    app::Selection s;
    s.selected = {5, 7, 9};
    s.anchor = 7;
    s.focus = 9;
    const std::vector<std::uint64_t> shown{9, 5};
    prune_selection(s, shown);
    EXPECT_EQ(s.selected, (std::vector<std::uint64_t>{9, 5}));
    EXPECT_EQ(s.anchor, std::nullopt);
    EXPECT_EQ(s.focus, 9u);
    app::Selection dragging;
    dragging.selected = {5, 7};
    // A marquee base marks a drag in progress, even when it is empty. The selection is then left
    // as it is, with 7 still in it and the old order kept.
    dragging.marquee_base = std::vector<std::uint64_t>{};
    prune_selection(dragging, shown);
    EXPECT_EQ(dragging.selected, (std::vector<std::uint64_t>{5, 7}));
}

// The button offers the way out of the reason the list is empty: with no downloads at all, adding
// one; with a view that leaves them out, showing all; with a column filter that matches none,
// clearing the filters.
TEST(ListHost, EmptyStatesAndTheirButtons) {
    Core none({});
    EXPECT_EQ(empty_state(none.door, none.layout).command, app::Command::plain(K::AddUrl));
    Core other_view({download(1, "a.zip", S::Queued)});
    other_view.layout.view = {model::ViewFilter::Kind::Finished, {}, 0};
    EXPECT_EQ(empty_state(other_view.door, other_view.layout).title, "No downloads here");
    EXPECT_EQ(empty_state(other_view.door, other_view.layout).command, app::Command::plain(K::ShowAll));
    Core filtered({download(1, "a.zip", S::Queued)});
    filtered.door.view.filters[app::kFileNameColumn] = app::ColumnFilter::contains("zzz");
    EXPECT_EQ(empty_state(filtered.door, filtered.layout).command, app::Command::plain(K::ClearFilters));
}

TEST(ListHost, TheEmptyStatesButtonAndTheViewCommandsActOnTheWindow) {
    main_testing::MainHarness m;
    m.with_items({download(1, "a.zip", S::Queued)});
    m.settle();
    // The view is written straight into the layout, not through a command. The passes that follow
    // draw the empty state, which must be on screen before its link can be clicked.
    m.window.layout.view = {model::ViewFilter::Kind::Finished, {}, 0};
    m.run();
    m.settle();
    m.h.click_node("link:Show all downloads");
    m.settle();
    EXPECT_EQ(m.window.layout.view.kind, model::ViewFilter::Kind::All);
    // The click must change the window's view and the stored setting alike, or the two would
    // disagree about which view is chosen.
    EXPECT_EQ(m.core.settings()->view, m.window.layout.view);
}

// The links of an empty list and of a filtered-out one do what they name.
TEST(ListHost, TheEmptyListsLinksAddADownloadAndClearTheFilters) {
    {
        // This harness lives in its own block, so its window is gone before the second one is
        // made.
        main_testing::MainHarness m;
        m.settle();
        m.h.click_node("link:Add new download");
        // One pass is enough for the click to become a command, which is then read while it is
        // still pending.
        m.run();
        EXPECT_EQ(m.pending(), K::AddUrl) << m.h.access_dump();
    }
    main_testing::MainHarness m;
    m.with_items({download(1, "a.zip", S::Queued), download(2, "b.zip", S::Queued)});
    m.core.change_list_view(
        [](app::ListView& v) { v.filters[app::kFileNameColumn] = app::ColumnFilter::contains("zzz"); });
    m.settle();
    // The list must be empty because of the filter before the click; otherwise the two rows found
    // afterwards would prove nothing.
    EXPECT_EQ(m.window.layout.rows.size(), 0u);
    m.h.click_node("link:Clear all filters");
    m.settle();
    EXPECT_EQ(m.window.layout.rows.size(), 2u) << "both downloads show again";
    EXPECT_FALSE(m.core.door().list_view().any_filter_set());
}

TEST(ListHost, StatusStripTexts) {
    // One selected download is not mentioned; the count of the selection appears from two on.
    // U+2066 and U+2069 isolate each number as left-to-right text, so it keeps its place inside
    // right-to-left languages.
    EXPECT_EQ(status_strip_left(3, 1), "\u20663\u2069 downloads");
    EXPECT_EQ(status_strip_left(3, 2), "\u20663\u2069 downloads   \u20662\u2069 selected");
    EXPECT_EQ(status_strip_left(1, 0), "\u20661\u2069 download");
}

// In every language the program ships a catalogue of.
TEST(ListHost, StatusStripCountsSpeakEveryShippedLanguage) {
    const std::size_t before = i18n::language_index();
    const i18n::LanguageTable& table = i18n::language_table();
    for (std::size_t lang = 0; lang < table.size(); ++lang) {
        const std::string code(table.code_of(lang));
        const i18n::LanguageRecord* record = table.get(lang);
        // English is left out because it rightly holds the word searched for below, and the pseudo
        // language and languages without texts of their own because they are no shipped
        // translation.
        if (code == "en" || code == "pseudo" || !record || record->app_text().empty()) continue;
        i18n::set_active_language(lang);
        // Four selected downloads bring in the second half of the text; an English "selected" left
        // there means the translation was not found.
        const std::string left = status_strip_left(7, 4);
        EXPECT_EQ(left.find("selected"), std::string::npos) << code << ": " << left;
        if (code == "de") {
            EXPECT_EQ(left, "\u20667\u2069 Downloads   \u20664\u2069 ausgewählt");
        }
    }
    i18n::set_active_language(before);
}

// The first entry is disabled, so the menu offers no way to hide that column. The next one, the
// queue column, is checked because the default view shows it.
TEST(ListHost, HeaderMenuKeepsTheFileNameColumn) {
    const MainMenu m = header_menu(app::default_list_view());
    ASSERT_GE(m.entries.size(), 14u);
    EXPECT_FALSE(m.entries[0].enabled);
    EXPECT_EQ(m.entries[1].label, "Queue");
    EXPECT_TRUE(m.entries[1].checked);
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

// The list's Added and Last Try Date cells and the stored times anywhere else follow the regional record
// the settings published: its date order and clock.
TEST(StoredTimes, ShownInTheRegionalFormatsElseAsStored) {
    struct Case {
        model::Regional regional;
        const char* shown;
    };
    // The date order picks how day, month and year stand, and the third field picks the clock:
    // true gives 14:05:09, false gives 2:05:09 PM.
    const Case cases[] = {
        {{true, model::DateOrder::Ymd, true, 1}, "2025-03-07 14:05:09"},
        {{true, model::DateOrder::Mdy, false, 0}, "03/07/2025 2:05:09 PM"},
        {{true, model::DateOrder::Dmy, true, 1}, "07/03/2025 14:05:09"},
    };
    for (const Case& c : cases) {
        model::publish_regional(c.regional);
        // Spaces around the stored text are ignored. The cells below get their formats from the
        // same published record, so both ways must give the same text.
        EXPECT_EQ(stored_time_text("  Mar 07 14:05:09 2025 "), c.shown);
        model::Item item = main_testing::download(1, "a.zip", S::Complete);
        item.added = "Mar 07 14:05:09 2025";
        item.last_try = "Mar 07 14:05:09 2025";
        Core core({item});
        const ShownRows rows = list_rows(core.door, core.layout);
        ASSERT_EQ(rows.rows.size(), 1u);
        EXPECT_EQ(rows.rows[0].cells[app::kAddedColumn], c.shown);
        EXPECT_EQ(rows.rows[0].cells[app::kLastTryColumn], c.shown);
        // A text that is not a stored time comes back unchanged: plain words, another layout, a
        // day 32, a letter after the year, or nothing at all.
        for (const char* odd :
             {"yesterday", "2025-03-07 14:05:09", "Mar 32 14:05:09 2025", "Mar 07 14:05:09 2025x", ""}) {
            EXPECT_EQ(stored_time_text(odd), odd);
        }
    }
    // The published record outlives the test; without this, later tests would format their dates
    // with the last case's order.
    model::publish_regional(model::default_settings().regional);
}

// A stored time is the local wall time already: in any zone, even inside an hour the clocks skip there, it
// shows as stored, a day past the month's end or a leap second carried on.
TEST(StoredTimes, ShownAsStoredWhateverTheZone) {
    const char* was = std::getenv("TZ");
    // The value is copied because setenv may overwrite or free the text getenv pointed to. From
    // here on the old pointer serves only to tell whether the variable was set.
    const std::string kept = was ? was : "";
    const model::Regional ymd{true, model::DateOrder::Ymd, true, 1};
    struct Case {
        const char* stored;
        const char* shown;
    };
    // In the second zone clocks jump from 2:00 to 3:00 on March 30, and in the third from 2:00 to
    // 2:30 on October 5, so the first two times do not exist there. February 2025 has 28 days, so
    // day 31 becomes March 3. Second 60 carries into the new year, but hour 24 is refused and the
    // text stays as stored.
    const Case cases[] = {
        {"Mar 30 02:30:00 2025", "2025-03-30 02:30:00"}, {"Oct 05 02:15:00 2025", "2025-10-05 02:15:00"},
        {"Feb 31 10:00:00 2025", "2025-03-03 10:00:00"}, {" Dec 31 23:59:60 2024", "2025-01-01 00:00:00"},
        {"Mar 7 14:05:09 2025", "2025-03-07 14:05:09"},  {"Mar 07 24:00:00 2025", "Mar 07 24:00:00 2025"},
    };
    // In these POSIX zone strings the sign is reversed: CET-1 is one hour ahead of UTC.
    for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"}) {
        setenv("TZ", zone, 1);
        // The C library takes up the new TZ value here, before the times are formatted.
        tzset();
        for (const Case& c : cases) {
            std::string shown;
            StoredTimes(ymd).append(shown, c.stored);
            EXPECT_EQ(shown, c.shown) << zone << " " << c.stored;
        }
    }
    // A variable that was not set has to be removed again, as an empty TZ does not mean the same
    // as none.
    if (was)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Without regional formats of the user's own, English reads month, day, the time of day on the locale's clock
// and the year, in the stored order; another language keeps its locale's formats.
TEST(StoredTimes, EnglishHasItsOwnFormWithoutTheUsersFormats) {
    struct Case {
        const char* language;
        model::Regional regional;
        const char* shown;
    };
    // The first field says whether the user has formats of their own. Without them English spells
    // the month and puts the year last, taking only the clock from the record, so the Dmy order
    // changes nothing. With them, or in German, the record's date order counts.
    const Case cases[] = {
        {"en", {false, model::DateOrder::Mdy, false, 0}, "Mar 07 2:05:09 PM 2025"},
        {"en", {false, model::DateOrder::Dmy, true, 1}, "Mar 07 14:05:09 2025"},
        {"en", {true, model::DateOrder::Mdy, false, 0}, "03/07/2025 2:05:09 PM"},
        {"de", {false, model::DateOrder::Dmy, true, 1}, "07/03/2025 14:05:09"},
    };
    for (const Case& c : cases) {
        const kit_testing::LanguageScope in(c.language);
        std::string shown;
        // The record is handed over directly, so nothing is published and nothing but the language
        // needs putting back.
        StoredTimes(c.regional).append(shown, "Mar 07 14:05:09 2025");
        EXPECT_EQ(shown, c.shown) << c.language;
    }
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

// Without an icon set the built-in drawing is used, in the kind's colour or the selection's text colour.
TEST(StatusMarks, BuiltInDrawingsInTheirColours) {
    main_testing::MainHarness m;
    std::vector<std::string> addresses;
    // Each colour takes two passes: the first asks for the picture, the wait lets the image work
    // finish, and the second paints the mark with the picture ready. A dump taken after the first
    // pass alone could miss it.
    for (const bool selected : {false, true}) {
        m.h.run([&](Ui& ui) {
            Painter p = ui.painter();
            paint_download_mark(ui, p, StatusIconKind::Downloading, 10, 10, selected);
        });
        m.h.ctx().images().wait_idle(std::chrono::seconds(5));
        m.h.run([&](Ui& ui) {
            Painter p = ui.painter();
            paint_download_mark(ui, p, StatusIconKind::Downloading, 10, 10, selected);
        });
        addresses.push_back(m.h.shape_dump());
    }
    // The strings compared are whole shape dumps. The first check makes sure a picture was painted
    // at all, since two dumps could also differ without one.
    EXPECT_NE(addresses[0].find("image"), std::string::npos) << addresses[0];
    EXPECT_NE(addresses[0], addresses[1]);  // another colour, another picture
}

}  // namespace
}  // namespace kzo::window
