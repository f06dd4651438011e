// A move's failure is made on the move's thread and said where its outcome is read: in the interface language
// of that moment for the download's log and the notice, in English for the program log.
#include "app/core/ports/move_failure.hpp"

#include <gtest/gtest.h>

#include "i18n/active_language.hpp"

namespace kzo::app {
namespace {

// Each failure value is built once and then worded twice, under English and under German, so the
// test holds only if the words are chosen when the text is asked for. The log text has to ignore
// the active language.
TEST(MoveFailure, IsShownInTheInterfaceLanguageAndLoggedInEnglish) {
    using Kind = MoveRefusal::Kind;
    struct Case {
        MoveFailure failure;
        std::string english;  // shown and logged alike
        // Repeats the English where the shown text is expected to stay the same under German.
        std::string german;
    };
    // Paths are expected inside Unicode isolates, U+2066 or U+2068 closed by U+2069, which keep
    // their direction apart from the sentence around them. PathTaken shows just the last
    // component: /downloads/a.bin.kzo.json gives a.bin.kzo.json.
    const Case cases[] = {
        {MoveRefusal{Kind::NameTaken}, "a file of that name is already there",
         "dort gibt es schon eine Datei dieses Namens"},
        {MoveRefusal{Kind::FolderToOtherDrive}, "a folder can't be moved to another drive",
         "a folder can't be moved to another drive"},
        {MoveRefusal{Kind::Gone}, "the file is not there any more", "die Datei ist nicht mehr da"},
        {MoveRefusal{Kind::CopyShort}, "the copy came out short", "die Kopie ist zu kurz geraten"},
        {MoveRefusal{Kind::NameUnusable}, "the new name can't be used", "the new name can't be used"},
        {MoveRefusal{Kind::ListUnsaved}, "the download list was not saved in time",
         "die Download-Liste wurde nicht rechtzeitig gespeichert"},
        {FolderUnreachable{"/media/usb/films"}, "its folder \u2066/media/usb/films\u2069 can't be reached",
         "its folder \u2066/media/usb/films\u2069 can't be reached"},
        {PathTaken{"/downloads/a.bin.kzo.json"}, "\u2068a.bin.kzo.json\u2069 is already there",
         "\u2068a.bin.kzo.json\u2069 is already there"},
        {MoveWords{"Read-only file system"}, "Read-only file system", "Read-only file system"},
        {FileError{platform::IoError::from_errno(EROFS)}, platform::os_error_text(EROFS),
         platform::os_error_text(EROFS)},
    };
    for (const Case& c : cases) {
        // The rows share the same checks, so the trace tells which one failed.
        SCOPED_TRACE(c.english);
        EXPECT_EQ(move_failure_text(c.failure), c.english);
        EXPECT_EQ(move_failure_log_text(c.failure), c.english);
        i18n::apply_language_choice("de");
        const std::string shown = move_failure_text(c.failure);
        const std::string logged = move_failure_log_text(c.failure);
        // The language stays set between rows, and the next row's first checks expect English.
        // Both texts are therefore captured under German and English is restored before they are
        // compared.
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(shown, c.german);
        EXPECT_EQ(logged, c.english);
    }
}

TEST(MoveFailure, AShortfallIsShownWithTheLanguagesSizesAndLoggedWithPlainOnes) {
    // The needed bytes come first, then the free ones: 3 * 1024 * 1024 = 3145728 is logged as 3.00
    // MB, so a MB here is 1024 * 1024 bytes.
    const MoveFailure failure = SpaceShortfall{3 * 1024 * 1024, 1024 * 1024};
    // Checks that the shown text is shortfall_text's own, without fixing its words here.
    EXPECT_EQ(move_failure_text(failure), shortfall_text(SpaceShortfall{3 * 1024 * 1024, 1024 * 1024}));
    i18n::apply_language_choice("de");
    const std::string logged = move_failure_log_text(failure);
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(logged, "there isn't enough free space there (3.00 MB needed, 1.00 MB free)");
}

// The notice's frame and its reason are both worded where it is shown; a thread not given is the system's
// words.
TEST(CouldNotMove, FramesTheReasonInTheLanguageShownAndInEnglishInTheLog) {
    struct Case {
        NoticeText text;
        std::string english;  // shown and logged alike
        std::string german;
    };
    // Taken from the same code and category as the second row, so the system's wording is not
    // hard-coded.
    const std::string no_thread = std::error_code(EAGAIN, std::generic_category()).message();
    // The notices are made while English is active, so a German frame later proves that shown()
    // words them on each call.
    const Case cases[] = {
        {could_not_move(MoveRefusal{MoveRefusal::Kind::Gone}),
         "The file could not be moved: the file is not there any more",
         "Die Datei konnte nicht verschoben werden: die Datei ist nicht mehr da"},
        {could_not_move(platform::ThreadStartFailure{std::error_code(EAGAIN, std::generic_category())}),
         "The file could not be moved: " + no_thread,
         "Die Datei konnte nicht verschoben werden: " + no_thread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(c.text.shown(), c.english);
        i18n::apply_language_choice("de");
        const std::string shown = c.text.shown();
        const std::string logged = c.text.logged();
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(shown, c.german);
        EXPECT_EQ(logged, c.english);
    }
}

}  // namespace
}  // namespace kzo::app
