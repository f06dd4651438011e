/*
 * Checks that an update failure is worded afresh at each call: shown in the active language,
 * logged in English. Each test makes its failures while English is active, switches to German,
 * compares both texts and switches back. The active language is shared state, so every case must
 * leave it English for the next.
 */
#include <gtest/gtest.h>

#include "app/core/view/setup/update_failure.hpp"
#include "engine/net/failure.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"

namespace kzo::app {
namespace {

// Puts English back however the test ends, an exception included, so that a test run later doesn't
// start in German.
struct EnglishAfter {
    ~EnglishAfter() { i18n::set_active_language(i18n::kEnglishIndex); }
};

// A failure made while the interface was English is worded in the language of the moment it is shown; the
// log keeps English, and words that came as they are stay so.
TEST(UpdateFailure, IsWordedInTheLanguageWhereItIsShown) {
    EnglishAfter restore;
    // Kept in a variable because it is used twice below: inside the failure, and to get the log
    // text expected of it.
    const tools::InstallError refusal =
        tools::InstallError::download("127.0.0.1", engine::DownloadFailure(net::fail::Status{429}));
    struct Case {
        const char* name;
        UpdateFailure failure;
        std::string shown_de;  // a part of the German text
        std::string logged;
    };
    // The German texts hold the values between U+2066 and U+2069, the marks that isolate them from
    // the direction of the text around. Only a part of the German is looked for, so a case may
    // leave out the words before and after it.
    const Case cases[] = {
        {"catalogue", CatalogueText{"Kivo Download Manager hit an internal error"},
         "In Kivo Download Manager ist ein interner Fehler aufgetreten",
         "Kivo Download Manager hit an internal error"},
        {"words", PlainText{"the server answered 500"}, "the server answered 500", "the server answered 500"},
        {"fetch step",
         FetchStepFailure{tools::InstallError::plain(tools::InstallKind::Missing, "SHA256SUMS.txt")},
         "im Release fehlt: \u2066SHA256SUMS.txt\u2069", "the release has no SHA256SUMS.txt"},
        {"fetch step without values",
         FetchStepFailure{tools::InstallError::plain(tools::InstallKind::BadChecksum, "")},
         "das heruntergeladene Programm passt nicht zu seiner signierten Pr\u00fcfsumme",
         "the downloaded program doesn't match its signed checksum"},
        {"refused feed", InstallFailure{refusal, std::nullopt, std::nullopt},
         "hat die Anfrage abgelehnt (\u2066429\u2069): vorerst zu viele Anfragen",
         tools::fmt_install_error(refusal)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the switch, as the text to compare with once English is back.
        const std::string english = update_failure_text(c.failure);
        i18n::apply_language_choice("de");
        const std::string german = update_failure_text(c.failure);
        EXPECT_NE(german.find(c.shown_de), std::string::npos) << german;
        // Read while German is still active: the log's text must not follow the interface.
        EXPECT_EQ(update_failure_log_text(c.failure), c.logged);
        i18n::set_active_language(i18n::kEnglishIndex);
        // The same object is worded a third time, so a German text kept inside it would show here.
        EXPECT_EQ(update_failure_text(c.failure), english);
        // True for the "words" case alone: text that came as it is has no translation, so both
        // languages show the same.
        if (c.shown_de == c.logged) {
            EXPECT_EQ(german, english);
        }
    }
}

// Each refusal of the install keeps the English it always had, shown and logged alike, and is shown German
// once the interface is; the values stay as they came.
TEST(UpdateRefusal, EachIsWordedWhereItIsShown) {
    EnglishAfter restore;
    using K = UpdateRefusalKind;
    struct Case {
        UpdateRefusal refusal;
        std::string english, german;
    };
    // Whole texts are compared here, not parts. The values carry no isolating marks in either
    // language, and the system's "Not a directory" stays English inside the German sentence.
    const Case cases[] = {
        {{K::BuiltFromSource, {}},
         "built from source: update it from the repository",
         "aus dem Quelltext gebaut: aktualisieren Sie es aus dem Repository"},
        {{K::FolderNotWritable, "/opt/kivo/lib"},
         "the program folder /opt/kivo/lib can't be written",
         "der Programmordner /opt/kivo/lib kann nicht beschrieben werden"},
        {{K::Cancelled, {}}, "cancelled", "abgebrochen"},
        {{K::NoDataFolder, {}}, "no data folder", "kein Datenordner"},
        {{K::NoProgramPath, {}},
         "the program's own path is unknown",
         "der eigene Pfad des Programms ist unbekannt"},
        {{K::NoProgramFolder, {}}, "no program folder", "kein Programmordner"},
        {{K::BadRelease, "truncated gzip input"},
         "unexpected release data: truncated gzip input",
         "unerwartete Release-Daten: truncated gzip input"},
        {disk_refusal(std::make_error_code(std::errc::not_a_directory), "/opt/kivo/lib"),
         "disk: Not a directory: /opt/kivo/lib", "Datentr\u00e4ger: Not a directory: /opt/kivo/lib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        // Made once and worded in both languages, so the refusal has to be kept as a value, not as
        // a sentence.
        const UpdateFailure failure(c.refusal);
        EXPECT_EQ(update_failure_text(failure), c.english);
        i18n::apply_language_choice("de");
        EXPECT_EQ(update_failure_text(failure), c.german);
        EXPECT_EQ(update_failure_log_text(failure), c.english);
        i18n::set_active_language(i18n::kEnglishIndex);
    }
}

}  // namespace
}  // namespace kzo::app
