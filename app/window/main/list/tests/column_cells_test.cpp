// A filtered column written whole must hold, cell by cell, the texts a row shows: sizes at the units' edges
// in several languages, stored times that share hours and minutes (and hours a time-zone change cuts), and
// folders shared by many downloads.

#include "app/window/main/list/column_cells.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/list/list_view.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/stored_time.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "i18n/size_text.hpp"

namespace kzo::window {
namespace {

// The column's texts written one after another into one buffer, split back by their lengths.
std::vector<std::string> written_column(const std::vector<model::Item>& items, std::size_t column) {
    ColumnCells cells;
    std::string all;
    std::vector<std::size_t> ends;
    for (const model::Item& item : items) {
        EXPECT_TRUE(cells.write(all, item, column));
        ends.push_back(all.size());
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        out.push_back(all.substr(begin, ends[i] - begin));
    }
    return out;
}

// What the row shows for one stored time, the whole way: the stored form read with the zone, then written
// in the regional formats.
std::string shown_time(const std::string& stored) {
    if (const auto seconds = parse_stored_time(stored)) {
        std::string shown = date_text(*seconds);
        if (!shown.empty()) return shown;
    }
    return stored;
}

// Sets TZ for the test's length and puts back what was there.
class ZoneForTest {
  public:
    explicit ZoneForTest(const char* zone) {
        if (const char* was = std::getenv("TZ")) old_ = was;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneForTest() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ZoneForTest(const ZoneForTest&) = delete;
    ZoneForTest& operator=(const ZoneForTest&) = delete;

  private:
    std::optional<std::string> old_;
};

TEST(ColumnCells, SizesAsTheRowShowsThemAtEveryUnitEdgeInEachLanguage) {
    const std::vector<std::optional<std::uint64_t>> sizes = {
        std::nullopt, 0,       1,       2,       1023,       1024,       1535,       1536,
        1048570,      1048571, 1048575, 1048576, 1073741823, 1073741824, 5ull << 40, UINT64_MAX};
    std::vector<model::Item> items;
    for (const auto& size : sizes) items.emplace_back().size = size;
    for (const char* language : {"en", "de", "fr", "ar"}) {
        i18n::apply_language_choice(language);
        const std::vector<std::string> written = written_column(items, app::kSizeColumn);
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(written[i], items[i].size ? i18n::format_size(*items[i].size) : "")
                << language << " " << items[i].size.value_or(0);
    }
    i18n::set_active_language(i18n::kEnglishIndex);
    // Not a number of the English form: the languages above were really in force.
    i18n::apply_language_choice("de");
    EXPECT_EQ(written_column(items, app::kSizeColumn)[7], "\u20661,50\u2069 KB");
    i18n::set_active_language(i18n::kEnglishIndex);
}

TEST(ColumnCells, StoredTimesAsTheRowShowsThemAcrossSharedHoursAndZoneChanges) {
    struct Case {
        const char* zone;
        std::vector<std::string> stored;  // in this order through one column
    };
    const Case cases[] = {
        // Central Europe, summer time from Mar 30 02:00 and back on Oct 26 03:00 (its doubled hour left
        // out: either reading of it is right).
        {"CET-1CEST,M3.5.0,M10.5.0/3",
         {"Mar 07 14:05:09 2025",
          "Mar 07 14:05:59 2025",
          "Mar 07 14:06:00 2025",
          "Mar 07 14:59:59 2025",
          "Mar 07 14:05:30 2025",
          "Mar 30 01:59:59 2025",
          "Mar 30 03:00:00 2025",
          "Mar 30 03:00:01 2025",
          "Oct 26 01:59:59 2025",
          "Oct 26 03:00:00 2025",
          "Oct 26 03:30:00 2025",
          "Feb 31 10:00:00 2025",
          "Mar 07 14:05:60 2025",
          "Mar 07 24:00:00 2025",
          "  Mar 07 14:05:09 2025 ",
          "Mar 7 14:05:09 2025",
          "Mar 07 14:05:09 1899",
          "Foo 07 14:05:09 2025",
          "yesterday",
          ""}},
        // Lord Howe: summer time moves the clock half an hour, at 02:00 on Oct 5 2025, so that hour is
        // not 3,600 plain seconds.
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
         {"Oct 05 01:15:00 2025", "Oct 05 02:45:00 2025", "Oct 05 02:59:59 2025", "Oct 05 03:10:00 2025",
          "Oct 04 02:45:00 2025"}},
        {"UTC0", {"Jan 01 00:00:00 1970", "Dec 31 23:59:59 9999", "Jun 15 12:00:00 2024"}},
    };
    for (const Case& c : cases) {
        const ZoneForTest zone(c.zone);
        std::vector<model::Item> items;
        for (const std::string& stored : c.stored) {
            model::Item& item = items.emplace_back();
            item.added = stored;
            item.last_try = stored;
        }
        for (const std::size_t column : {app::kAddedColumn, app::kLastTryColumn}) {
            const std::vector<std::string> written = written_column(items, column);
            for (std::size_t i = 0; i < items.size(); ++i)
                EXPECT_EQ(written[i], shown_time(c.stored[i])) << c.zone << " '" << c.stored[i] << "'";
        }
    }
    // A download with no time has an empty cell.
    EXPECT_EQ(written_column({model::Item{}}, app::kAddedColumn), std::vector<std::string>{""});
}

TEST(ColumnCells, FoldersAsTheRowShowsThemWhereManyShareOne) {
    const char* paths[] = {"/home/u/Downloads/a.zip",
                           "/home/u/Downloads/b.zip",
                           "/home/u/Downloads/",
                           "/home/u/Downloads//c.zip",
                           "/home/u/Downloads/sub/d.zip",
                           "/home/u/Downloads/.",
                           "e.zip",
                           "/f.zip",
                           "/",
                           "",
                           "relative/g.zip",
                           "/home/u/Downloads/h.zip"};
    std::vector<model::Item> items;
    for (const char* path : paths) items.emplace_back().dest = path;
    const std::vector<std::string> written = written_column(items, app::kSaveToColumn);
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(written[i], folder_text(items[i].dest)) << paths[i];
    EXPECT_EQ(written[0], "\u2066/home/u/Downloads\u2069");
    EXPECT_EQ(written[4], "\u2066/home/u/Downloads/sub\u2069");
}

TEST(ColumnCells, LeavesTheOtherColumnsToTheRow) {
    ColumnCells cells;
    std::string out;
    model::Item item;
    item.file_name = "a.zip";
    for (const std::size_t column : {app::kFileNameColumn, app::kStatusColumn, app::kRateColumn})
        EXPECT_FALSE(cells.write(out, item, column)) << column;
    EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace kzo::window
