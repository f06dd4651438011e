/*
 * Checks how the language table is built from embedded catalogues, how a catalogue is loaded on
 * demand, and how the active language and its number format follow a choice. Cases use either the
 * shared language_table() or a FixtureTable made from pairs of code and catalogue text. In both,
 * English and the pseudo-locale take indices 0 and 1, so the first catalogue language is at index
 * 2. The ActiveLanguage cases change process-wide state, and each ends with English active so that
 * later cases start from there.
 */
#include "i18n/language_table.hpp"

#include <gtest/gtest.h>

#include "i18n/active_language.hpp"
#include "i18n/number_format.hpp"
#include "i18n/tests/test_support.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::i18n {
namespace {

using testing::find_code;
using testing::FixtureTable;
using testing::LogCapture;

// Finds a code's index in the shared table. A missing code is reported as a failure, yet 0 is
// returned, so the caller goes on with the English row instead of reading an empty optional.
std::size_t embedded(std::string_view code) {
    auto index = find_code(language_table(), code);
    EXPECT_TRUE(index.has_value()) << code;
    return index.value_or(0);
}

TEST(LanguageTable, HoldsEnglishThePseudoLocaleAndTheBundleLanguages) {
    const LanguageTable& table = language_table();
    ASSERT_EQ(table.size(), 88u);
    EXPECT_EQ(table[0].code, "en");
    EXPECT_FALSE(table[0].embedded);
    EXPECT_TRUE(table[0].fallback_chain.empty());
    EXPECT_EQ(table[1].code, "pseudo");
    EXPECT_FALSE(table[1].embedded);
    EXPECT_TRUE(table[1].fallback_chain.empty());
    EXPECT_EQ(table[2].code, "af");
    EXPECT_TRUE(table[2].embedded);
    EXPECT_EQ(table[87].code, "zh-hant");
    // The last index is 87, so 88 is one past the end; code_of answers with English there instead
    // of reading beyond the table.
    EXPECT_EQ(table.code_of(88), "en");
}

TEST(LanguageTable, RegionalLanguagesFallBackToTheirParent) {
    const LanguageTable& table = language_table();
    // A chain holds table indices and starts with the language itself, so es-mx gives its own
    // index and then that of es. Having a shorter relative is not enough: sr-latn does not fall
    // back to sr, nor ca-es-valencia to ca.
    struct {
        const char* code;
        std::vector<const char*> chain;
    } cases[] = {
        {"es-mx", {"es-mx", "es"}},
        {"fr-ca", {"fr-ca", "fr"}},
        {"pt-br", {"pt-br", "pt"}},
        {"zh-hans", {"zh-hans"}},
        {"zh-hant", {"zh-hant"}},
        {"sr-latn", {"sr-latn"}},
        {"ca-es-valencia", {"ca-es-valencia"}},
        {"de", {"de"}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> expected;
        for (const char* code : c.chain) expected.push_back(embedded(code));
        EXPECT_EQ(table[embedded(c.code)].fallback_chain, expected) << c.code;
    }
}

TEST(LanguageTable, GivesPortugalsRulesToPortugueseAndNoneToLanguagesCldrLacks) {
    const LanguageTable& table = language_table();
    const LanguageRecord& pt = table[embedded("pt")];
    const LanguageRecord& pt_br = table[embedded("pt-br")];
    // Zero is the number that tells the two rule sets apart: Other in Portugal, One in Brazil.
    EXPECT_EQ(plural_category(pt.plurals().rules, 0), PluralCategory::Other);
    EXPECT_EQ(plural_category(pt_br.plurals().rules, 0), PluralCategory::One);
    // Without rules the list is empty, but the count is still 1, not 0.
    for (const char* code : {"mi", "quz", "tt"}) {
        const LanguageRecord& record = table[embedded(code)];
        EXPECT_FALSE(record.plurals().rules.has_value()) << code;
        EXPECT_TRUE(record.plurals().list.empty());
        EXPECT_EQ(record.plurals().count, 1u);
    }
    EXPECT_EQ(table[embedded("pl")].plurals().count, 3u);
    EXPECT_EQ(table[embedded("ar")].plurals().count, 6u);
}

TEST(LanguageTable, RefusesReservedAndRepeatedCodesAndReportsMissingRules) {
    // Six entries go in and three are dropped: "en" and "pseudo" are reserved, and "DE" equals
    // "de" once case is ignored. The two fixed rows and de, mi and fr make the size of 5 checked
    // below.
    FixtureTable fixture({{"en", ""},
                          {"de", "\tFile\tDatei\n"},
                          {"DE", "\tFile\tDatei zwei\n"},
                          {"pseudo", ""},
                          {"mi", ""},
                          {"fr", ""}});
    // Messages come in the order of the entries and show the code in lower case, so "DE" is
    // reported as "de". The one about "mi" is only a notice: that language stays in the table.
    EXPECT_EQ(fixture.messages(), (std::vector<std::string>{"en: reserved or embedded twice; skipped",
                                                            "de: reserved or embedded twice; skipped",
                                                            "pseudo: reserved or embedded twice; skipped",
                                                            "mi: no plural rules; plurals show in English"}));
    const LanguageTable& table = fixture.table();
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[2].code, "de");
    // Of the two German entries the first one counts, so the text is "Datei" and not "Datei zwei".
    EXPECT_EQ(load_catalogue(table[2]).find("", "File"), "Datei");
    EXPECT_EQ(table[3].code, "mi");
    EXPECT_EQ(table[4].code, "fr");

    // Said once, while building: using the language says nothing more.
    LogCapture log;
    EXPECT_EQ(table[4].plurals().count, 2u);
    EXPECT_EQ(table[3].plurals().count, 1u);
    EXPECT_TRUE(log.entries.empty());
}

TEST(LoadCatalogue, LogsEachRejectedRowOnceAsAWarning) {
    std::string text = "@id\tlanguage.name\tDeutsch\n";
    for (int line = 2; line < 12; ++line) text += "\tText " + std::to_string(line) + "\tText\n";
    text += "\tSave\\q\tSpeichern\n";  // line 12
    FixtureTable fixture({{"de", text}});
    LogCapture log;
    const Catalogue& first = load_catalogue(fixture.table()[2]);
    const Catalogue& second = load_catalogue(fixture.table()[2]);
    // Both calls return the same object: the catalogue is kept after the first load, which is why
    // the warning appears once.
    EXPECT_EQ(&first, &second);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].level, LogLevel::Warning);
    EXPECT_EQ(log.entries[0].target, "plimb_i18n");
    EXPECT_EQ(log.entries[0].message,
              "translation catalog: de/app: line 12: unknown escape \\q; row skipped");
    // Only the bad row is lost: 1 name row + 10 texts = 11.
    EXPECT_EQ(first.size(), 11u);
}

TEST(LoadCatalogue, SendsRowWarningsToTheProgramsLogByDefault) {
    const std::string text = "\tFile\tFichier\n\tFile\tAutre\n";
    // No LogCapture is set up here, so the warning takes its default way to the program's log.
    FixtureTable fixture({{"fr", text}});
    kzo::log::Capture log;
    load_catalogue(fixture.table()[2]);
    // This line must not become a record, or the count below would be 2.
    emit_stderr_line("translations: not a log record");
    std::vector<kzo::log::Capture::Record> records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, kzo::log::Level::Warn);
    EXPECT_EQ(records[0].target, "plimb_i18n");
    EXPECT_EQ(records[0].message,
              "translation catalog: fr/app: line 2: defined twice (same context and source text); the first "
              "is kept; "
              "row skipped");
}

TEST(LanguageName, ComesFromTheIdRowOfTheShippedCatalogues) {
    const LanguageTable& table = language_table();
    EXPECT_EQ(language_name(table[embedded("de")]), "Deutsch");
    EXPECT_EQ(language_name(table[embedded("ar")]),
              "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9");
    EXPECT_EQ(language_name(table[embedded("pt-br")]), "Portugu\xC3\xAAs (Brasil)");
    // No name is found in two ways: af has an embedded catalogue that gives none, and English has
    // no embedded catalogue.
    EXPECT_FALSE(language_name(table[embedded("af")]).has_value());
    EXPECT_FALSE(language_name(table[0]).has_value());
}

TEST(ActiveLanguage, AppliesAChoiceByItsExactCodeElseFollowsTheSystem) {
    // The test environment's system language is English (LANG=C.UTF-8).
    apply_language_choice("PT-BR");
    EXPECT_EQ(active_language_code(), "pt-br");
    EXPECT_EQ(language_index(), embedded("pt-br"));
    apply_language_choice("de-AT");  // exact codes only: no match, so the system language
    EXPECT_EQ(active_language_code(), "en");
    apply_language_choice("de");
    EXPECT_EQ(active_language_code(), "de");
    // No choice means the system's language; the German set just before is not kept.
    apply_language_choice(std::nullopt);
    EXPECT_EQ(active_language_code(), "en");
    apply_language_choice("pseudo");  // never chosen by a code
    EXPECT_EQ(active_language_code(), "en");
}

TEST(ActiveLanguage, AnIndexBeyondTheTableReadsAsEnglish) {
    set_active_language(9999);
    // The index is stored as given; it is the reading of the code and the direction that falls
    // back to English.
    EXPECT_EQ(language_index(), 9999u);
    EXPECT_EQ(active_language_code(), "en");
    EXPECT_FALSE(active_language_is_right_to_left());
    set_active_language(kEnglishIndex);
}

// Each switch also changes what number_formatter() returns, so it is asked again after every
// switch, while `german` holds on to the first format to the end.
TEST(ActiveLanguage, RebuildsTheNumberFormatForTheLanguage) {
    set_active_language(embedded("de"));
    std::shared_ptr<const NumberFormat> german = number_formatter();
    EXPECT_EQ(german->locale_tag, "de");
    EXPECT_EQ(format_integer(*german, 1234567), "1.234.567");

    set_active_language(embedded("ar"));
    EXPECT_TRUE(active_language_is_right_to_left());
    EXPECT_EQ(number_formatter()->locale_tag, "ar");

    // English matches the system's (C) locale, so its format comes from the regional settings: en-US.
    set_active_language(kEnglishIndex);
    EXPECT_FALSE(active_language_is_right_to_left());
    EXPECT_EQ(number_formatter()->locale_tag, "en-US");
    EXPECT_EQ(format_integer(*number_formatter(), 1234567), "1,234,567");
    // A holder keeps the format it got.
    EXPECT_EQ(format_integer(*german, 1234567), "1.234.567");
}

}  // namespace
}  // namespace kzo::i18n
