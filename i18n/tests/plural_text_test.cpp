/*
 * Checks how plural_text turns a count and two English templates into a finished phrase. The
 * templates are also the key of the translation: a language's row is found by them, its plural
 * rules pick the form, and the count replaces {n} in the language's number format, wrapped in
 * direction isolates. Where a language has no usable row the lookup moves to its parent and
 * finally to the English pair. Most tests pass a TextContext; the last uses the overload that
 * reads the active language and sets English again at the end.
 */
#include "i18n/plural_text.hpp"

#include <gtest/gtest.h>

#include "i18n/tests/test_support.hpp"

namespace kzo::i18n {
namespace {

// Unicode's left-to-right isolate and the mark that closes it. They keep the count in one piece
// inside right-to-left text, and they are part of the expected strings although they are invisible
// when printed.
#define LRI "\u2066"
#define PDI "\u2069"

using testing::text_context_for;

struct CountCase {
    std::uint64_t n;
    const char* text;
};

// The English pair stays fixed for a whole table, so the rows differ only in the count and the
// form it selects.
void expect_counts(const TextContext& context, std::string_view one, std::string_view other,
                   std::initializer_list<CountCase> cases) {
    for (const CountCase& c : cases) EXPECT_EQ(plural_text(context, c.n, one, other), c.text) << c.n;
}

TEST(PluralText, EnglishUsesOneForOneAndGroupsTheIsolatedCount) {
    TextContext english = text_context_for(language_table(), "en");
    expect_counts(english, "{n} file", "{n} files",
                  {{0, LRI "0" PDI " files"},
                   {1, LRI "1" PDI " file"},
                   {2, LRI "2" PDI " files"},
                   {1234, LRI "1,234" PDI " files"}});
}

// Covers the three forms with the counts that are easy to get wrong: 21 takes the form of 5 and
// not of 1, and 12 does not follow 2, while 22 does.
TEST(PluralText, PolishPicksOneFewOrMany) {
    TextContext polish = text_context_for(language_table(), "pl");
    expect_counts(polish, "{n} byte", "{n} bytes",
                  {{1, LRI "1" PDI " bajt"},
                   {2, LRI "2" PDI " bajty"},
                   {4, LRI "4" PDI " bajty"},
                   {22, LRI "22" PDI " bajty"},
                   {24, LRI "24" PDI " bajty"},
                   {0, LRI "0" PDI " bajt\u00F3w"},
                   {5, LRI "5" PDI " bajt\u00F3w"},
                   {12, LRI "12" PDI " bajt\u00F3w"},
                   {21, LRI "21" PDI " bajt\u00F3w"},
                   {25, LRI "25" PDI " bajt\u00F3w"}});
}

// The rules and the row can disagree: a million falls under Many, for which the French row has no
// text. The result must still be a French phrase and not the English one.
TEST(PluralText, FrenchTakesTheLastFormForACategoryItsRowLacks) {
    TextContext french = text_context_for(language_table(), "fr");
    expect_counts(french, "{n} byte", "{n} bytes",
                  {{0, LRI "0" PDI " octet"},  // singular in French
                   {1, LRI "1" PDI " octet"},
                   {2, LRI "2" PDI " octets"},
                   // "many" is not among French's forms (one, other) and there is no "few": the last form
                   {1000000, LRI "1\u202F000\u202F000" PDI " octets"}});
}

// The digits inside the isolates change with the language too. Zero and Other have the same word
// here, so 0 and 100 differ only in their digits, whereas 3 and 11 show separate forms.
TEST(PluralText, ArabicHasSixFormsAndItsOwnDigits) {
    TextContext arabic = text_context_for(language_table(), "ar");
    expect_counts(arabic, "{n} byte", "{n} bytes",
                  {{0, LRI "\u0660" PDI " \u0628\u0627\u064A\u062A"},
                   {3, LRI "\u0663" PDI " \u0628\u0627\u064A\u062A\u0627\u062A"},
                   {11, LRI "\u0661\u0661" PDI " \u0628\u0627\u064A\u062A\u064B\u0627"},
                   {100, LRI "\u0661\u0660\u0660" PDI " \u0628\u0627\u064A\u062A"}});
}

TEST(PluralText, WalksTheChainAndEndsWithTheEnglishRule) {
    // A row consists of a context, the English key and the translation, divided by tabs; the forms
    // within the last two are divided by "|". The pt-br entry has an ordinary text but no plural
    // row, and de is empty.
    testing::FixtureTable fixture({
        {"pt", "@plural\t{n} file|{n} files\t{n} ficheiro|{n} ficheiros\n"},
        {"pt-br", "\tOther\tOutro\n"},
        // No plural rules for Maori: its row is never used.
        {"mi", "@plural\t{n} file|{n} files\t{n} k\u014Dnae\n"},
        {"de", ""},
    });
    const LanguageTable& table = fixture.table();
    // The context points into the fixture's table, so the fixture has to outlive the calls. The
    // null last member leaves out a number format, and the counts below come out as plain digits.
    auto context = [&](const char* code) { return TextContext{&table, fixture.index(code), nullptr}; };
    // pt-br has no row: its parent pt answers, with pt's rules (0 is plural in Portugal).
    EXPECT_EQ(plural_text(context("pt-br"), 0, "{n} file", "{n} files"), LRI "0" PDI " ficheiros");
    // The count 1 shows that the parent's singular is reachable as well, so the plural for 0 is a
    // choice and not a fixed fallback.
    EXPECT_EQ(plural_text(context("pt-br"), 1, "{n} file", "{n} files"), LRI "1" PDI " ficheiro");
    // The Maori word must not appear: without rules nobody can say which form a count needs, so
    // the English pair and the English rule take over.
    EXPECT_EQ(plural_text(context("mi"), 0, "{n} file", "{n} files"), LRI "0" PDI " files");
    EXPECT_EQ(plural_text(context("de"), 1, "{n} file", "{n} files"), LRI "1" PDI " file");
    // An index far outside the table counts as a language without texts and gives the English
    // phrase. An empty context, which has no table at all, behaves the same way.
    EXPECT_EQ(plural_text(TextContext{&table, 999, nullptr}, 1, "{n} file", "{n} files"),
              LRI "1" PDI " file");
    EXPECT_EQ(plural_text(TextContext{}, 3, "{n} file", "{n} files"), LRI "3" PDI " files");
}

TEST(PluralText, LeavesOtherPlaceholdersAndRewritesThePseudoLocale) {
    TextContext english = text_context_for(language_table(), "en");
    // Only {n} is filled in. {folder} has to survive unchanged so that the caller can still
    // replace it.
    EXPECT_EQ(plural_text(english, 2, "{n} file in {folder}", "{n} files in {folder}"),
              LRI "2" PDI " files in {folder}");
    TextContext pseudo = text_context_for(language_table(), "pseudo");
    // The brackets enclose the whole phrase, outside the isolates, and are added once the count is
    // in place.
    EXPECT_EQ(plural_text(pseudo, 2, "{n} file", "{n} files"), "\u27E6" LRI "2" PDI " files\u27E7");
}

TEST(PluralText, FollowsTheActiveLanguage) {
    // The language is shared by all tests in the process, hence the return to English below.
    set_active_language(*testing::find_code(language_table(), "ru"));
    EXPECT_EQ(plural_text(3, "{n} byte", "{n} bytes"), LRI "3" PDI " \u0431\u0430\u0439\u0442\u0430");
    set_active_language(kEnglishIndex);
    EXPECT_EQ(plural_text(1234, "{n} byte", "{n} bytes"), LRI "1,234" PDI " bytes");
}

}  // namespace
}  // namespace kzo::i18n
