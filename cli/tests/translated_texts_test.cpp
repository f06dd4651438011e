#include <gtest/gtest.h>

#include <sstream>

#include "cli/definition.hpp"
#include "cli/runner.hpp"
#include "cli/tests/run_support.hpp"
#include "cli/value_parsers.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/translate.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::cli {
namespace {

using test::Outcome;
using test::run;

class TranslatedCliTexts : public ::testing::Test {
  protected:
    void TearDown() override { i18n::set_active_language(i18n::kEnglishIndex); }
};

TEST_F(TranslatedCliTexts, TheErrorLineFollowsTheLanguage) {
    i18n::apply_language_choice("de");
    ASSERT_EQ(i18n::active_language_code(), "de");
    Outcome plain = run({"pause", "1"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(
        plain.err,
        "Fehler: Kivo Download Manager läuft nicht (not running: No such file or directory (os error 2))\n");

    // The JSON keys stay; the message in them is the translated one.
    Outcome json = run({"pause", "1", "--json"});
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out,
              "{\"error\":\"Kivo Download Manager läuft nicht (not running: No such file or directory (os "
              "error 2))\"}\n");

    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(
        run({"pause", "1"}).err,
        "Error: Kivo Download Manager isn't running (not running: No such file or directory (os error 2))\n");
}

TEST_F(TranslatedCliTexts, ParseErrorsAreTranslatedAroundTheParsersOwnMessage) {
    i18n::apply_language_choice("fr");
    ASSERT_EQ(i18n::active_language_code(), "fr");
    Outcome r = run({"get"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("erreur\u00a0: ")) << r.err;
    EXPECT_NE(r.err.find("Usage: kivodownloadmanager-cli get"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("Pour plus d\u2019informations, essayez '--help'.\n")) << r.err;
}

// A text missing from one catalogue, or a source text typed differently here and there, shows in English.
TEST_F(TranslatedCliTexts, EveryShippedLanguageTranslatesTheErrorLine) {
    const std::string english =
        "Error: Kivo Download Manager isn't running (not running: No such file or directory (os error 2))\n";
    for (const char* code : {"de", "fr", "es", "pt-br", "pl", "ru", "ar", "zh-hans", "ja"}) {
        i18n::apply_language_choice(code);
        ASSERT_EQ(i18n::active_language_code(), code);
        Outcome r = run({"pause", "1"});
        EXPECT_NE(r.err, english) << code;
        EXPECT_NE(r.err.find("not running: No such file"), std::string::npos) << code << ": " << r.err;
        EXPECT_EQ(r.err.find("isn't running"), std::string::npos) << code << ": " << r.err;
    }
}

constexpr const char* kShipped[] = {"de", "fr", "es", "pt-br", "pl", "ru", "ar", "zh-hans", "ja"};

// A help text left out of one catalogue, or typed differently there, would show in English.
TEST_F(TranslatedCliTexts, EveryHelpTextHasATranslationInEveryShippedLanguage) {
    i18n::set_active_language(i18n::kEnglishIndex);
    const std::vector<std::string> texts = definition_texts();
    ASSERT_GT(texts.size(), 80u);
    for (const char* code : kShipped) {
        i18n::apply_language_choice(code);
        ASSERT_EQ(i18n::active_language_code(), code);
        for (const std::string& t : texts)
            EXPECT_TRUE(i18n::lookup_translation(i18n::language_index(), std::array{i18n::LookupKey{"", t}}))
                << code << ": " << t;
    }
}

TEST_F(TranslatedCliTexts, HelpPagesFollowTheLanguage) {
    i18n::apply_language_choice("de");
    Outcome help = run({"get", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--connections"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("Maximum connections (1 to 128)"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find(
                  std::string(i18n::translate("Maximum connections (1 to 128). Default: the app's exception "
                                              "for the address's site (Options → Connection), else 8"))),
              std::string::npos)
        << help.out;

    i18n::set_active_language(i18n::kEnglishIndex);
    Outcome english = run({"get", "--help"});
    EXPECT_NE(english.out.find(
                  "Maximum connections (1 to 128). Default: the app's exception for the address's site "
                  "(Options → Connection), else 8"),
              std::string::npos);
}

TEST_F(TranslatedCliTexts, RefusalsKeepTheirValuesInEveryLanguage) {
    for (const char* code : kShipped) {
        i18n::apply_language_choice(code);
        auto proxy = parse_proxy_arg("ftp://host", std::nullopt);
        ASSERT_FALSE(proxy.has_value());
        // Right-to-left messages isolate each value, so the values are looked for one by one.
        EXPECT_NE(proxy.error().find("ftp"), std::string::npos) << code << ": " << proxy.error();
        EXPECT_EQ(proxy.error().find("is not a proxy's"), std::string::npos) << code << ": " << proxy.error();
        auto dns = parse_dns_arg("nextdns-plain");
        ASSERT_FALSE(dns.has_value());
        EXPECT_NE(dns.error().find("NextDNS"), std::string::npos) << code << ": " << dns.error();
        EXPECT_NE(dns.error().find("plain"), std::string::npos) << code << ": " << dns.error();
        auto range = parse_ranged_arg("129", 1, 128);
        ASSERT_FALSE(range.has_value());
        EXPECT_NE(range.error().find("129"), std::string::npos) << code << ": " << range.error();
        EXPECT_NE(range.error().find("1..=128"), std::string::npos) << code << ": " << range.error();
        EXPECT_EQ(range.error().find("is not in"), std::string::npos) << code << ": " << range.error();
    }
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(parse_ranged_arg("129", 1, 128).error(), "129 is not in 1..=128");
    EXPECT_EQ(parse_dns_arg("nextdns-plain").error(), "NextDNS isn't offered as plain");
}

}  // namespace
}  // namespace kzo::cli
