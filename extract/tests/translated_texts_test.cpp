#include <gtest/gtest.h>

#include "extract/archive_test.hpp"
#include "extract/entry_names.hpp"
#include "extract/extract_context.hpp"
#include "extract/extract_error.hpp"
#include "extract/single_entry.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"

namespace kzo::extract {
namespace {

class TranslatedExtractTexts : public ::testing::Test {
  protected:
    void SetUp() override {
        i18n::apply_language_choice("de");
        ASSERT_EQ(i18n::active_language_code(), "de");
    }
    void TearDown() override { i18n::set_active_language(i18n::kEnglishIndex); }
};

TEST_F(TranslatedExtractTexts, ErrorsShowInTheActiveLanguage) {
    struct Row {
        ExtractError error;
        std::string text;
    };
    const Row rows[] = {
        {ExtractError::needs_password(), "benötigt ein Passwort"},
        {ExtractError::missing_volume(3), "Teilarchiv 3 fehlt"},
        {ExtractError::too_large(120, 100), "würde 120 Bytes schreiben (Grenze 100)"},
        // Our own problem text is translated when shown; a library's message stays as it came.
        {ExtractError::damaged("entries overlap"), "beschädigt: Einträge überlappen sich"},
        {ExtractError::damaged("bad block"), "beschädigt: bad block"},
        {ExtractError::partial("/dl/a"), "mittendrin angehalten; bisher entpackt: /dl/a"},
        {ExtractError::cancelled(), "abgebrochen"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.error.display(), row.text);

    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(ExtractError::damaged("entries overlap").display(), "damaged: entries overlap");
}

TEST_F(TranslatedExtractTexts, EntryErrorsTranslateTheReasonAndKeepTheName) {
    EXPECT_EQ(skipped_entry_error("docs/a.txt", kThroughLink).display(), "docs/a.txt: über eine Verknüpfung");
    EXPECT_EQ(skipped_entry_error("x", kOutsideFolder).display(), "x: führt aus dem Ordner heraus");
    std::optional<std::filesystem::path> slot;
    EXPECT_EQ(moved_file_or_missing(slot, "a.txt").error().display(),
              "beschädigt: a.txt wurde nicht geschrieben");
}

// An entry refused while one language is active is worded in the language active when it is shown; its text,
// which the log keeps, is the English.
TEST_F(TranslatedExtractTexts, AnEntryRefusalFollowsAChangeOfLanguage) {
    i18n::set_active_language(i18n::kEnglishIndex);
    const ExtractError refused = skipped_entry_error("docs/a.txt", kThroughLink);
    EXPECT_EQ(refused.display(), "docs/a.txt: through a link");
    i18n::apply_language_choice("de");
    EXPECT_EQ(refused.display(), "docs/a.txt: über eine Verknüpfung");
    EXPECT_EQ(refused.io.text, "docs/a.txt: through a link");
}

// 7-Zip's verdict keeps its exit code and lines; the frame round them is the language active when it is
// shown, and the log's is English whatever is active.
TEST_F(TranslatedExtractTexts, ASevenZipFailureIsWordedWhereItIsShown) {
    const SevenZipVerdict ended = classify_7zip_test(7, "Command Line Error:\nUnknown switch:\n");
    EXPECT_EQ(seven_zip_failure_text(ended),
              "7-Zip endete mit Some(7): Command Line Error: | Unknown switch:");
    EXPECT_EQ(seven_zip_failure_log_text(ended),
              "7-Zip ended with Some(7): Command Line Error: | Unknown switch:");
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(seven_zip_failure_text(ended),
              "7-Zip ended with Some(7): Command Line Error: | Unknown switch:");
}

}  // namespace
}  // namespace kzo::extract
