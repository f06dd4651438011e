// The list's row cache: what a new generation rebuilds, and that a frame formats only what it shows.

#include "app/window/main/list/row_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/tests/list_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window {
namespace {

// Drives a RowCache over n made downloads and counts the runs of both callbacks, so a test can
// tell a rebuild from a reuse. The download at place 3 has id 4 and the name "file3.zip"; a test
// may alter items between updates.
struct CacheSetup {
    std::vector<model::Item> items;
    int formatted = 0;
    int id_builds = 0;
    RowCache cache;

    explicit CacheSetup(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            model::Item item;
            item.id = i + 1;
            item.file_name = "file" + std::to_string(i) + ".zip";
            items.push_back(std::move(item));
        }
    }
    // The cache keeps the row maker past this call, as row(i) takes none and still formats. Both
    // lambdas hold this, so a setup must stay where it is between an update and the reads after
    // it.
    bool update(const IdsGeneration& ids, const RowsGeneration& rows,
                std::span<const std::uint64_t> refresh = {}) {
        return cache.update(
            ids, rows, items,
            [this] {
                ++id_builds;
                std::vector<std::uint64_t> out;
                for (const auto& item : items) out.push_back(item.id);
                return out;
            },
            [this](const model::Item& item) {
                ++formatted;
                return list_testing::sample_row(item.file_name);
            },
            refresh);
    }
};

TEST(RowCache, ASortRebuildsTheIdsAndKeepsTheRows) {
    CacheSetup s(50);
    IdsGeneration ids;
    RowsGeneration rows;
    EXPECT_TRUE(s.update(ids, rows));
    EXPECT_EQ(s.cache.row(3).cells[app::kFileNameColumn], "file3.zip");
    s.cache.row(3);
    EXPECT_EQ(s.formatted, 1) << "a row is formatted once per generation";
    EXPECT_FALSE(s.update(ids, rows));
    EXPECT_EQ(s.id_builds, 1);
    // The sort belongs to the ids' generation alone: the ids are built a second time, while the
    // row of id 4 made above still holds.
    ids.sort = app::SortSpec{app::kSizeColumn, true};
    EXPECT_TRUE(s.update(ids, rows));
    s.cache.row(3);
    EXPECT_EQ(s.formatted, 1) << "the rows are kept by download";
    // The tick sits in the rows' generation, so this drops the rows and leaves id_builds at 2.
    rows.tick = 1;
    s.update(ids, rows);
    s.cache.row(3);
    EXPECT_EQ(s.formatted, 2) << "new snapshots format the row anew";
    EXPECT_EQ(s.id_builds, 2);
    EXPECT_EQ(s.cache.row(99).cells[app::kFileNameColumn], "") << "past the rows: an empty row";
}

TEST(RowCache, TheRunningDownloadsRowsAreMadeAgainTheOthersKept) {
    CacheSetup s(10);
    s.update({}, {});
    for (std::size_t i = 0; i < 10; ++i) s.cache.row(i);
    EXPECT_EQ(s.formatted, 10);
    // Ids 2 and 5 stand at places 1 and 4: the second read of the ten rows formats those two
    // again, 10 + 2 = 12.
    const std::vector<std::uint64_t> running{2, 5};
    EXPECT_FALSE(s.update({}, {}, running)) << "the ids stay";
    for (std::size_t i = 0; i < 10; ++i) s.cache.row(i);
    EXPECT_EQ(s.formatted, 12) << "only the two running rows";
    // The item changes in place with no new generation; its new name shows because id 2 is in the
    // refresh list.
    s.items[1].file_name = "renamed.zip";
    s.update({}, {}, running);
    EXPECT_EQ(s.cache.row(1).cells[app::kFileNameColumn], "renamed.zip");
}

TEST(RowCache, AFrameFormatsOnlyTheRowsItShowsOrExposes) {
    list_testing::ListFixture f;
    CacheSetup s(20000);
    s.update({}, {});
    f.ids.assign(s.cache.ids().begin(), s.cache.ids().end());
    f.h.run([&](Ui& ui) {
        // A plain array, since std::vector<bool> packs its bits and can't back a span of bool.
        // make_unique clears it, so no row is selected.
        auto flags = std::make_unique<bool[]>(f.ids.size());
        download_list(ui, f.rect, f.view, f.g, s.cache, std::span<const bool>(flags.get(), f.ids.size()),
                      std::nullopt, f.ids, s.items);
    });
    EXPECT_LE(s.formatted, 300 + 2) << "the 300 rows of the accessibility window at most";
    EXPECT_LE(s.cache.bytes_per_item(), 256u);
}

// The Status tip of a row shown through the cache holds that row's own download's log.
TEST(RowCache, AStatusCellsTipShowsItsOwnDownloadsLog) {
    list_testing::ListFixture f;
    CacheSetup s(50);
    // Ids 47 and 46 are neighbours, so a tip taken one row off would show the wrong log.
    s.items[46].log = {{0, "Log of download 47"}};
    s.items[45].log = {{0, "Log of download 46"}};
    // Shown in reverse, so a row's position is not its download's place in the list.
    std::reverse(s.items.begin(), s.items.end());
    s.update({}, {});
    f.ids.assign(s.cache.ids().begin(), s.cache.ids().end());
    auto pass = [&] {
        f.h.run([&](Ui& ui) {
            auto flags = std::make_unique<bool[]>(f.ids.size());
            download_list(ui, f.rect, f.view, f.g, s.cache, std::span<const bool>(flags.get(), f.ids.size()),
                          std::nullopt, f.ids, s.items);
        });
    };
    pass();
    const std::size_t row = 3;
    // Reversed, the 50 items put id 50 at row 0, hence 50 - 3 = 47 at row 3.
    ASSERT_EQ(s.cache.item(row)->id, 47u);
    const ColumnSpan status = f.span_of(app::kStatusColumn);
    f.h.move({(status.left + status.right) / 2, f.rows_top() + (static_cast<float>(row) + 0.5f) * f.row_h()});
    pass();
    // The pass before lets the list see the pointer on the cell; the clock then moves on, and the
    // pass after draws the tip.
    f.h.advance(std::chrono::milliseconds(600));
    pass();
    const std::string dump = f.h.shape_dump();
    EXPECT_NE(dump.find("Log of download 47"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Log of download 46"), std::string::npos);
}

}  // namespace
}  // namespace kzo::window
