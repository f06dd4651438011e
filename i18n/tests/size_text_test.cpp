/*
 * Checks how byte counts, speeds and plain counts are written. choose_size_unit picks the unit,
 * format_size adds the number and the translated unit text, and size_unit_text fills a given
 * template with a value that is already in its unit. One table of boundaries serves both the unit
 * choice and the English texts, so the two cannot drift apart. English stands apart in format_size
 * and format_count: it is written without grouping or isolates.
 */
#include "i18n/size_text.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "i18n/tests/test_support.hpp"

namespace kzo::i18n {
namespace {

#define LRI "\u2066"
#define PDI "\u2069"

// Units are steps of 1024, not of 1000.
constexpr std::uint64_t kKb = 1024;
constexpr std::uint64_t kMb = kKb * 1024;
constexpr std::uint64_t kGb = kMb * 1024;
constexpr std::uint64_t kTb = kGb * 1024;

TextContext context_for(std::string_view code) {
    return testing::text_context_for(language_table(), code);
}

struct SizeCase {
    std::uint64_t bytes;
    // 0 stands for bytes, 1 for KB, 2 for MB and 3 for GB. The step up depends on the rounded
    // text: 1023.995 MB is 1073736581.12 bytes, so 1073736581 still shows as 1023.99 MB and one
    // byte more becomes 1.00 GB.
    int unit;
    const char* english;
};

// Each unit starts where the unit below would show 1024.00.
const SizeCase kBoundaries[] = {
    {0, 0, "0 Bytes"},          {1, 0, "1 Byte"},
    {2, 0, "2 Bytes"},          {1023, 0, "1023 Bytes"},
    {1024, 1, "1.00 KB"},       {1536, 1, "1.50 KB"},
    {1048570, 1, "1023.99 KB"},  // 1023.994 KB
    {1048571, 2, "1.00 MB"},     // 1023.995 KB would show as 1024.00
    {kMb, 2, "1.00 MB"},        {1073736581, 2, "1023.99 MB"},
    {1073736582, 3, "1.00 GB"}, {kGb, 3, "1.00 GB"},
    {kTb, 3, "1024.00 GB"},  // no unit above GB
    {5 * kTb, 3, "5120.00 GB"},
};

TEST(SizeUnit, StepsUpWhereTheUnitBelowWouldShow1024) {
    for (const SizeCase& c : kBoundaries) {
        EXPECT_EQ(choose_size_unit(static_cast<double>(c.bytes), 2), c.unit) << c.bytes;
    }
    // The largest possible count must stay at GB, the last unit, and not run past it.
    EXPECT_EQ(choose_size_unit(static_cast<double>(std::numeric_limits<std::uint64_t>::max()), 2), 3);
    // With no decimals 1023.5 KB already shows as 1024.
    EXPECT_EQ(choose_size_unit(1023.4 * 1024, 0), 1);
    // The threshold moves with the number of decimals: half of the last shown digit below 1024, so
    // 1023.5 here and 1023.995 with two decimals.
    EXPECT_EQ(choose_size_unit(1023.5 * 1024, 0), 2);
}

// Whole bytes have no decimals and have a singular of their own, while larger units carry two
// decimals even for round values.
TEST(FormatSize, EnglishTextsAtEveryUnitBoundary) {
    TextContext english = context_for("en");
    for (const SizeCase& c : kBoundaries) EXPECT_EQ(format_size(english, c.bytes), c.english) << c.bytes;
}

// Unit text and number format come from different places and can differ in origin: Mexican Spanish
// pairs Spanish texts with a decimal point, and Italian pairs English texts with a decimal comma.
// Byte counts go through the plural forms, as the Russian words for 2 and 5 show. The pseudo
// language has lower-case "bytes" where English sizes have "Bytes".
TEST(FormatSize, OtherLanguagesUseTheirPluralsUnitsAndNumberFormat) {
    struct {
        const char* code;
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {"de", 1, LRI "1" PDI " Byte"},
        {"de", 2, LRI "2" PDI " Bytes"},
        {"de", 1023, LRI "1.023" PDI " Bytes"},  // byte counts are grouped like every count
        {"de", 1536, LRI "1,50" PDI " KB"},
        {"de", 1048571, LRI "1,00" PDI " MB"},
        {"de", 5 * kTb, LRI "5.120,00" PDI " GB"},
        {"fr", 0, LRI "0" PDI " octet"},
        {"fr", 1536, LRI "1,50" PDI " Ko"},
        {"fr", kTb, LRI "1\u202F024,00" PDI " Go"},
        {"ru", 2, LRI "2" PDI " \u0431\u0430\u0439\u0442\u0430"},
        {"ru", 5, LRI "5" PDI " \u0431\u0430\u0439\u0442"},
        {"ru", 1536, LRI "1,50" PDI " \u041A\u0411"},
        {"ja", 1023, LRI "1,023" PDI " \u30D0\u30A4\u30C8"},
        {"es-mx", 1536, LRI "1.50" PDI " KB"},  // Mexican number format, Spanish texts
        // No catalogue: English unit texts in the language's own number format.
        {"it", 1536, LRI "1,50" PDI " KB"},
        {"pseudo", 5, "\u27E6" LRI "5" PDI " bytes\u27E7"},
        {"pseudo", 1536, "\u27E6" LRI "1.50" PDI " KB\u27E7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_size(context_for(c.code), c.bytes), c.text) << c.code << " " << c.bytes;
}

// The value is not scaled; the second number is the count of decimals. Unlike format_size, this
// function groups and isolates in English too.
TEST(SizeUnitText, FillsSpeedTemplatesInTheUnitContext) {
    EXPECT_EQ(size_unit_text(context_for("de"), 12.5, 1, kKbPerSecondTemplate), LRI "12,5" PDI " KB/s");
    EXPECT_EQ(size_unit_text(context_for("zh-hans"), 3.25, 2, kMbPerSecondTemplate),
              LRI "3.25" PDI " MB/\u79D2");
    EXPECT_EQ(size_unit_text(context_for("en"), 1234.5, 1, kKbPerSecondTemplate),
              LRI "1,234.5" PDI " KB/sec");
    // A template without a translation is still filled in, in its original wording.
    EXPECT_EQ(size_unit_text(context_for("de"), 1, 0, "{n} not a unit"), LRI "1" PDI " not a unit");
}

// No isolates surround the number here, because it stands alone and not in a phrase. An empty
// context is treated like English and leaves the digits ungrouped.
TEST(FormatCount, GroupsInEveryLanguageButEnglish) {
    EXPECT_EQ(format_count(context_for("en"), 1234567), "1234567");
    EXPECT_EQ(format_count(context_for("de"), 1234567), "1.234.567");
    EXPECT_EQ(format_count(context_for("hi"), 1234567), "12,34,567");
    EXPECT_EQ(format_count(context_for("ar"), 1234567),
              "\u0661\u066C\u0662\u0663\u0664\u066C\u0665\u0666\u0667");
    EXPECT_EQ(format_count(context_for("en"), 0), "0");
    EXPECT_EQ(format_count(TextContext{}, 1234567), "1234567");
}

// The overloads without a context have to notice each switch at once, so the same values are
// formatted under both languages. Returning to English is also the cleanup for later tests.
TEST(FormatSize, FollowsTheActiveLanguage) {
    set_active_language(*testing::find_code(language_table(), "de"));
    EXPECT_FALSE(is_english());
    EXPECT_EQ(format_size(1536), LRI "1,50" PDI " KB");
    EXPECT_EQ(format_count(1234567), "1.234.567");
    set_active_language(kEnglishIndex);
    EXPECT_TRUE(is_english());
    EXPECT_EQ(format_size(1536), "1.50 KB");
    EXPECT_EQ(format_count(1234567), "1234567");
}

}  // namespace
}  // namespace kzo::i18n
