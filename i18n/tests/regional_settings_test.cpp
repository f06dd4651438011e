/*
 * Checks how the system's regional settings become a LocaleSettings. read_regional_facts takes the
 * raw locale name and separators from the environment, regional_settings_from decides which of
 * them to keep, and locale_settings_from_name normalises a name alone. Tests pass a fake
 * environment to stay independent of the machine; the final check reads the real one and therefore
 * relies on how the tests are started.
 */
#include "i18n/regional_settings.hpp"

#include <gtest/gtest.h>

#include "i18n/tests/test_support.hpp"

namespace kzo::i18n {
namespace {

using testing::fake_environment;

struct NameCase {
    std::string name;
    const char* tag;
};

class LocaleName : public ::testing::TestWithParam<NameCase> {};

// A name alone says nothing about separators chosen by the user, so both stay unset and the
// locale's own apply.
TEST_P(LocaleName, GivesItsNormalisedTag) {
    LocaleSettings settings = locale_settings_from_name(GetParam().name);
    EXPECT_EQ(settings.locale_tag, GetParam().tag) << GetParam().name;
    EXPECT_FALSE(settings.decimal.has_value());
    EXPECT_FALSE(settings.grouping.has_value());
}

// An encoding is dropped, and a modifier counts only if it names something a tag can carry:
// "@latin" becomes the script Latn, "@euro" vanishes. An "rg" region replaces the one in the name,
// so en-GB with uszzzz gives en-US. Names without a usable language end as en-US, and plain "en"
// gains the region US while "fr" stays bare. In the long name, "de" and seven pieces of nine
// characters make 65, which puts AT past the limit.
INSTANTIATE_TEST_SUITE_P(
    Names, LocaleName,
    ::testing::Values(
        NameCase{"de_DE.UTF-8", "de-DE"}, NameCase{"sr_RS@latin", "sr-Latn-RS"},
        NameCase{"SR-cyrl-rs", "sr-Cyrl-RS"}, NameCase{"sr_RS.UTF-8@cyrillic", "sr-Cyrl-RS"},
        NameCase{"en", "en-US"}, NameCase{"fr", "fr"}, NameCase{"ar-EG-u-nu-latn", "ar-EG-u-nu-latn"},
        NameCase{"de@numbers=arab", "de-u-nu-arab"},
        NameCase{"de-u-ca-nu-latn", "de-u-nu-latn"},  // "ca" has no value of its own and is dropped
        NameCase{"en-GB-u-rg-uszzzz", "en-US"}, NameCase{"de-DE@rg=atzzzz", "de-AT"},
        NameCase{"de_DE@euro", "de-DE"}, NameCase{"C", "en-US"}, NameCase{"posix", "en-US"},
        NameCase{"C.UTF-8", "en-US"}, NameCase{"POSIX@euro", "en-US"}, NameCase{"x", "en-US"},
        NameCase{"1234", "en-US"}, NameCase{"", "en-US"}, NameCase{"_DE", "en-US"},
        NameCase{"de-CH-1996", "de-CH"}, NameCase{"zh-Hant-TW-x-private", "zh-Hant-TW"},
        NameCase{"es-419", "es-419"}, NameCase{"pt-br", "pt-BR"}, NameCase{"ca-es-valencia", "ca-ES"},
        NameCase{"zh-hans", "zh-Hans"}, NameCase{"pseudo", "en-US"},
        // Only the first 64 characters count: the region lies beyond them.
        NameCase{"de-abcdefgh-abcdefgh-abcdefgh-abcdefgh-abcdefgh-abcdefgh-abcdefgh-AT", "de"},
        NameCase{"de-abcdefgh-AT", "de-AT"}));

// Length is counted in characters, not bytes: the French grouping is three bytes of UTF-8 but one
// character and is accepted. An empty grouping is kept, since it means "do not group", while an
// empty decimal is ignored because a number cannot do without one. Separators that were not read
// are ignored even if the fields are filled.
TEST(RegionalSettings, TakeTheSeparatorsOnlyWhenTheLocaleGaveExactlyOneCharacter) {
    struct {
        RegionalFacts facts;
        LocaleSettings expected;
    } cases[] = {
        {{"de_DE.UTF-8", false, ",", "."}, {"de-DE", std::nullopt, std::nullopt}},
        {{"de_DE.UTF-8", true, ",", "."}, {"de-DE", ",", "."}},
        {{"de_DE.UTF-8", true, ",,", ".."}, {"de-DE", std::nullopt, std::nullopt}},
        {{"de_DE.UTF-8", true, "", ""}, {"de-DE", std::nullopt, ""}},
        {{"fr_FR.UTF-8", true, ",", "\xE2\x80\xAF"}, {"fr-FR", ",", "\xE2\x80\xAF"}},
        {{"fr_FR.UTF-8", true, std::nullopt, std::nullopt}, {"fr-FR", std::nullopt, std::nullopt}},
        {{"", false, std::nullopt, std::nullopt}, {"en-US", std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(regional_settings_from(c.facts), c.expected) << c.facts.locale_name;
}

// An empty variable counts as unset, so the empty LC_ALL lets LC_NUMERIC through, which in turn
// wins over LANG.
TEST(RegionalFacts, NameTheFirstLocaleVariableThenTheInterfaceLanguage) {
    RegionalFacts numeric = read_regional_facts(
        fake_environment({{"LC_ALL", ""}, {"LC_NUMERIC", "xx_YY.UTF-8"}, {"LANG", "de_DE.UTF-8"}}));
    EXPECT_EQ(numeric.locale_name, "xx_YY.UTF-8");
    EXPECT_FALSE(numeric.separators_read);  // no such locale is installed

    // With a value, LC_ALL overrides the more specific LC_NUMERIC.
    EXPECT_EQ(
        read_regional_facts(fake_environment({{"LC_ALL", "pl_PL"}, {"LC_NUMERIC", "de_DE"}})).locale_name,
        "pl_PL");

    RegionalFacts c_locale = read_regional_facts(fake_environment({{"LANG", "C.UTF-8"}}));
    EXPECT_EQ(c_locale.locale_name, "C.UTF-8");
    EXPECT_FALSE(c_locale.separators_read);  // the C locale is no choice of separators

    // LANGUAGE is a list divided by colons, and its first entry is taken. It arrives as a tag with
    // a hyphen, whereas the names from the locale variables above are passed on as written.
    RegionalFacts from_ui = read_regional_facts(fake_environment({{"LANGUAGE", "fr_CA:de"}}));
    EXPECT_EQ(from_ui.locale_name, "fr-CA");
    EXPECT_FALSE(from_ui.separators_read);

    // Nothing set gives an empty name, which regional_settings_from turns into en-US.
    EXPECT_EQ(read_regional_facts(fake_environment({})).locale_name, "");
    // The test environment: LANG=C.UTF-8.
    EXPECT_EQ(read_regional_settings(), (LocaleSettings{"en-US", std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace kzo::i18n
