// What the list shows and exposes: an empty list, the 300-row window of nodes, accessibility actions, the
// mirrored layout and the drawing at two pixel densities.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/row_tips.hpp"
#include "app/window/main/list/tests/list_fixture.hpp"
#include "app/window/main/stored_time.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/regional.hpp"
#include "model/settings.hpp"
#include "ui/testing/golden.hpp"

namespace kzo::window {
namespace {

// The shape dump without its image lines: icons arrive from their thread at no fixed pass.
std::string without_images(const std::string& dump) {
    std::string out;
    std::size_t at = 0;
    while (at < dump.size()) {
        std::size_t end = dump.find('\n', at);
        // The end is taken past the newline, so kept lines are copied with it and stay byte for
        // byte the same. A last line without a newline ends at the dump's size; either way the
        // loop moves forward.
        end = end == std::string::npos ? dump.size() : end + 1;
        // 14 is the length of "image texture=", so only lines that begin with it are dropped; it
        // has to change together with the text.
        if (dump.compare(at, 14, "image texture=") != 0) out.append(dump, at, end - at);
        at = end;
    }
    return out;
}

using list_testing::LanguageScope;
using list_testing::ListFixture;

// The search goes on one character after each hit, so overlapping matches count separately: "aa"
// is found twice in "aaa".
std::size_t count_of(const std::string& dump, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = dump.find(what); at != std::string::npos; at = dump.find(what, at + 1)) ++n;
    return n;
}

TEST(ListAccess, AnEmptyListHasNoRowsNoBarsAndClearsOnAClick) {
    ListFixture f;
    // An id that no row has, so that the click on the empty space has a selection to clear.
    f.sel.selected = {7};
    f.run();
    const std::string dump = f.h.access_dump();
    EXPECT_NE(dump.find("list \"Downloads\""), std::string::npos) << dump;
    EXPECT_EQ(count_of(dump, "list-item"), 0u);
    EXPECT_EQ(count_of(dump, "scroll-bar"), 0u);
    f.h.key(Key::Down);
    f.run();
    EXPECT_FALSE(f.last.select) << "keys do nothing";
    f.h.click({200, 300});
    f.run();
    EXPECT_TRUE(f.sel.selected.empty());
}

// The 300 nodes are centred on the visible rows. If 20 rows fit with row 500 on top, (300 - 20) /
// 2 = 140 rows go before it and the nodes run from 360 to 659. Starting in the middle of 1000 rows
// keeps both ends of the list out of the sum.
TEST(ListAccess, AThousandRowsExposeThreeHundredAroundTheView) {
    ListFixture f;
    f.set_count(1000);
    f.g.scroll_y = 500 * f.row_h();
    f.run();
    const std::string dump = f.h.access_dump();
    EXPECT_EQ(count_of(dump, "list-item"), 300u);
    // Rounded, not cut: the division can come out a hair under 500, and cutting would give 499.
    const std::size_t first = static_cast<std::size_t>(std::round(f.g.scroll_y / f.row_h()));
    const std::size_t fit =
        static_cast<std::size_t>(std::floor((f.rect.max.y - 1 - f.rows_top()) / f.row_h()));
    const std::size_t start = first - (300 - fit) / 2;
    EXPECT_NE(dump.find("file" + std::to_string(start) + ".zip"), std::string::npos);
    // The names just outside the window are looked for with the comma that follows a file name
    // inside a row's accessible name.
    EXPECT_EQ(dump.find("file" + std::to_string(start - 1) + ".zip,"), std::string::npos);
    EXPECT_NE(dump.find("file" + std::to_string(start + 299) + ".zip"), std::string::npos);
    EXPECT_EQ(dump.find("file" + std::to_string(start + 300) + ".zip,"), std::string::npos);
}

TEST(ListAccess, AFocusRequestSelectsAndScrollsToTheRow) {
    ListFixture f;
    f.set_count(1000);
    f.run();
    // Row 250 lies below the visible rows but among the exposed nodes, so an assistive tool can
    // name it. The fixture numbers its downloads from 100, which makes this row id 350.
    f.h.access("list-item:Web, file250.zip, 1.5 MB, Stopped", AccessAction::Focus);
    f.run(3);
    EXPECT_EQ(f.sel.selected, std::vector<std::uint64_t>({350}));
    EXPECT_GT(f.g.scroll_y, 0);
    EXPECT_TRUE(f.g.active);
}

TEST(ListAccess, ScrollingToTheEndLeavesNoGap) {
    ListFixture f;
    f.set_count(100);
    f.run();
    // Far past the end on purpose: the next frame pulls the offset back to the largest allowed
    // one.
    f.g.scroll_y = 1e9f;
    f.run();
    const float rows_h = f.rect.max.y - 1 - 17 - f.rows_top();  // the horizontal bar shows
    // Only whole rows count, so the furthest offset puts a row exactly at the top and the last row
    // fully in view.
    const float fit = std::floor(rows_h / f.row_h());
    EXPECT_EQ(f.g.scroll_y, (100 - fit) * f.row_h());
    f.h.move(f.row_point(3)).wheel(1);  // up
    f.run();
    // One notch of the wheel moves three rows.
    EXPECT_EQ(f.g.scroll_y, (100 - fit - 3) * f.row_h());
}

// The fixture's points and spans are in left-to-right coordinates. Taking x from the sum of the
// list's two edges mirrors it: in a list from 10 to 450 the sum is 460, so x = 12 becomes 448. The
// height stays as it is.
TEST(ListAccess, RightToLeftMirrorsTheColumnsAndTheGestures) {
    LanguageScope ar("ar");
    ListFixture f;
    f.set_count(5);
    f.run();
    const ColumnSpan file = f.span_of(app::kFileNameColumn);
    const float axis = f.rect.min.x + f.rect.max.x;
    const Vec2 p = f.row_point(2);
    f.h.click({axis - p.x, p.y});
    f.run();
    EXPECT_EQ(f.sel.selected, std::vector<std::uint64_t>({102}));
    // The Source column, first in the order, now stands at the right edge.
    const ColumnSpan source = f.span_of(app::kSourceColumn);
    f.h.click({axis - (source.left + 8), f.header_y()});
    f.run();
    EXPECT_EQ(f.view.sort, (app::SortSpec{app::kSourceColumn, true}));
    (void)file;
}

// Scrolled to the far end of a list wider than its window, the offset settles whatever the widths add up
// to: idle frames ask for nothing and the rows still take clicks.
class ListRtlEnd : public ::testing::TestWithParam<float> {};

// The language is set before the fixture is built and outlives it, as locals go in reverse order.
// The parameter is the list's right edge; an offset that was rounded differently from frame to
// frame would keep asking for new passes.
TEST_P(ListRtlEnd, TheOffsetSettlesAndRowsTakeClicks) {
    LanguageScope ar("ar");
    ListFixture f;
    f.set_count(3);
    f.rect = {{10, 10}, {GetParam(), 300}};
    f.run();
    f.g.scroll_x = 1e6f;
    f.run(3);
    // Outside the list, which starts at 10, so no hover effect is behind a wanted pass.
    f.h.move({5, 5});
    f.settle();
    EXPECT_FALSE(f.h.ctx().pass_wanted()) << "an idle list draws nothing more";
    EXPECT_GT(f.g.scroll_x, 0);
    const float axis = f.rect.min.x + f.rect.max.x;
    // The spans are worked out with the settled offset, so the last column is where the far end
    // shows it; the point is mirrored afterwards.
    const ColumnSpan last = column_spans(f.view, f.rect.min.x + 2, f.g.scroll_x).back();
    const Vec2 p{last.left + 4, f.row_point(1).y};
    f.h.click({axis - p.x, p.y});
    f.run();
    EXPECT_EQ(f.sel.selected, std::vector<std::uint64_t>({101}));
}

// With the left edge at 10 the lists are 440, 440.5, 441.25 and 601.75 points wide, so both whole
// and fractional widths are tried.
INSTANTIATE_TEST_SUITE_P(Widths, ListRtlEnd, ::testing::Values(450.0f, 450.5f, 451.25f, 611.75f));

class ListPicture : public ::testing::TestWithParam<float> {};

TEST_P(ListPicture, RowsHeaderAndSelection) {
    testing::HarnessOptions options;
    options.native_ppp = GetParam();
    ListFixture f(options);
    f.set_names({"setup.exe", "holiday photos.zip", "song.mp3", "report.pdf"});
    // The shown text and the status key are separate fields, so a failed row needs both.
    f.rows[1].cells[app::kStatusColumn] = "Error";
    f.rows[1].status_key = "Error";
    f.rows[2].cells[app::kSourceColumn] = "Torrent";
    f.rows[2].in_queue = true;
    f.view.sort = app::SortSpec{app::kSizeColumn, false};
    f.rect = {{0, 0}, {520, 150}};
    f.run();
    f.h.click(f.row_point(1));
    f.run();
    // The pointer leaves the list, so no row is drawn as hovered in the compared picture.
    f.h.move({700, 500});
    f.settle();
    // Each density has its own golden file. A further value in the list of parameters would be
    // compared with the "125" file unless this choice is extended too.
    const std::string suffix = GetParam() == 1.0f ? "100" : "125";
    // Icons arrive from the icon thread when they will, so their pictures stay out of the comparison.
    const std::string shapes = without_images(f.h.shape_dump());
    testing::expect_golden_text(shapes, "main_list_rows_" + suffix + ".txt");
}

INSTANTIATE_TEST_SUITE_P(Ppp, ListPicture, ::testing::Values(1.0f, 1.25f));

TEST(ListPictureRtl, MirroredRows) {
    LanguageScope ar("ar");
    ListFixture f;
    f.set_names({"setup.exe", "report.pdf"});
    f.rect = {{0, 0}, {520, 100}};
    f.run();
    // The list runs from 0 to 520, so 520 - x is the mirrored point.
    f.h.click({520 - f.row_point(1).x, f.row_point(1).y});
    f.run();
    f.h.move({700, 500});
    f.settle();
    const std::string shapes = without_images(f.h.shape_dump());
    testing::expect_golden_text(shapes, "main_list_rows_rtl_100.txt");
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

// Matches the dump's form of a colour: a hash sign and two lowercase hex digits each for red,
// green, blue and alpha, nine characters that fit the buffer with their terminator.
std::size_t colour_count(const std::string& dump, Rgba8 c) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return count_of(dump, hex);
}

TEST(ListPainting, TheSelectionDimsWhenTheListLosesTheKeyboard) {
    ListFixture f;
    f.rect = {{10, 60}, {790, 590}};
    f.set_count(3);
    f.run();
    f.h.click(f.row_point(1));
    f.run(2);  // the selection the click made is painted in the next frame
    const Rgba8 active = theme::theme_colour(theme::Role::Selection);
    const Rgba8 inactive = theme::theme_colour(theme::Role::SelectionInactive);
    EXPECT_GE(colour_count(f.h.shape_dump(), active), 1u);
    // The dimmed colour may be in the picture for other reasons, so the check below asks for
    // exactly one more use of it instead of a fixed number.
    const std::size_t inactive_before = colour_count(f.h.shape_dump(), inactive);
    // The list starts at y = 60, so this click lands above it and takes the keyboard away.
    f.h.click({400, 20});
    f.run();
    EXPECT_EQ(colour_count(f.h.shape_dump(), active), 0u);
    EXPECT_EQ(colour_count(f.h.shape_dump(), inactive), inactive_before + 1);
}

TEST(ListPainting, AFailedDownloadsStatusIsDrawnInTheErrorColourUnlessSelected) {
    ListFixture f;
    f.set_names({"a.zip", "b.zip"});
    f.rows[1].cells[app::kStatusColumn] = "Error";
    f.rows[1].status_key = "Error";
    f.run();
    // Joins the quoted text and its colour as the dump writes them, so the search finds only an
    // "Error" drawn in that colour, not the word or the colour alone.
    const std::string error = "\"Error\" #" + [] {
        const Rgba8 c = theme::theme_colour(theme::Role::Error);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
        return std::string(hex);
    }();
    EXPECT_NE(f.h.shape_dump().find(error), std::string::npos);
    // Selecting the row gives the text another colour, and the joined form must be gone.
    f.h.click(f.row_point(1));
    f.run(2);
    EXPECT_EQ(f.h.shape_dump().find(error), std::string::npos);
}

TEST(ListGesturesMore, ADoubleClickOnARowAsksToOpenIt) {
    ListFixture f;
    f.set_count(3);
    f.run();
    f.h.double_click(f.row_point(2));
    f.run();
    // The double click is reported as a row index, while the selection holds ids: row 2 is
    // download 102.
    EXPECT_EQ(f.last.double_clicked, 2u);
    EXPECT_EQ(f.sel.selected, std::vector<std::uint64_t>({102}));
}

TEST(ListTips, TheStatusTipShowsTheLastTwelveLogLines) {
    model::Item item;
    for (int i = 0; i < 15; ++i) item.log.emplace_back(0, "line " + std::to_string(i));
    const std::string tip = list_detail::log_excerpt(item);
    EXPECT_EQ(tip.find("line 2\n"), std::string::npos);
    EXPECT_EQ(tip.rfind("  line 3\n", 0), 0u) << tip;
    EXPECT_NE(tip.find("  line 14"), std::string::npos);
    EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n'), 11);
}

// A log line's time in the Status tip reads as the date cells show it: English without formats of the user's
// own left bare, formats the user chose and other languages isolated left to right.
TEST(ListTips, TheStatusTipsTimesReadAsTheDateCells) {
    constexpr std::string_view kStored = "Mar 07 14:05:09 2025";
    const struct {
        const char* language;
        model::Regional regional;
        bool isolated;
    } cases[] = {
        {"en", {false, model::DateOrder::Mdy, false, 0}, false},
        {"en", {true, model::DateOrder::Mdy, false, 0}, true},
        {"de", {false, model::DateOrder::Dmy, true, 1}, true},
    };
    model::Item item;
    item.log.emplace_back(*parse_stored_time(kStored), "Connecting");
    for (const auto& c : cases) {
        const LanguageScope in(c.language);
        model::publish_regional(c.regional);
        std::string cell;
        StoredTimes().append(cell, kStored);
        // Where isolation is expected the cell must differ from the stored form; otherwise a time
        // that was never reformatted could pass the comparison below.
        EXPECT_TRUE(!c.isolated || cell != kStored) << "the cell is in the regional form: " << cell;
        // U+2066 opens a left-to-right isolate and U+2069 closes it, which keeps the time in order
        // inside right-to-left text.
        const std::string shown = c.isolated ? "\u2066" + cell + "\u2069" : cell;
        EXPECT_EQ(list_detail::log_excerpt(item), shown + "  Connecting") << c.language;
    }
    // The published formats outlast this test, so the defaults are put back for the tests that run
    // after it.
    model::publish_regional(model::default_settings().regional);
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

// The list is 8 points high, less than its header, so no row fits. Of 50 rows the last has index
// 49: an offset of the count less the rows that fit would reach 50 rows and show nothing.
TEST(ListGeometry, AListShorterThanItsHeaderStillWorks) {
    ListFixture f;
    f.set_count(50);
    f.rect = {{10, 10}, {300, 18}};
    f.run();
    f.h.click({100, 14}).key(Key::End);
    f.run(2);
    f.h.type("f");
    f.run();
    EXPECT_LE(f.g.scroll_y, 49 * f.row_h()) << "never past the last row";
}

}  // namespace
}  // namespace kzo::window

namespace kzo::window {
namespace {

// The ring belongs to keyboard use: Down after a click brings it up on the new focus row, and the
// next click takes it away. It is drawn as many small dots, so the check counts uses of its
// colour.
TEST(ListPainting, TheFocusRingShowsAfterAKeyAndGoesWithTheMouse) {
    ListFixture f;
    f.set_count(5);
    f.run();
    f.h.click(f.row_point(1));
    f.run();
    f.h.key(Key::Down);
    f.run(2);
    const Rgba8 ring = theme::theme_colour(theme::Role::SelectionFocus);
    EXPECT_GT(colour_count(f.h.shape_dump(), ring), 20u) << "dots along the focus row";
    f.h.click(f.row_point(3));
    f.run(2);
    EXPECT_EQ(colour_count(f.h.shape_dump(), ring), 0u);
}

}  // namespace
}  // namespace kzo::window
