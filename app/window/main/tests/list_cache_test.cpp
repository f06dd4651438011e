// The main window's list over many downloads: a pass formats only the rows it shows, and what changes the
// rows (the list, a filter, the sort) shows at the next pass, the cache notwithstanding.

#include <gtest/gtest.h>

#include "app/window/main/tests/main_fixture.hpp"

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

}  // namespace
}  // namespace kzo::ui
