/*
 * Checks the way from a language tag to a row of the table, and the writing direction of tags. A
 * tag is expanded into candidates, most specific first, and negotiation takes the first one the
 * table has. The system language comes from the environment variables, turned into a list of tags
 * that are negotiated in turn until one matches. Most environment cases pass in a
 * fake_environment, so they do not depend on the variables of the process.
 */
#include "i18n/negotiation.hpp"

#include <gtest/gtest.h>

#include "i18n/tests/test_support.hpp"

namespace kzo::i18n {
namespace {

using testing::fake_environment;
using testing::find_code;
using Strings = std::vector<std::string>;

struct CandidateCase {
    const char* tag;
    Strings candidates;
};

class Candidates : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(Candidates, RunFromTheMostSpecificTag) {
    EXPECT_EQ(language_candidates(GetParam().tag), GetParam().candidates) << GetParam().tag;
}

// Tags are normalized before they are shortened: de_AT.UTF-8 loses its encoding, gets a hyphen and
// lower case, and gives de-at, then de. A script from the region or the @ modifier goes in after
// the language, so sr_RS@latin gives sr-latn-rs, then sr-latn, and stops there. Where no language
// is left, as in ".UTF-8" or "@latin", the list is empty.
INSTANTIATE_TEST_SUITE_P(
    Tags, Candidates,
    ::testing::Values(CandidateCase{"de_AT.UTF-8", {"de-at", "de"}}, CandidateCase{"EN-us", {"en-us", "en"}},
                      CandidateCase{"ca-ES-valencia", {"ca-es-valencia", "ca-es", "ca"}},
                      // A region can imply a script; a Latin Serbian tag never reaches the Cyrillic "sr".
                      CandidateCase{"sr-ME", {"sr-me", "sr-latn-me", "sr-latn"}},
                      CandidateCase{"sr-RS", {"sr-rs", "sr"}},
                      CandidateCase{"sr_RS@latin", {"sr-latn-rs", "sr-latn"}},
                      CandidateCase{"sr@cyrillic", {"sr-cyrl", "sr"}}, CandidateCase{"sr-Latn", {"sr-latn"}},
                      CandidateCase{"uz-AF", {"uz-af", "uz-arab-af", "uz-arab"}},
                      // Chinese: the script comes from the region, Simplified by default.
                      CandidateCase{"zh-TW", {"zh-tw", "zh-hant", "zh"}},
                      CandidateCase{"zh-HK", {"zh-hk", "zh-hant", "zh"}},
                      CandidateCase{"zh-CN", {"zh-cn", "zh-hans", "zh"}},
                      CandidateCase{"zh-SG", {"zh-sg", "zh-hans", "zh"}},
                      CandidateCase{"zh", {"zh-hans", "zh"}},
                      CandidateCase{"zh-Hant-HK", {"zh-hant-hk", "zh-hant"}},
                      CandidateCase{"zh-Hans-CN", {"zh-hans-cn", "zh-hans", "zh"}},
                      // Portuguese always ends with Brazilian Portuguese.
                      CandidateCase{"pt-PT", {"pt-pt", "pt", "pt-br"}}, CandidateCase{"pt", {"pt", "pt-br"}},
                      CandidateCase{"pt-BR", {"pt-br", "pt"}}, CandidateCase{"pt_BR.UTF-8", {"pt-br", "pt"}},
                      CandidateCase{"", {}}, CandidateCase{"--_", {}}, CandidateCase{".UTF-8", {}},
                      CandidateCase{"@latin", {}}));

// The expected result is a code and not an index, so a case does not depend on row positions;
// nullopt means that no candidate matched.
struct NegotiationCase {
    std::string tag;
    std::optional<std::string> code;
};

class Negotiation : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P(Negotiation, PicksTheFirstCandidateTheTableHas) {
    const LanguageTable& table = language_table();
    std::optional<std::size_t> index = negotiate_language(table, GetParam().tag);
    std::optional<std::string> code;
    if (index) code = table[*index].code;
    EXPECT_EQ(code, GetParam().code) << GetParam().tag;
}

// For sr-ME the table has neither sr-me nor sr-latn-me, so the third candidate, sr-latn, is taken.
// Surrounding blanks are trimmed, including the no-break and ideographic spaces written as bytes.
// A tag of 128 bytes is still shortened to "de", but one byte more and the whole tag is refused,
// with no attempt at its language.
INSTANTIATE_TEST_SUITE_P(
    EmbeddedTable, Negotiation,
    ::testing::Values(
        NegotiationCase{"de_AT.UTF-8", "de"}, NegotiationCase{"EN-us", "en"}, NegotiationCase{"C", "en"},
        NegotiationCase{"POSIX", "en"}, NegotiationCase{"C.UTF-8", "en"},
        NegotiationCase{"pseudo", std::nullopt}, NegotiationCase{"ca-ES-valencia", "ca-es-valencia"},
        NegotiationCase{"ca-ES", "ca"}, NegotiationCase{"sr-ME", "sr-latn"}, NegotiationCase{"sr-RS", "sr"},
        NegotiationCase{"sr_RS@latin", "sr-latn"}, NegotiationCase{"zh-TW", "zh-hant"},
        NegotiationCase{"zh-CN", "zh-hans"}, NegotiationCase{"zh-SG", "zh-hans"},
        NegotiationCase{"zh-MO", "zh-hant"}, NegotiationCase{"zh", "zh-hans"},
        NegotiationCase{"zh-Hant", "zh-hant"}, NegotiationCase{"pt-PT", "pt"},
        NegotiationCase{"pt-BR", "pt-br"}, NegotiationCase{"pt_BR.UTF-8", "pt-br"},
        NegotiationCase{"es-AR", "es"}, NegotiationCase{"es-MX", "es-mx"}, NegotiationCase{"fr-BE", "fr"},
        NegotiationCase{"uz-AF", std::nullopt},  // the table has only Latin "uz"
        NegotiationCase{"  fr-CA \t", "fr-ca"}, NegotiationCase{"\xC2\xA0ja-JP\xE3\x80\x80", "ja"},
        NegotiationCase{"xx", std::nullopt}, NegotiationCase{"", std::nullopt},
        NegotiationCase{"de-" + std::string(125, 'a'), "de"},         // 128 bytes
        NegotiationCase{"de-" + std::string(126, 'a'), std::nullopt}  // 129 bytes
        ));

// This lookup compares the tag as a whole and tries no shorter candidates: "de-at" finds nothing
// here, though negotiation leads it to "de".
TEST(MatchLanguageTag, ComparesCodesWithoutCaseAndNeverMatchesThePseudoLocale) {
    const LanguageTable& table = language_table();
    EXPECT_EQ(match_language_tag(table, "EN"), kEnglishIndex);
    EXPECT_EQ(match_language_tag(table, "Zh-Hans"), find_code(table, "zh-hans"));
    EXPECT_FALSE(match_language_tag(table, "pseudo").has_value());
    EXPECT_FALSE(match_language_tag(table, "de-at").has_value());
}

// A script is given only for the listed pairs of language and region, in any case. Serbian with
// "me" gives "latn", but with "rs" nothing, so the candidates for sr-RS go straight from sr-rs to
// sr.
TEST(RegionScript, ComesFromTheTableOnly) {
    EXPECT_EQ(region_script("SR", "me"), "latn");
    EXPECT_EQ(region_script("ku", "IQ"), "arab");
    EXPECT_EQ(region_script("ku", "ge"), "cyrl");
    EXPECT_EQ(region_script("yue", "cn"), "hans");
    EXPECT_FALSE(region_script("sr", "rs").has_value());
    EXPECT_FALSE(region_script("de", "at").has_value());
    // A region is two letters or three digits: "a1" mixes the two and "1234" is too long.
    EXPECT_TRUE(is_region_subtag("AT"));
    EXPECT_TRUE(is_region_subtag("419"));
    EXPECT_FALSE(is_region_subtag("a1"));
    EXPECT_FALSE(is_region_subtag("1234"));
}

// An explicit script wins, so ar-Latn runs left to right. Without one the region can decide: pa
// alone is left to right, pa-pk is not. An unknown script decides nothing, so ar-Xxxx falls
// through to Arabic.
TEST(RightToLeft, FollowsTheScriptThenTheRegionThenTheLanguage) {
    struct {
        const char* tag;
        bool rtl;
    } cases[] = {{"ar", true},        {"fa", true},      {"he", true},      {"ug", true},
                 {"ur", true},        {"en", false},     {"pseudo", false}, {"zh-hans", false},
                 {"pa", false},       {"pa-pk", true},   {"pa-Arab", true}, {"ar-Latn", false},
                 {"az-IR", true},     {"sd-IN", false},  {"ckb", true},     {"dv", true},
                 {"syr", true},       {"xx-Hebr", true}, {"ar-Xxxx", true}, {"uz_AF", true},
                 {"sr@latin", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(is_right_to_left_tag(c.tag), c.rtl) << c.tag;
}

TEST(RightToLeft, AmongTheTableLanguagesOnlyArabicPersianHebrewUyghurAndUrdu) {
    const LanguageTable& table = language_table();
    std::vector<std::string> rtl;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The result is true when the language at index i is written right to left; the second
        // argument is the number of languages that i must stay below.
        if (parse_language_tag(table, table.size(), i)) rtl.push_back(table[i].code);
    }
    EXPECT_EQ(rtl, (Strings{"ar", "fa", "he", "ug", "ur"}));
    // Beyond the count the language is English.
    EXPECT_FALSE(parse_language_tag(table, 2, *find_code(table, "ar")));
}

TEST(PreferredUiLanguages, ComeFromLanguageThenTheLocaleVariables) {
    // The empty entry between the two colons and the empty LC_ALL are skipped. LC_MESSAGES does
    // not hide LANG: both add a tag, in that order. In sr_RS.UTF-8@latin the encoding is dropped
    // and the modifier becomes the script, placed before the region.
    EnvLookup env = fake_environment({{"LANGUAGE", "pt_BR::de"},
                                      {"LC_ALL", ""},
                                      {"LC_MESSAGES", "sr_RS.UTF-8@latin"},
                                      {"LANG", "C.UTF-8"}});
    EXPECT_EQ(preferred_ui_languages(env), (Strings{"pt-BR", "de", "sr-Latn-RS", "C"}));
    // A modifier that names no script, such as @euro, is dropped along with the encoding.
    EXPECT_EQ(preferred_ui_languages(fake_environment({{"LANG", "de_DE.ISO-8859-15@euro"}})),
              (Strings{"de-DE"}));
    EXPECT_EQ(preferred_ui_languages(fake_environment({{"LC_ALL", "uk_UA@cyrillic"}})),
              (Strings{"uk-Cyrl-UA"}));
    EXPECT_TRUE(preferred_ui_languages(fake_environment({})).empty());
}

TEST(SystemLanguage, IsTheFirstPreferenceThatNegotiates) {
    const LanguageTable& table = language_table();
    // "xx" matches nothing and is passed over; fr-FR negotiates to fr, so "de" is not reached.
    EXPECT_EQ(system_language_index(table, {"xx", "fr-FR", "de"}), find_code(table, "fr"));
    // The C locale stands for English and ends the search.
    EXPECT_EQ(system_language_index(table, {"xx", "C", "de"}), kEnglishIndex);
    // English is also the answer when no preference matches or there are none.
    EXPECT_EQ(system_language_index(table, {"xx", "yy"}), kEnglishIndex);
    EXPECT_EQ(system_language_index(table, {}), kEnglishIndex);
    // LANGUAGE comes before LANG, so zh_TW decides and the German locale is not used.
    EXPECT_EQ(system_language_index(table, preferred_ui_languages(fake_environment(
                                               {{"LANGUAGE", "zh_TW"}, {"LANG", "de_DE.UTF-8"}}))),
              find_code(table, "zh-hant"));
    // The test environment itself (LANG=C.UTF-8) gives English.
    EXPECT_EQ(system_language_index(), kEnglishIndex);
}

}  // namespace
}  // namespace kzo::i18n
