/*
 * Checks how numbers and percent signs are written for a locale. Most tests turn a locale tag,
 * with optional user separators, into a NumberFormat through format_for, pass it to format_integer
 * or format_fixed and compare the resulting text exactly. The parameterised suites are driven by
 * tables, so a new locale or setting is one more row. percent_affixes is tested directly with a
 * tag and the kind of digits, and once through the fields of a built NumberFormat. The last test
 * swaps the shared formatter that number_formatter returns and must put the old one back, because
 * later tests in the same process would otherwise read German numbers.
 */
#include "i18n/number_format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace kzo::i18n {
namespace {

// An absent separator means "the locale's own". That differs from an empty string, which for
// grouping asks for no grouping at all.
NumberFormat format_for(const char* tag, std::optional<std::string> decimal = std::nullopt,
                        std::optional<std::string> grouping = std::nullopt) {
    return build_number_format(LocaleSettings{tag, std::move(decimal), std::move(grouping)});
}

#define NNBSP "\u202F"
#define NBSP "\u00A0"
// Arabic-Indic digits 1 to 7, the Arabic thousands and decimal separators.
#define AR_1234567 "\u0661\u066C\u0662\u0663\u0664\u066C\u0665\u0666\u0667"
#define AR_DECIMAL "\u066B"

// The integer and the fixed-point number of a row are independent inputs. The Spanish row uses
// this to stand on both sides of a threshold: 1234 stays "1234" while 12345.0 becomes "12.345,00".
struct LocaleCase {
    const char* tag;
    std::uint64_t integer;
    const char* integer_text;
    double value;
    int digits;
    const char* fixed_text;
};

class LocaleNumbers : public ::testing::TestWithParam<LocaleCase> {};

// The tag is streamed into both failure messages because the rows have no names of their own.
TEST_P(LocaleNumbers, AreWrittenAsTheLocaleWritesThem) {
    const LocaleCase& c = GetParam();
    NumberFormat format = format_for(c.tag);
    EXPECT_EQ(format_integer(format, c.integer), c.integer_text) << c.tag;
    EXPECT_EQ(format_fixed(format, c.value, c.digits), c.fixed_text) << c.tag;
}

// Ties go to the even neighbour also with no decimals: 2.5 gives "2" and 3.5 gives "4". The
// largest 64-bit integer must come out digit for digit, which a detour through double would break,
// since a double cannot hold 18446744073709551615. A tag that cannot be parsed still yields a
// grouped number with a decimal point.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleNumbers,
    ::testing::Values(
        LocaleCase{"de", 1234567, "1.234.567", 1234567.5, 1, "1.234.567,5"},
        LocaleCase{"de-AT", 1234567, "1" NBSP "234" NBSP "567", 1234567.5, 1, "1" NBSP "234" NBSP "567,5"},
        LocaleCase{"fr", 1234567, "1" NNBSP "234" NNBSP "567", 1234567.5, 1, "1" NNBSP "234" NNBSP "567,5"},
        LocaleCase{"ar", 1234567, AR_1234567, 1234567.5, 1, AR_1234567 AR_DECIMAL "\u0665"},
        LocaleCase{"ar-EG-u-nu-latn", 1234567, "1,234,567", 1234567.5, 1, "1,234,567.5"},
        // Indian grouping: threes, then twos.
        LocaleCase{"hi", 1234567, "12,34,567", 1234567.5, 1, "12,34,567.5"},
        // Spanish and Polish group only from five digits on.
        LocaleCase{"es", 1234, "1234", 12345.0, 2, "12.345,00"},
        LocaleCase{"pl", 1234, "1234", 12345.25, 2, "12" NBSP "345,25"},
        LocaleCase{"en-US", std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615", -1234.5,
                   2, "-1,234.50"},
        LocaleCase{"und", 0, "0", 2.5, 0, "2"}, LocaleCase{"und", 7, "7", 1.5, 2, "1.50"},
        // The exact binary value is rounded: 2.675 is a little below, 0.125 a true tie (to even).
        LocaleCase{"und", 7, "7", 2.675, 2, "2.67"}, LocaleCase{"und", 7, "7", 0.125, 2, "0.12"},
        LocaleCase{"und", 7, "7", 0.375, 2, "0.38"},
        LocaleCase{"@@ not a tag", 1234567, "1,234,567", 3.5, 0, "4"}));

// Both optionals unset would test the locale alone; the rows here set at least one.
struct SeparatorCase {
    const char* tag;
    std::optional<std::string> decimal;
    std::optional<std::string> grouping;
    const char* text;  // 1234567.5 with one digit
};

class UserSeparators : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(UserSeparators, ReplaceTheLocalesWhereTheyApply) {
    const SeparatorCase& c = GetParam();
    NumberFormat format = format_for(c.tag, c.decimal, c.grouping);
    EXPECT_EQ(format_fixed(format, 1234567.5, 1), c.text) << c.tag;
}

// The trade of places happens when the decimal is the one the user set. German with "." as decimal
// turns 1.234.567,5 into 1,234,567.5. If instead the user sets the grouping to the locale's
// decimal, as in en-US with ".", the decimal stays and grouping is dropped: 1234567.5.
INSTANTIATE_TEST_SUITE_P(
    Settings, UserSeparators,
    ::testing::Values(
        // Only the decimal moved onto the locale's grouping character: the two trade places.
        SeparatorCase{"de", ".", std::nullopt, "1,234,567.5"},
        // Both set to the same character: grouping goes.
        SeparatorCase{"de", ".", ".", "1234567.5"}, SeparatorCase{"de", std::nullopt, "", "1234567,5"},
        SeparatorCase{"de", std::nullopt, "'", "1'234'567,5"}, SeparatorCase{"de", ",", ".", "1.234.567,5"},
        SeparatorCase{"en-US", ",", std::nullopt, "1.234.567,5"},
        SeparatorCase{"en-US", ",", ",", "1234567,5"},
        SeparatorCase{"en-US", ",", NNBSP, "1" NNBSP "234" NNBSP "567,5"},
        SeparatorCase{"en-US", std::nullopt, ".", "1234567.5"},
        // A locale with its own digits keeps its own separators.
        SeparatorCase{"ar", ".", ",", AR_1234567 AR_DECIMAL "\u0665"}));

// An override is recorded only where it changes the output. The German settings repeat what the
// locale already has, so both overrides stay empty. The Arabic ones do differ from the locale's
// separators, but are dropped because its digits are not Latin.
TEST(NumberFormat, RecordsTheLocalesSeparatorsAndOverridesOnlyWhatDiffers) {
    NumberFormat german = format_for("de", ",", ".");
    EXPECT_EQ(german.locale_decimal, ",");
    EXPECT_EQ(german.locale_grouping, ".");
    EXPECT_TRUE(german.latin_digits);
    EXPECT_FALSE(german.decimal_override.has_value());
    EXPECT_FALSE(german.group_override.has_value());

    NumberFormat arabic = format_for("ar", ".", ",");
    EXPECT_FALSE(arabic.latin_digits);
    EXPECT_FALSE(arabic.decimal_override.has_value());
    EXPECT_FALSE(arabic.group_override.has_value());
}

// The requested two decimals have no effect on these values, and Arabic gets the same symbols
// although its digits differ.
TEST(NumberFormat, WritesInfinitiesAndNanTheSameInEveryLocale) {
    for (const char* tag : {"de", "ar", "und"}) {
        NumberFormat format = format_for(tag);
        EXPECT_EQ(format_fixed(format, std::numeric_limits<double>::infinity(), 2), "\u221E");
        EXPECT_EQ(format_fixed(format, -std::numeric_limits<double>::infinity(), 2), "-\u221E");
        EXPECT_EQ(format_fixed(format, std::nan(""), 2), "NaN");
    }
}

TEST(NumberFormat, WithoutDataWritesPlainAsciiNumbers) {
    NumberFormat plain;  // what a locale without decimal data gets
    EXPECT_EQ(format_integer(plain, 1234567), "1234567");
    // Grouping disappears here, but the sign and the requested decimals do not: -1234.5 with two
    // digits keeps its trailing zero.
    EXPECT_EQ(format_fixed(plain, -1234.5, 2), "-1234.50");
}

struct PercentCase {
    const char* tag;
    // Selects which digits the number is written with. The same tag can have different affixes for
    // each kind: "ar" has direction marks around the sign with Latin digits and a bare "%"
    // otherwise.
    bool latin;
    const char* prefix;
    const char* suffix;
};

// The longest form of the tag with a row wins, so es-MX gets "%" although its parent es has a
// no-break space before it. A tag without a row is cut from the end: de-AT becomes de. Case does
// not matter, as EN-se shows, and a tag with no row at any length gets a plain "%" suffix.
TEST(PercentAffixes, ComeFromTheTagOrItsShorterForms) {
    const PercentCase cases[] = {
        {"de-AT", true, "", NBSP "%"},  // after one cut
        {"es-MX", true, "", "%"},
        {"es", true, "", NBSP "%"},
        {"xx", true, "", "%"},
        {"en-US", true, "", "%"},
        {"EN-se", true, "", NBSP "%"},
        {"ar", true, "", "\u200E%\u200E"},
        {"ar-EG", false, "", "\u066A\u061C"},
        {"ar", false, "", "%"},  // no row for Arabic-Indic digits: only its regions have one
        {"ar-EG-u-nu-latn", true, "", "\u200E%\u200E"},
        {"ar-SA", true, "", "\u066A"},
        {"dz", false, "", NBSP "%"},
        {"ckb", false, "", NBSP "\u066A"},
        {"tr", true, "%", ""},
        {"eu", true, "%" NBSP, ""},
        {"oc", true, "", NNBSP "%"},
    };
    for (const PercentCase& c : cases) {
        PercentAffixes affixes = percent_affixes(c.tag, c.latin);
        EXPECT_EQ(affixes.prefix, c.prefix) << c.tag;
        EXPECT_EQ(affixes.suffix, c.suffix) << c.tag;
    }
    // The builder has to store the same affixes that the direct lookup gives, here those found
    // under de.
    NumberFormat austrian = format_for("de-AT");
    EXPECT_EQ(austrian.percent_prefix, "");
    EXPECT_EQ(austrian.percent_suffix, NBSP "%");
}

// Every row of the percent table: the locale names of a row, whether they write Latin digits, and the
// affixes they get. A name the table gives with the other digits only (plain "ar" with its own digits, "eu"
// with Arabic ones) falls back to "%" after it.
TEST(PercentAffixes, EveryRowOfTheTableAndNoOther) {
    const struct {
        // Names are separated by exactly one space, also across the joined literals. A second
        // space would produce an empty tag, which would be looked up and counted.
        const char* names;
        bool latin;
        const char* prefix;
        const char* suffix;
    } rows[] = {
        {"bas be br bua ca ce cs cv da de dsb dua dz en-AT en-DE en-DK en-FI en-NO en-SE es fi fo fr gl gsw "
         "hr "
         "hsb ht kl ksh lb lt mk nb nds nn no qu rn ro ru se sk sl smn sv tk tt zgh",
         true, "", NBSP "%"},
        {"de-CH de-LI es-419 es-AR es-BO es-BR es-BZ es-CL es-CO es-CR es-CU es-DO es-EC es-GT es-HN es-MX "
         "es-NI es-PA es-PE es-PR es-PY es-SV es-US es-UY es-VE fr-CH ku-Arab",
         true, "", "%"},
        {"oc", true, "", NNBSP "%"},
        {"ar", true, "", "\u200E%\u200E"},
        {"ar-SA ar-SO bgn", true, "", "\u066A"},
        {"dz", false, "", NBSP "%"},
        {"ar-BH ar-DJ ar-EG ar-ER ar-IL ar-IQ ar-JO ar-KM ar-KW ar-LB ar-MR ar-OM ar-PS ar-QA ar-SA ar-SD "
         "ar-SO ar-SS ar-SY ar-TD ar-YE sd sdh",
         false, "", "\u066A\u061C"},
        {"az-Arab bgn fa ks lrc mzn pa-Arab ps uz-Arab", false, "", "\u066A"},
        {"ckb", false, "", NBSP "\u066A"},
        {"blo eu", true, "%" NBSP, ""},
        {"ku tr", true, "%", ""},
        {"ar eu tr oc xx", false, "", "%"},
        {"xx en en-US fa ckb", true, "", "%"},
    };
    // Counts the names walked, so that one lost while editing the rows fails the test. A name
    // listed for both kinds of digits, such as dz, counts twice.
    std::size_t named = 0;
    for (const auto& row : rows) {
        std::string_view names = row.names;
        for (std::size_t at = 0; at < names.size();) {
            // After the last name find returns npos, and min turns that into the length of the
            // list. For "oc" the end is 2, the next start is 3, and the loop stops.
            std::size_t end = std::min(names.find(' ', at), names.size());
            const std::string tag(names.substr(at, end - at));
            at = end + 1;
            ++named;
            const PercentAffixes affixes = percent_affixes(tag, row.latin);
            EXPECT_EQ(affixes.prefix, row.prefix) << tag << (row.latin ? " Latin" : " other digits");
            EXPECT_EQ(affixes.suffix, row.suffix) << tag << (row.latin ? " Latin" : " other digits");
        }
    }
    // The ten are the names of the last two rows, five in each. A row added to the lists above has
    // to be added to 119 as well.
    EXPECT_EQ(named, 119u + 10u) << "the table's 119 rows and the ten names without one";
}

// Holding the old pointer keeps the old format alive across the replacement, so it can be
// reinstalled afterwards.
TEST(NumberFormatter, IsReplacedWhileHoldersKeepTheirs) {
    std::shared_ptr<const NumberFormat> before = number_formatter();
    ASSERT_NE(before, nullptr);
    replace_number_format(std::make_shared<const NumberFormat>(format_for("de")));
    EXPECT_EQ(format_integer(*number_formatter(), 1234567), "1.234.567");
    replace_number_format(before);
    // Compares shared_ptr values, so the very same object has to be back, not just a format with
    // equal contents.
    EXPECT_EQ(number_formatter(), before);
}

}  // namespace
}  // namespace kzo::i18n
