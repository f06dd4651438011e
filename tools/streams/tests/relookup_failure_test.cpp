// The words of a fresh answer's failures, as the stream's fetch logs them and the run retries with them,
// and as a row shows them in the interface language.

#include "tools/streams/relookup_failure.hpp"

#include <gtest/gtest.h>

#include "i18n/active_language.hpp"

namespace kzo::tools {
namespace {

// Each row gives one failure with its English and its German words. What yt-dlp or the system
// reported, such as "gone" or "disk full", stays as it came in both columns, and only the sentence
// around it is translated. An empty lookup failure and an empty formats failure have sentences of
// their own, since there is no process error to quote.
TEST(RelookupFailure, EachKindInTheFetchsWordsAndInTheInterfaceLanguage) {
    using namespace relookup_failure;
    // Has no detail text: the sentence for a timeout is built from the kind and the program's name
    // alone.
    const ProcError timeout{ProcErrorKind::Timeout, "yt-dlp", {}};
    const struct {
        RelookupFailure failure;
        std::string words;
        std::string german;
    } cases[] = {
        {Lookup{VideoLookupFailure{ProcError{ProcErrorKind::Failed, "yt-dlp", "gone"}}},
         "yt-dlp failed: gone", "yt-dlp ist fehlgeschlagen: gone"},
        {Lookup{VideoLookupFailure{}}, "yt-dlp gave no video information",
         "yt-dlp hat keine Videoinformationen geliefert"},
        {Lookup{VideoLookupFailure{ProcError{ProcErrorKind::Start, "yt-dlp", "No such file or directory"}}},
         "could not start yt-dlp: No such file or directory",
         "yt-dlp konnte nicht gestartet werden: No such file or directory"},
        {Lookup{VideoLookupFailure{ProcError{ProcErrorKind::BadArgument, "yt-dlp", {}}}},
         "an argument contains a line break or NUL", "ein Argument enthält einen Zeilenumbruch oder NUL"},
        {Lookup{VideoLookupFailure{ProcError{ProcErrorKind::PathTooLong, "yt-dlp", "/v/clip.mp4"}}},
         "the path is too long for this system with the files saved beside it: /v/clip.mp4",
         "der Pfad ist für dieses System zu lang, mit den Dateien, die daneben gespeichert werden: "
         "/v/clip.mp4"},
        // An adapter's refusal is its own words in every language.
        {Lookup{VideoLookupFailure{ProcError{ProcErrorKind::Adapter, "yt-dlp", "wlan9 is gone"}}},
         "wlan9 is gone", "wlan9 is gone"},
        {NoFolder{}, "Cannot write the video information: no private folder",
         "Die Videoinformationen können nicht geschrieben werden: kein privater Ordner"},
        {Unwritten{platform::IoError::make(platform::IoErrorKind::StorageFull, "disk full")},
         "Cannot write the video information: disk full",
         "Die Videoinformationen können nicht geschrieben werden: disk full"},
        // The program's own sentence of a file error is worded with the message.
        {Unwritten{platform::IoError::because(platform::IoErrorKind::NotFound,
                                              "no private folder for helper files")},
         "Cannot write the video information: no private folder for helper files",
         "Die Videoinformationen können nicht geschrieben werden: kein privater Ordner für die Dateien der "
         "Hilfsprogramme"},
        {Formats{FormatsFailure{}}, "yt-dlp gave no choice of formats",
         "yt-dlp hat keine Formate zur Auswahl geliefert"},
        {Formats{FormatsFailure{timeout}}, "yt-dlp took too long and was stopped",
         "yt-dlp hat zu lange gebraucht und wurde beendet"},
        {Gone{"137"}, "the page no longer offers format 137",
         "die Seite bietet das Format 137 nicht mehr an"},
    };
    for (const auto& c : cases) {
        // One error object serves all the checks below, which shows that the words are chosen when
        // it is read and not when it is made.
        const engine::RunError error = relookup_failure_message(c.failure);
        EXPECT_EQ(relookup_failure_text(c.failure), c.words);
        // Relies on English being active, so it has to run before the switch below and after the
        // reset of the previous round.
        EXPECT_EQ(engine::run_error_text(error), c.words);
        // Changes the active language beyond this call, so whatever is worded from here to the
        // reset comes out in German.
        i18n::apply_language_choice("de");
        EXPECT_EQ(engine::run_error_text(error), c.german);
        // Checked while German is still active; in English it could not tell a fixed log language
        // from the interface language.
        EXPECT_EQ(engine::run_error_log_text(error), c.words);  // the log stays English
        // The choice would otherwise carry over into the next row, whose first checks expect
        // English. The checks above are EXPECT and not ASSERT, so a mismatch does not return early
        // and skip this reset.
        i18n::set_active_language(i18n::kEnglishIndex);
    }
}

}  // namespace
}  // namespace kzo::tools
