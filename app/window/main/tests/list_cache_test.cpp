// The main window's list over many downloads: a pass formats only the rows it shows, and what changes the
// rows (the list, a filter, the sort) shows at the next pass, the cache notwithstanding.

#include <gtest/gtest.h>

#include <sstream>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "ui/core/mesh_change.hpp"

namespace kzo::window {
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

// Sizes in each unit and none, two stored times and none, a morning's last try or none, three folders.
std::vector<model::Item> formatted_list() {
    const char* folders[] = {"music", "Video Files", "Ärchiv"};
    const std::optional<std::uint64_t> sizes[] = {std::nullopt, 500, 5'000'000, 3'000'000'000};
    const std::optional<std::string> added[] = {std::nullopt, "Mar 07 14:05:09 2025", "Dec 31 23:59:59 2024"};
    std::vector<model::Item> items;
    for (std::size_t i = 0; i < 24; ++i) {
        model::Item item = download(i + 1, "file-" + std::to_string(i + 1) + ".bin", S::Complete);
        item.size = sizes[i % 4];
        item.added = added[i % 3];
        if (i % 2 == 0) item.last_try = "Jan 02 09:30:00 2025";
        item.dest = std::string("/tmp/kzo/") + folders[i % 3] + "/" + item.file_name;
        items.push_back(std::move(item));
    }
    return items;
}

using Change = std::function<void(MainHarness&)>;

Change only_filter(std::size_t column, std::string text) {
    return [=](MainHarness& m) {
        m.core.change_list_view([&](app::ListView& v) {
            v.filters = {};
            v.filters[column] = app::ColumnFilter::contains(text);
        });
    };
}

struct AheadStep {
    const char* what;
    Change list_change;  // before a pass, or none
    bool made_first;     // the texts made before the letter is typed
    Change typed;
    std::size_t rows;
};

std::vector<AheadStep> ahead_steps() {
    const Change none;
    const auto f = only_filter;
    return {
        {"Size in megabytes", none, true, f(app::kSizeColumn, "MB"), 6},
        {"Size in bytes", none, true, f(app::kSizeColumn, "bytes"), 6},
        {"Added on a day", none, true, f(app::kAddedColumn, "03/07/2025"), 8},
        {"Added in the evening", none, true, f(app::kAddedColumn, "pm"), 16},
        {"Last Try in the morning", none, true, f(app::kLastTryColumn, "am"), 12},
        {"Save To by a folder's name", none, true, f(app::kSaveToColumn, "video f"), 8},
        {"Save To, another case of an accented letter", none, true, f(app::kSaveToColumn, "äRCH"), 8},
        {"Save To, the whole path", none, true, f(app::kSaveToColumn, "/tmp/kzo/music"), 8},
        {"the list changed after the making",
         [](MainHarness& m) {
             m.core.change_item(2, [](model::Item& item) {
                 item.dest = "/tmp/kzo/Podcasts/file-2.bin";
                 item.added = "Dec 31 23:59:59 2024";
                 item.size = 7'000'000;
             });
         },
         false, f(app::kSaveToColumn, "podcasts"), 1},
        {"the changed time", none, false, f(app::kAddedColumn, "12/31/2024"), 9},
        {"the list changed while its values were copied",
         [](MainHarness& m) {
             // The first pass copies the first downloads' values, and the third download changes.
             m.core.change_item(23, [](model::Item& item) { item.last_try.reset(); });
             m.run();
             m.core.change_item(3, [](model::Item& item) { item.last_try = "Jan 02 21:30:00 2025"; });
         },
         true, f(app::kLastTryColumn, "pm"), 1},
        {"made again for the changed list", none, true, f(app::kSizeColumn, "mb"), 7},
        {"the changed folder no longer where it was", none, true, f(app::kSaveToColumn, "video"), 7},
        {"a time taken away", none, true, f(app::kLastTryColumn, "am"), 10},
        {"the whole list replaced", [](MainHarness& m) { m.with_items(formatted_list()); }, false,
         f(app::kSaveToColumn, "podcasts"), 0},
        {"its texts made", none, true, f(app::kAddedColumn, "12/31/2024"), 8},
        {"no filter", none, true,
         [](MainHarness& m) { m.core.change_list_view([](app::ListView& v) { v.filters = {}; }); }, 24},
    };
}

std::vector<std::uint64_t> shown_ids(const MainHarness& m) {
    const auto shown = m.window.layout.rows.ids();
    return {shown.begin(), shown.end()};
}

// The formatted columns' lowered texts made ahead, off the window's thread, give each filter the rows the
// filter's own texts give, a change of the list between their making and the letter typed included.
TEST(ListCache, AFormattedColumnFiltersAlikeWithItsTextsMadeAheadOrNot) {
    MainHarness ahead, plain;
    // Made ahead for any list, its values copied five downloads a pass; the plain one's is far too short.
    ahead.window.layout.rows_ahead.make_from(0, 5);
    for (MainHarness* m : {&ahead, &plain}) {
        m->with_items(formatted_list());
        m->settle();
    }
    // What was handed over before the list last changed: a list's made columns go over all at once.
    std::uint64_t handed = 0;
    for (const AheadStep& step : ahead_steps()) {
        SCOPED_TRACE(step.what);
        if (step.list_change) handed = ahead.window.layout.rows_ahead.handed();
        for (MainHarness* m : {&ahead, &plain}) {
            if (step.list_change) step.list_change(*m);
            if (step.made_first) {
                m->settle();
                m->window.layout.rows_ahead.wait();
            }
            step.typed(*m);
            m->run(2);
        }
        EXPECT_EQ(shown_ids(ahead), shown_ids(plain));
        EXPECT_EQ(ahead.window.layout.rows.size(), step.rows);
        if (step.made_first) {
            EXPECT_GT(ahead.window.layout.rows_ahead.handed(), handed) << "the columns made ahead are used";
        }
    }
    EXPECT_EQ(plain.window.layout.rows_ahead.handed(), 0u);
}

// A sort click on File Name sorts the names' kept keys, made ahead with the filters' texts or by the click:
// either way, after a rename, a turn of the order and a change of the language, the list shows the order
// its names give.
TEST(ListCache, ASortClickShowsTheNamesOrderWithItsKeysMadeAheadOrByTheClick) {
    MainHarness ahead, plain;
    ahead.window.layout.rows_ahead.make_from(0, 5);
    const auto sort = [](bool ascending) {
        return [=](MainHarness& m) {
            m.core.change_list_view([&](app::ListView& v) {
                v.sort = app::SortSpec{app::kFileNameColumn, ascending};
            });
        };
    };
    const auto rename = [](MainHarness& m) {
        m.core.change_item(1, [](model::Item& item) { item.file_name = "ZZ.zip"; });
    };
    const auto untouched_and_renamed = [](MainHarness& m) {
        m.core.change_list_view([](app::ListView& v) { v.sort.reset(); });
        m.core.change_item(1, [](model::Item& item) { item.file_name = "a.zip"; });
    };
    const auto language = [](const char* code) {
        return [=](MainHarness&) { i18n::apply_language_choice(code); };
    };
    const struct {
        const char* what;
        Change change;
        bool made_first;  // the names' keys made ahead before the click
        const char* first;
        int kept_at_0;  // what the kept key of the first download reads, -1 for none kept
    } steps[] = {
        {"a click", sort(true), true, "item-1.zip", 0},
        {"the second click", sort(false), false, "item-9.zip", 0},
        {"a rename", rename, false, "ZZ.zip", 1},
        {"a click after the rename", sort(true), false, "item-10.zip", 1},
        {"another language", language("de"), false, "item-10.zip", 1},
        {"turned in that language", sort(false), false, "ZZ.zip", 1},
        {"back to English", language("en"), false, "ZZ.zip", 1},
        {"the sort taken off, renamed", untouched_and_renamed, false, "a.zip", -1},
        {"a click on keys made ahead", sort(true), true, "a.zip", 2},
    };
    const char* kept[] = {"item-1.zip", "zz.zip", "a.zip"};
    // The language the later tests find is the one this one found.
    const std::size_t language_before = i18n::language_index();
    for (MainHarness* m : {&ahead, &plain}) {
        m->with_items(many(50));
        m->settle();
    }
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (MainHarness* m : {&ahead, &plain}) {
            if (step.made_first && m == &ahead) {
                m->settle();
                m->window.layout.rows_ahead.wait();
                m->run();
            }
            step.change(*m);
            m->run(2);
            EXPECT_TRUE(first_row(*m).starts_with(std::string("Web, ") + step.first)) << first_row(*m);
            const app::LoweredColumn* keys = m->window.layout.rows_orders.kept_keys(app::kFileNameColumn);
            if (step.kept_at_0 < 0) {
                EXPECT_EQ(keys, nullptr) << "dropped with the list's change";
                continue;
            }
            ASSERT_NE(keys, nullptr);
            EXPECT_EQ(keys->at(0), kept[step.kept_at_0]) << "never a stale key";
        }
        EXPECT_EQ(shown_ids(ahead), shown_ids(plain));
    }
    i18n::set_active_language(language_before);
    EXPECT_GT(ahead.window.layout.rows_ahead.handed(), 0u);
    EXPECT_EQ(plain.window.layout.rows_ahead.handed(), 0u);
}

}  // namespace
}  // namespace kzo::window
