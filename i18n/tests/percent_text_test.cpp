/*
 * Checks format_percent, which takes a fraction and a number of decimals and writes the percentage
 * in the active language. Because the language is process-wide state and not an argument,
 * percents_in activates it, formats the whole table and then sets English again. expect_percents
 * compares the collected texts afterwards, so a mismatch cannot leave a foreign language active
 * for the next test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "i18n/active_language.hpp"
#include "i18n/number_format.hpp"

namespace kzo::i18n {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The unnamed namespace keeps this type apart from the PercentCase in number_format_test.cpp,
// which has other fields under the same name.
struct PercentCase {
    // A fraction, not a percentage: 0.5 is written as 50%.
    double fraction;
    unsigned decimals;
    std::string text;
};

// The percentages of a language, each case formatted with it active; English afterwards.
std::vector<std::string> percents_in(std::string_view code, const std::vector<PercentCase>& cases) {
    // Has to come before the formatting loop, since format_percent gets no language of its own.
    apply_language_choice(code);
    std::vector<std::string> out;
    for (const PercentCase& c : cases) out.push_back(format_percent(c.fraction, c.decimals));
    set_active_language(kEnglishIndex);
    return out;
}

void expect_percents(std::string_view code, const std::vector<PercentCase>& cases) {
    const std::vector<std::string> got = percents_in(code, cases);
    // The texts come back in the order of the cases, one for each, so one index serves both.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], cases[i].text) << code << " " << cases[i].fraction << " with " << cases[i].decimals;
}

// The fraction is scaled before it is rounded: 0.123456 becomes 12.3456 and, with two decimals,
// 12.35. A request for 25 decimals is cut to 20 rather than refused. Infinity and NaN keep the
// percent sign.
TEST(FormatPercent, EnglishIsPlainAsciiWithExactlyTheDecimalsAsked) {
    expect_percents("en", {
                              {0.5, 0, "50%"},
                              {1.0, 0, "100%"},
                              {0.1234, 1, "12.3%"},
                              {0.123456, 2, "12.35%"},
                              {0, 2, "0.00%"},
                              {12.5, 0, "1250%"},  // no grouping
                              {0.999, 2, "99.90%"},
                              {0.5, 25, "50.00000000000000000000%"},  // at most 20 digits
                              {kNaN, 2, "NaN%"},
                              {kInf, 0, "\u221E%"},
                              {-kInf, 0, "-\u221E%"},
                          });
}

// Unlike English, German groups the percentage, so 12.5 with two decimals is 1.250,00. The
// no-break space before the sign stays even after NaN and infinity.
TEST(FormatPercent, GermanUsesItsCommaGroupingAndSpacedSign) {
    expect_percents("de", {
                              {0.5, 0, "50\u00A0%"},
                              {0.1234, 1, "12,3\u00A0%"},
                              {12.5, 2, "1.250,00\u00A0%"},
                              {kNaN, 0, "NaN\u00A0%"},
                              {kInf, 0, "\u221E\u00A0%"},
                              {-kInf, 1, "-\u221E\u00A0%"},
                          });
}

// NaN stays in Latin letters; only real numbers get the language's digits.
TEST(FormatPercent, ArabicUsesArabicIndicDigitsAndThePlainSign) {
    // ٥٠ and ١٢٫٣: plain Arabic has no percent pattern of its own for its own digits.
    expect_percents("ar", {
                              {0.5, 0, "\u0665\u0660%"},
                              {0.1234, 1, "\u0661\u0662\u066B\u0663%"},
                              {kNaN, 0, "NaN%"},
                          });
}

}  // namespace
}  // namespace kzo::i18n
