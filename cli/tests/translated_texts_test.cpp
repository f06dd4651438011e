#include <gtest/gtest.h>

#include <sstream>

#include "cli/runner.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::cli {
namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome run(const std::vector<std::string>& args) {
    kzo::testing::TempDir dir;
    std::ostringstream out, err;
    std::istringstream in;
    CommandIo io{out, err, in, dir.path() / "ipc.json"};
    int status = run_cli(args, CliContext{}, io);
    return {status, out.str(), err.str()};
}

class TranslatedCliTexts : public ::testing::Test {
  protected:
    void TearDown() override { i18n::set_active_language(i18n::kEnglishIndex); }
};

TEST_F(TranslatedCliTexts, TheErrorLineFollowsTheLanguage) {
    i18n::apply_language_choice("de");
    ASSERT_EQ(i18n::active_language_code(), "de");
    Outcome plain = run({"video-info", "u"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "Fehler: Dieser Build von Kivo Download Manager hat `video-info` noch nicht\n");

    // The JSON keys stay; the message in them is the translated one.
    Outcome json = run({"video-info", "u", "--json"});
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out, "{\"error\":\"Dieser Build von Kivo Download Manager hat `video-info` noch nicht\"}\n");

    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(run({"video-info", "u"}).err,
              "Error: this build of Kivo Download Manager does not have `video-info` yet\n");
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
    const std::string english = "Error: this build of Kivo Download Manager does not have `video-info` yet\n";
    for (const char* code : {"de", "fr", "es", "pt-br", "pl", "ru", "ar", "zh-hans", "ja"}) {
        i18n::apply_language_choice(code);
        ASSERT_EQ(i18n::active_language_code(), code);
        Outcome r = run({"video-info", "u"});
        EXPECT_NE(r.err, english) << code;
        EXPECT_NE(r.err.find("video-info"), std::string::npos) << code << ": " << r.err;
        EXPECT_EQ(r.err.find("this build"), std::string::npos) << code << ": " << r.err;
    }
}

}  // namespace
}  // namespace kzo::cli
