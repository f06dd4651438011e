// The main window's list over many downloads: a pass formats only the rows it shows, and what changes the
// rows (the list, a filter, the sort) shows at the next pass, the cache notwithstanding.

#include <gtest/gtest.h>

#include <sstream>

#include "app/window/main/tests/main_fixture.hpp"
#include "ui/core/mesh_change.hpp"

namespace kzo::ui {
namespace {

using main_testing::download;
using main_testing::MainHarness;
using S = model::DownloadStatus;

std::vector<model::Item> many(std::size_t count) {
    std::vector<model::Item> items;
    for (std::size_t i = 0; i < count; ++i)
        items.push_back(download(i + 1, "item-" + std::to_string(i + 1) + ".zip", S::Complete, 1000, 1000));
    return items;
}

bool row_shown(MainHarness& m, const std::string& start) {
    return m.h.access_dump().find("list-item \"Web, " + start) != std::string::npos;
}

TEST(ListCache, APassFormatsOnlyTheRowsItShows) {
    MainHarness m;
    m.with_items(many(1000));
    m.settle();
    const RowCache& rows = m.window.layout.rows;
    EXPECT_EQ(rows.size(), 1000u);
    // About 25 rows fit the 600-pt window; beyond them only the rows exposed to assistive technology (at
    // most 300 around the view) are formatted, not the thousand.
    EXPECT_GT(rows.formatted_rows(), 10u);
    EXPECT_LE(rows.formatted_rows(), 310u);
    EXPECT_TRUE(row_shown(m, "item-1.zip, 1000 Bytes, Complete"));
}

TEST(ListCache, ChangesShowAtTheNextPass) {
    MainHarness m;
    m.with_items(many(50));
    m.settle();
    // A change made through the list state (as every command does) is seen although nothing else moved.
    m.core.change_item(1, [](model::Item& item) {
        item.status = S::Stopped;
        item.downloaded = 10;
    });
    m.run(2);
    // Stopped with a known size: its Status cell shows how far it got.
    EXPECT_TRUE(row_shown(m, "item-1.zip, 1000 Bytes, 1.00%")) << m.h.access_dump();
    // A filter rebuilds the shown ids.
    m.core.change_list_view(
        [](app::ListView& v) { v.filters[app::kFileNameColumn] = app::ColumnFilter::contains("item-4"); });
    m.run(2);
    EXPECT_EQ(m.window.layout.rows.size(), 11u);  // item-4 and item-40 to item-49
    EXPECT_FALSE(row_shown(m, "item-1.zip"));
    m.core.change_list_view(
        [](app::ListView& v) { v.filters[app::kFileNameColumn] = app::ColumnFilter::none(); });
    m.run(2);
    EXPECT_EQ(m.window.layout.rows.size(), 50u);
    // A sort rebuilds the order: by name, descending, item-9.zip comes first.
    m.core.change_list_view([](app::ListView& v) { v.sort = app::SortSpec{app::kFileNameColumn, false}; });
    m.run(2);
    const AccessNode* first = m.h.ctx().access().query(Context::root(), "list-item");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->label.starts_with("Web, item-9.zip")) << first->label;
}

// The box, in the window's pixels, of the list row whose label holds `name`.
Rect row_box(MainHarness& m, std::string_view name) {
    std::istringstream places(m.h.ctx().access().dump_places(Context::root(), 1));
    for (std::string line; std::getline(places, line);) {
        if (!line.starts_with("list-item ") || line.find(name) == std::string::npos) continue;
        std::istringstream box(line.substr(line.rfind('"') + 1));
        Rect r;
        box >> r.min.x >> r.min.y >> r.max.x >> r.max.y;
        return r;
    }
    return Rect{};
}

// A running download's figures change a few times a second: a pass in which they did not draws no frame,
// and one in which they did draws the window again, where only that row's pixels changed.
TEST(ListCache, APassThatChangesNoFigureDrawsNoFrameAndAChangedRowAloneIsDrawnAgain) {
    MainHarness m;
    m.with_items({download(1, "movie.mkv", S::Downloading, 1000, 400),
                  download(2, "song.mp3", S::Complete, 1000, 1000)});
    m.settle();
    const HeadlessPlatform::Window* main = m.h.platform().window(Context::root());
    ASSERT_NE(main, nullptr);
    const int presents = main->presents;
    const std::shared_ptr<const Mesh> before = main->last_frame.mesh;
    m.h.ctx().request_repaint();
    m.run(3);
    EXPECT_EQ(main->presents, presents) << "passes that change no pixel";

    m.core.change_item(1, [](model::Item& item) { item.downloaded = 500; });
    m.run();
    EXPECT_TRUE(row_shown(m, "movie.mkv, 1000 Bytes, 50.00%")) << m.h.access_dump();
    ASSERT_EQ(main->presents, presents + 1);
    const Rect moved = row_box(m, "movie.mkv"), still = row_box(m, "song.mp3");
    ASSERT_FALSE(moved.empty());
    ASSERT_FALSE(still.empty());
    const std::vector<Rect> areas = changed_areas(*before, *main->last_frame.mesh);
    ASSERT_FALSE(areas.empty());
    for (const Rect& r : areas) {
        EXPECT_TRUE(r.intersect(still).empty()) << "the finished row's pixels stay as they were";
        EXPECT_FALSE(r.intersect(moved).empty()) << "only the running row changed";
    }
}

std::string first_row(MainHarness& m) {
    const AccessNode* first = m.h.ctx().access().query(Context::root(), "list-item");
    return first ? first->label : "";
}

// The whole list's kept order serves the filters and follows every change of the list.
TEST(ListCache, AKeptSortOrderFollowsTheListAndServesAFilter) {
    MainHarness m;
    m.with_items(many(50));
    m.core.change_list_view([](app::ListView& v) { v.sort = app::SortSpec{app::kFileNameColumn, false}; });
    m.settle();
    EXPECT_TRUE(first_row(m).starts_with("Web, item-9.zip")) << first_row(m);
    EXPECT_GT(m.window.layout.rows_orders.bytes(), 0u) << "the order is kept";
    m.core.change_item(1, [](model::Item& item) { item.file_name = "zz.zip"; });
    m.run(2);
    EXPECT_TRUE(first_row(m).starts_with("Web, zz.zip")) << first_row(m);
    m.core.change_list_view(
        [](app::ListView& v) { v.filters[app::kFileNameColumn] = app::ColumnFilter::contains("item-4"); });
    m.run(2);
    EXPECT_EQ(m.window.layout.rows.size(), 11u);
    EXPECT_TRUE(first_row(m).starts_with("Web, item-49.zip")) << first_row(m);
    m.core.change_list_view([](app::ListView& v) { v.sort = app::SortSpec{app::kFileNameColumn, true}; });
    m.run(2);
    EXPECT_TRUE(first_row(m).starts_with("Web, item-4.zip")) << first_row(m);
}

// Typing into a filter narrows the rows from the last result; a letter taken back, a change of the list or a
// filter on a formatted column shows what a full filter would.
TEST(ListCache, TypingIntoAFilterShowsTheRowsOfEachTextAsTyped) {
    MainHarness m;
    m.with_items(many(50));
    m.settle();
    const auto type = [&m](std::size_t column, std::string text) {
        m.core.change_list_view(
            [&](app::ListView& v) { v.filters[column] = app::ColumnFilter::contains(text); });
        m.run(2);
        return m.window.layout.rows.size();
    };
    EXPECT_EQ(type(app::kFileNameColumn, "I"), 50u);
    EXPECT_EQ(type(app::kFileNameColumn, "It"), 50u);
    EXPECT_EQ(type(app::kFileNameColumn, "item-1"), 11u);  // item-1 and item-10 to item-19
    EXPECT_GT(m.window.layout.rows_filter.bytes(), 0u) << "the lowered names are kept";
    EXPECT_EQ(type(app::kFileNameColumn, "ITEM-12"), 1u);
    EXPECT_TRUE(row_shown(m, "item-12.zip")) << m.h.access_dump();
    EXPECT_EQ(type(app::kFileNameColumn, "item-1"), 11u);
    m.core.change_item(2, [](model::Item& item) { item.file_name = "item-1b.zip"; });
    m.run(2);
    EXPECT_EQ(m.window.layout.rows.size(), 12u) << "a renamed download passes";
    EXPECT_EQ(type(app::kFileNameColumn, "item-1b"), 1u);
    EXPECT_TRUE(row_shown(m, "item-1b.zip"));
    EXPECT_EQ(type(app::kFileNameColumn, ""), 50u);
    // The Size column filters its formatted text.
    m.core.change_item(7, [](model::Item& item) { item.size = 5'000'000; });
    m.run(2);
    EXPECT_EQ(type(app::kSizeColumn, "M"), 1u);
    EXPECT_EQ(type(app::kSizeColumn, "mb"), 1u);
    EXPECT_TRUE(row_shown(m, "item-7.zip")) << m.h.access_dump();
    EXPECT_EQ(type(app::kSizeColumn, "bytes"), 49u);
}

}  // namespace
}  // namespace kzo::ui
