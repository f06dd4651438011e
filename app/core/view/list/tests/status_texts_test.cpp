/*
 * Checks the texts made from speeds, sizes, decimals and limits, and the conversion between a list
 * view and its saved layout. The number tables pin down rounding at the step from one unit to the
 * next. Other tests switch the active language to check separators, units and plural forms. That
 * language is global state, so the fixture sets it back to English around each test.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/core/view/list/list_view.hpp"
#include "app/core/view/list/speed_text.hpp"
#include "app/core/view/list/status_texts.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"

namespace kzo::app {
namespace {

// TearDown resets the language too, so tests that do not use this fixture also find English after
// it.
class StatusTexts : public ::testing::Test {
  protected:
    void SetUp() override { i18n::set_active_language(i18n::kEnglishIndex); }
    void TearDown() override { i18n::set_active_language(i18n::kEnglishIndex); }
    // A failed ASSERT leaves only this helper, not the calling test, which would then go on in the
    // wrong language.
    static void use(std::string_view code) {
        i18n::apply_language_choice(code);
        ASSERT_EQ(i18n::active_language_code(), code);
    }
};

TEST_F(StatusTexts, SpeedsInKilobytesAndMegabytes) {
    struct Row {
        double rate;
        const char* text;
    };
    // The unit is chosen by the rounded figure: 1048575.6 / 1024 is 1023.9996, which would print
    // as 1024.000, so the text moves on to 1.000 MB.
    const Row rows[] = {
        {0, "0.000 KB/sec"},          {512, "0.500 KB/sec"},           {12800, "12.500 KB/sec"},
        {1048575, "1023.999 KB/sec"}, {1048575.6, "1.000 MB/sec"},  // the KB figure would round to 1024.000
        {1048576, "1.000 MB/sec"},    {5.5 * 1048576, "5.500 MB/sec"},
    };
    for (const Row& row : rows) EXPECT_EQ(format_speed(row.rate), row.text) << row.rate;
}

TEST_F(StatusTexts, WholeKilobyteRatesAreAtLeastOne) {
    struct Row {
        std::uint64_t rate;
        const char* text;
    };
    // The rate is cut to whole kilobytes and then raised to at least 1: 2047 / 1024 gives 1, and
    // so do 500 and 0.
    const Row rows[] = {{0, "1 KB/sec"},
                        {500, "1 KB/sec"},
                        {2047, "1 KB/sec"},
                        {2048, "2 KB/sec"},
                        {10485760, "10240 KB/sec"}};
    for (const Row& row : rows) EXPECT_EQ(format_speed_kb(row.rate), row.text) << row.rate;
}

TEST_F(StatusTexts, SpeedsUseTheLanguagesNumberFormatAndUnits) {
    use("de");
    // Translated texts can hold invisible direction isolates around their values. They are
    // stripped so that the visible text can be compared.
    EXPECT_EQ(i18n::strip_isolates(format_speed(12800)), "12,500 KB/s");
    EXPECT_EQ(i18n::strip_isolates(format_speed_kb(10485760)), "10.240 KB/s");
}

TEST_F(StatusTexts, SizesInKilobytesMegabytesAndGigabytesWithThreeDecimals) {
    struct Row {
        std::uint64_t bytes;
        const char* text;
    };
    // 2^30 - 525 bytes is 1023.999499 MB and rounds down to 1023.999, while one byte more is
    // 1023.9995003 and would round up to 1024.000. The largest value is 2^64 / 2^30, or 2^34 GB
    // after rounding.
    const Row rows[] = {
        {0, "0.000 KB"},
        {500, "0.488 KB"},
        {1023, "0.999 KB"},
        {1536, "1.500 KB"},
        {1048575, "1023.999 KB"},
        {1048576, "1.000 MB"},
        {(1ULL << 30) - 525, "1023.999 MB"},
        {(1ULL << 30) - 524, "1.000 GB"},  // the MB figure would round to 1024.000
        {~0ULL, "17179869184.000 GB"},
    };
    for (const Row& row : rows) EXPECT_EQ(size_text(row.bytes), row.text) << row.bytes;
}

TEST_F(StatusTexts, DecimalsAreFixedAndRoundTheStoredValue) {
    struct Row {
        double value;
        unsigned decimals;
        const char* text;
    };
    // The nearest double to 1.005 lies just below it, so it gives 1.00. 1234567.25 is stored
    // exactly, and the tie goes to the even digit 2.
    const Row rows[] = {
        {0.5, 2, "0.50"}, {2, 0, "2"}, {1.005, 2, "1.00"}, {1234567.25, 1, "1234567.2"}, {0, 2, "0.00"}};
    for (const Row& row : rows) EXPECT_EQ(format_decimal(row.value, row.decimals), row.text) << row.value;
}

TEST_F(StatusTexts, SizesAndDecimalsUseTheLanguagesFormat) {
    use("de");
    EXPECT_EQ(i18n::strip_isolates(size_text(1536)), "1,500 KB");
    EXPECT_EQ(format_decimal(0.5, 2), "0,50");
}

LiveRow at_speed(double speed) {
    LiveRow row;
    row.speed = speed;
    return row;
}

struct Running {
    std::vector<model::Item> items;
    std::map<std::uint64_t, LiveRow> live;
    // The lookup captures this and returns pointers into live, so it must not outlive the object.
    // A null pointer means that the download is not running.
    LiveLookup lookup() const {
        return [this](const model::Item& i) -> const LiveRow* {
            auto at = live.find(i.id);
            return at == live.end() ? nullptr : &at->second;
        };
    }
};

TEST_F(StatusTexts, DownloadingSummaryCountsRunningTransfersAndAddsTheirSpeeds) {
    Running r;
    r.items.resize(3);
    for (std::uint64_t i = 0; i < 3; ++i) r.items[i].id = i + 1;
    // Without a running download there is no summary at all, rather than one with a zero. An empty
    // lookup is accepted and gives the same.
    EXPECT_EQ(downloading_summary(r.items, r.lookup()), std::nullopt);
    EXPECT_EQ(downloading_summary(r.items, {}), std::nullopt);

    // Two times 512 KB adds up to exactly 1 MB, so the sum also moves to the next unit.
    r.live[1] = at_speed(512 * 1024);
    r.live[3] = at_speed(512 * 1024);
    auto two = downloading_summary(r.items, r.lookup());
    ASSERT_TRUE(two);
    EXPECT_EQ(i18n::strip_isolates(*two), "2 downloading, 1.000 MB/sec");

    r.live.erase(3);
    r.live[1].speed = 0;  // a stalled transfer still counts
    auto one = downloading_summary(r.items, r.lookup());
    ASSERT_TRUE(one);
    EXPECT_EQ(i18n::strip_isolates(*one), "1 downloading, 0.000 KB/sec");

    use("de");
    r.live[3] = at_speed(512 * 1024);
    r.live[1].speed = 512 * 1024;
    EXPECT_EQ(i18n::strip_isolates(*downloading_summary(r.items, r.lookup())),
              "2 werden heruntergeladen, 1,000 MB/s");
    r.live.erase(3);
    EXPECT_EQ(i18n::strip_isolates(*downloading_summary(r.items, r.lookup())),
              "1 wird heruntergeladen, 512,000 KB/s");
    use("ru");
    // These two rows add to the count but not to the speed, so three are running at the 512 KB of
    // the first.
    r.live[2] = LiveRow{};
    r.live[3] = LiveRow{};
    EXPECT_EQ(i18n::strip_isolates(*downloading_summary(r.items, r.lookup())), "загружаются 3, 512,000 КБ/с");
}

TEST_F(StatusTexts, CountTakesTheLanguagesPluralForm) {
    Running r;
    r.items.resize(5);
    for (std::uint64_t i = 0; i < 5; ++i) {
        r.items[i].id = i + 1;
        r.live[i + 1] = LiveRow{};
    }
    // Polish has one form for 5 and another for 4, so erasing a single row must change the word.
    use("pl");
    EXPECT_TRUE(
        i18n::strip_isolates(*downloading_summary(r.items, r.lookup())).starts_with("5 pobieranych, "));
    r.live.erase(5);
    EXPECT_TRUE(i18n::strip_isolates(*downloading_summary(r.items, r.lookup())).starts_with("4 pobierane, "));
    use("ar");
    // Two rows are left, and Arabic has a dual form that holds the number in the word itself.
    r.live.erase(4);
    r.live.erase(3);
    EXPECT_NE(downloading_summary(r.items, r.lookup())->find("تنزيلان جاريان"), std::string::npos);
    use("ja");
    EXPECT_TRUE(
        i18n::strip_isolates(*downloading_summary(r.items, r.lookup())).starts_with("2 件ダウンロード中、"));
}

TEST_F(StatusTexts, SpeedLimiterNamesTheLimitsInForce) {
    model::Settings settings;
    settings.speed_limit_on = false;
    EXPECT_EQ(speed_limiter_summary(settings, std::nullopt), std::nullopt);
    // A limit under one kilobyte, such as 500 bytes, still shows as 1 KB.
    EXPECT_EQ(speed_limiter_summary(settings, 500), "Speed Limiter: 1 KB/sec for all downloads");
    EXPECT_EQ(speed_limiter_summary(settings, 3 * 1024 * 1024),
              "Speed Limiter: 3072 KB/sec for all downloads");

    settings.speed_limit_on = true;
    // A per-download limit that is switched on with 0 kilobytes is shown as 1 KB, not as no limit.
    settings.speed_limit_kb = 0;
    EXPECT_EQ(speed_limiter_summary(settings, std::nullopt), "Speed Limiter: 1 KB/sec per download");
    settings.speed_limit_kb = 250;
    EXPECT_EQ(speed_limiter_summary(settings, 2048),
              "Speed Limiter: 250 KB/sec per download, 2 KB/sec for all");
    // Turned into bytes, this many kilobytes would not fit in 64 bits. The test asks just that a
    // summary still comes back.
    settings.speed_limit_kb = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE(speed_limiter_summary(settings, std::nullopt));

    use("de");
    settings.speed_limit_kb = 250;
    EXPECT_EQ(i18n::strip_isolates(*speed_limiter_summary(settings, std::nullopt)),
              "Geschwindigkeitsbegrenzung: 250 KB/s pro Download");
    settings.speed_limit_on = false;
    EXPECT_EQ(i18n::strip_isolates(*speed_limiter_summary(settings, 4096)),
              "Geschwindigkeitsbegrenzung: 4 KB/s für alle Downloads");
}

TEST(ColumnLayout, ViewAndLayoutCarryTheSameFiveMembers) {
    ListView view = default_list_view();
    EXPECT_EQ(layout_from_view(view), model::default_layout());

    // A permutation of the column indices 0 to 13, so each column still appears exactly once.
    view.order = {0, 9, 1, 2, 3, 4, 5, 12, 10, 11, 6, 8, 7, 13};
    view.widths[kSaveToColumn] = 321.5f;
    view.visible[kPeersColumn] = false;
    view.sort = SortSpec{kSizeColumn, false};
    view.status_fits = false;
    view.filters[kFileNameColumn] = ColumnFilter::contains("not saved");
    model::Layout layout = layout_from_view(view);
    EXPECT_EQ(layout.order, view.order);
    EXPECT_EQ(layout.widths[kSaveToColumn], 321.5f);
    EXPECT_FALSE(layout.visible[kPeersColumn]);
    // The layout stores the sort as a plain pair of column index and direction; the size column is
    // index 2.
    EXPECT_EQ(layout.sort, (std::pair<std::uint32_t, bool>{2, false}));
    EXPECT_EQ(layout.status_fits, false);

    ListView back = list_view_from_layout(layout);
    view.filters = {};  // filters are not part of the layout
    EXPECT_EQ(back, view);
}

}  // namespace
}  // namespace kzo::app
