/*
 * Checks the choice of a plural category for a count. plural_rules_for_code finds the rules of a
 * language code, plural_category applies them to a number, and plural_form_list and
 * plural_form_count tell which forms a language needs. The parser behind such rules is tested with
 * a made-up description that uses its syntax widely, and with malformed ones. An absent set of
 * rules is a normal value here: it counts as one form and gives Other.
 */
#include "i18n/plural_rules.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kzo::i18n {
namespace {

using C = PluralCategory;

struct CategoryCase {
    const char* code;
    std::uint64_t n;
    PluralCategory expected;
};

class PluralCategoryOf : public ::testing::TestWithParam<CategoryCase> {};

// The assertion stops the test before the optional is dereferenced, so an uncovered code fails
// with its name instead of reading an empty optional.
TEST_P(PluralCategoryOf, FollowsTheLanguagesRules) {
    const CategoryCase& c = GetParam();
    auto rules = plural_rules_for_code(c.code);
    ASSERT_TRUE(rules.has_value()) << c.code;
    EXPECT_EQ(plural_category(*rules, c.n), c.expected) << c.code << " " << c.n;
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();  // ends in ...615

// The Polish and Russian rows sit where the last digit and the last two digits disagree: 22 is
// Few, but 12 and 112 are Many. The two languages part at 21, which is One in Russian and Many in
// Polish. Arabic goes by the last two digits for Few, so 103 counts like 3, yet Two belongs to 2
// alone and 102 is Other.
INSTANTIATE_TEST_SUITE_P(
    DistinctRules, PluralCategoryOf,
    ::testing::Values(
        CategoryCase{"en", 1, C::One}, CategoryCase{"en", 0, C::Other}, CategoryCase{"en", 2, C::Other},
        CategoryCase{"en", 1000, C::Other}, CategoryCase{"en", kMax, C::Other},
        // French: 0 and 1 are singular; round millions take "many".
        CategoryCase{"fr", 0, C::One}, CategoryCase{"fr", 1, C::One}, CategoryCase{"fr", 2, C::Other},
        CategoryCase{"fr", 1000, C::Other}, CategoryCase{"fr", 1000000, C::Many},
        CategoryCase{"fr", 1000001, C::Other}, CategoryCase{"pl", 1, C::One}, CategoryCase{"pl", 2, C::Few},
        CategoryCase{"pl", 4, C::Few}, CategoryCase{"pl", 22, C::Few}, CategoryCase{"pl", 24, C::Few},
        CategoryCase{"pl", 0, C::Many}, CategoryCase{"pl", 5, C::Many}, CategoryCase{"pl", 12, C::Many},
        CategoryCase{"pl", 21, C::Many}, CategoryCase{"pl", 25, C::Many}, CategoryCase{"pl", 112, C::Many},
        CategoryCase{"pl", 1002, C::Few}, CategoryCase{"ru", 1, C::One}, CategoryCase{"ru", 21, C::One},
        CategoryCase{"ru", 11, C::Many}, CategoryCase{"ru", 2, C::Few}, CategoryCase{"ru", 12, C::Many},
        CategoryCase{"ru", 5, C::Many}, CategoryCase{"ru", 111, C::Many}, CategoryCase{"ru", kMax, C::Many},
        CategoryCase{"ar", 0, C::Zero}, CategoryCase{"ar", 1, C::One}, CategoryCase{"ar", 2, C::Two},
        CategoryCase{"ar", 3, C::Few}, CategoryCase{"ar", 10, C::Few}, CategoryCase{"ar", 103, C::Few},
        CategoryCase{"ar", 11, C::Many}, CategoryCase{"ar", 99, C::Many}, CategoryCase{"ar", 100, C::Other},
        CategoryCase{"ar", 102, C::Other}, CategoryCase{"ja", 0, C::Other}, CategoryCase{"ja", 1, C::Other},
        CategoryCase{"ja", 2, C::Other},
        // Brazilian Portuguese counts 0 as singular, European Portuguese does not.
        CategoryCase{"pt-br", 0, C::One}, CategoryCase{"pt-br", 1, C::One}, CategoryCase{"pt", 0, C::Other},
        CategoryCase{"pt", 1, C::One}, CategoryCase{"pt-pt", 0, C::Other},
        // Regional and script codes take the rules of their language.
        CategoryCase{"fr-ca", 0, C::One}, CategoryCase{"sr-latn", 21, C::One},
        CategoryCase{"zh-hans", 1, C::Other}));

TEST(PluralFormList, HoldsTheCategoriesOfZeroToAThousandInCodeOrder) {
    // Dereferences without a check, so it may be called only with codes that have rules.
    auto forms = [](const char* code) { return plural_form_list(*plural_rules_for_code(code)); };
    EXPECT_EQ(forms("en"), (std::vector{C::One, C::Other}));
    EXPECT_EQ(forms("fr"), (std::vector{C::One, C::Other}));  // "many" only from a million on
    EXPECT_EQ(forms("pl"), (std::vector{C::One, C::Few, C::Many}));
    EXPECT_EQ(forms("ru"), (std::vector{C::One, C::Few, C::Many}));
    EXPECT_EQ(forms("ar"), (std::vector{C::Zero, C::One, C::Two, C::Few, C::Many, C::Other}));
    EXPECT_EQ(forms("ja"), (std::vector{C::Other}));
    // Takes the optional itself, unlike plural_form_list, and so can also answer for a language
    // without rules.
    EXPECT_EQ(plural_form_count(plural_rules_for_code("ar")), 6u);
    EXPECT_EQ(plural_form_count(plural_rules_for_code("ja")), 1u);
}

// The first four codes are well formed but have no rules; the others break the form of a code.
// "de-" is refused although "de" alone is covered, so a trailing hyphen is not trimmed.
TEST(PluralRulesForCode, AreMissingForUncoveredLanguagesAndMalformedCodes) {
    for (const char* code : {"mi", "quz", "tt", "xx", "x", "not a code", "de-", "12", "toolonglanguage"}) {
        EXPECT_FALSE(plural_rules_for_code(code).has_value()) << code;
    }
    // Without rules there is a single form, and 1 is not treated as singular.
    EXPECT_EQ(plural_form_count(std::nullopt), 1u);
    EXPECT_EQ(plural_category(std::optional<PluralRules>{}, 1), C::Other);
    // Further subtags after a known language do no harm: the code falls back to the rules of "ca".
    EXPECT_TRUE(plural_rules_for_code("ca-es-valencia").has_value());
}

TEST(ParsePluralRules, ReadsTheRuleSyntax) {
    // Samples after "@" are not part of a condition, so "3~5" there must not disturb the parse.
    // The description mixes both spellings of a comparison, "=" and "is", with lists, ranges, a
    // remainder and the joining words "and" and "or".
    auto rules = parse_plural_rules(
        "one: n = 1,3..5 @integer 1, 3~5; few: n % 10 = 2 and n != 12; "
        "many: n within 100..200 or i is 1000; other: @integer 6");
    ASSERT_TRUE(rules.has_value());
    struct {
        std::uint64_t n;
        // The count 102 meets two conditions, its last digit being 2 and its value lying within
        // 100..200, and Few wins over Many. 12 also ends in 2 but is excluded by name and is too
        // small for Many, which leaves Other.
        PluralCategory category;
    } cases[] = {{1, C::One},    {4, C::One},     {2, C::Few},   {12, C::Other}, {22, C::Few},
                 {150, C::Many}, {1000, C::Many}, {6, C::Other}, {102, C::Few}};
    for (auto [n, category] : cases) EXPECT_EQ(plural_category(*rules, n), category) << n;
    // The condition is kept as text, without its category name, the separator and the blanks
    // around it. The list is indexed by the numeric value of the category.
    EXPECT_EQ(rules->texts[static_cast<std::size_t>(C::Few)], "n % 10 = 2 and n != 12");
}

// One error per text: no value after the operator, an unknown category, an unknown operand, an
// empty condition, no colon, a descending range, a zero divisor and a dangling "and". The zero
// divisor has to be caught while parsing, because a remainder by zero is undefined in C++.
TEST(ParsePluralRules, RefusesMalformedDescriptions) {
    for (const char* bad : {"one: n ==", "bogus: n = 1", "one: q = 1", "one:", "one n = 1", "one: n = 5..2",
                            "one: n mod 0 = 1", "one: n = 1 and"}) {
        EXPECT_FALSE(parse_plural_rules(bad).has_value()) << bad;
    }
    // Other is what remains when nothing else matches, so it may stand without a condition, while
    // an empty "one:" is refused above.
    auto none = parse_plural_rules("other: ");
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(plural_category(*none, 1), C::Other);
}

}  // namespace
}  // namespace kzo::i18n
