#include "i18n/io_error_text.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "platform/files/fs_helpers.hpp"

namespace kzo::i18n {
namespace {

using platform::IoError;
using platform::IoErrorKind;

class IoErrorText : public ::testing::Test {
  protected:
    void SetUp() override { set_active_language(kEnglishIndex); }
    void TearDown() override { set_active_language(kEnglishIndex); }
};

std::string fsi(std::string_view value) {
    return isolate_text(kFsi, value);
}

// The program's own sentences are worded in the interface language where shown; their text, which the log
// and the stored files keep, is the English they always were; the system's words stay as they came.
TEST_F(IoErrorText, OwnSentencesAreTranslatedAndTheTextStaysEnglish) {
    struct Case {
        const char* language;
        IoError error;
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"de", IoError::because(IoErrorKind::WouldBlock, "the file is locked by another process"),
         "the file is locked by another process", "die Datei ist von einem anderen Prozess gesperrt"},
        {"de",
         IoError::because(IoErrorKind::NotFound, "program not found on PATH: {program}",
                          {{"program", "ffmpeg"}}),
         "program not found on PATH: ffmpeg", "Programm nicht im PATH gefunden: ffmpeg"},
        {"fr",
         IoError::because(IoErrorKind::InvalidInput, "cannot save {path}: too many levels of symbolic links",
                          {{"path", "/d/a.json"}}),
         "cannot save /d/a.json: too many levels of symbolic links",
         "impossible d’enregistrer /d/a.json\u00a0: trop de niveaux de liens symboliques"},
        // A row of the default context serves as well.
        {"ja", IoError::because(IoErrorKind::InvalidInput, "not a Unicode path"), "not a Unicode path",
         "Unicode のパスではありません"},
        // In a right-to-left sentence the value is isolated.
        {"ar",
         IoError::because(IoErrorKind::PermissionDenied, "program is not executable: {program}",
                          {{"program", "/usr/bin/7z"}}),
         "program is not executable: /usr/bin/7z", "البرنامج غير قابل للتنفيذ: " + fsi("/usr/bin/7z")},
        // A value marked as a catalogue text is worded with the sentence; the others stay as they are.
        {"de",
         IoError::because(IoErrorKind::InvalidInput, "{name}: {reason}",
                          {{"name", "through a link"}, {"reason", "empty name"}}, {"reason"}),
         "through a link: empty name", "through a link: leerer Name"},
        {"en", IoError::because(IoErrorKind::InvalidData, "corrupt Deflate data"), "corrupt Deflate data",
         "corrupt Deflate data"},
        // In English a right-to-left value is shown as the error's text always read, without isolates.
        {"en",
         IoError::because(IoErrorKind::NotFound, "program not found on PATH: {program}",
                          {{"program", "\u05db\u05dc\u05d9"}}),
         "program not found on PATH: \u05db\u05dc\u05d9", "program not found on PATH: \u05db\u05dc\u05d9"},
        {"de", IoError::from_errno(ENOENT), "No such file or directory (os error 2)",
         "No such file or directory (os error 2)"},
        {"de", IoError::make(IoErrorKind::Other, "the lock file keeps being replaced"),
         "the lock file keeps being replaced", "the lock file keeps being replaced"},
    };
    for (const Case& c : cases) {
        apply_language_choice(c.language);
        EXPECT_EQ(c.error.text, c.text) << c.text;
        EXPECT_EQ(io_error_text(c.error), c.shown) << c.language << ": " << c.text;
    }
}

// A file longer than a reader takes: the limit reads as it always did in English, the text keeps that, and
// in another language the size is worded in that language's units.
TEST_F(IoErrorText, ALimitIsShownInTheLanguagesUnits) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kzo-io-limit-" + std::to_string(::getpid()));
    std::ofstream(file, std::ios::binary) << std::string(5 << 20, 'x');
    struct Case {
        std::uint64_t limit;
        std::string english;
        std::string russian;
    };
    const Case cases[] = {
        {4 << 20, "4 MiB", "4 \u041c\u0438\u0411"},
        {64 << 10, "64 KiB", "64 \u041a\u0438\u0411"},
        {100, "100 bytes", "100 \u0431\u0430\u0439\u0442"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        set_active_language(kEnglishIndex);
        const auto read = platform::read_regular_file(file, c.limit);
        ASSERT_FALSE(read);
        const std::string english = "larger than the " + c.english + " such a file may have";
        EXPECT_EQ(read.error().text, english);
        EXPECT_EQ(io_error_text(read.error()), english);
        apply_language_choice("ru");
        EXPECT_EQ(io_error_text(read.error()),
                  "\u0431\u043e\u043b\u044c\u0448\u0435 " + c.russian +
                      ", \u0434\u043e\u043f\u0443\u0441\u0442\u0438\u043c\u044b\u0445 \u0434\u043b\u044f "
                      "\u0442\u0430\u043a\u043e\u0433\u043e \u0444\u0430\u0439\u043b\u0430");
        EXPECT_EQ(read.error().text, english);
    }
    std::filesystem::remove(file);
}

// A text made anew from a reasoned error is no longer its sentence: it is shown as it reads.
TEST_F(IoErrorText, ANewTextDropsTheReason) {
    apply_language_choice("de");
    const IoError locked = IoError::because(IoErrorKind::WouldBlock, "the file is locked by another process");
    const IoError wrapped = locked.with_text("/d/x.lock: " + locked.text);
    EXPECT_FALSE(wrapped.reason);
    EXPECT_EQ(wrapped.kind, IoErrorKind::WouldBlock);
    EXPECT_EQ(io_error_text(wrapped), "/d/x.lock: the file is locked by another process");
    IoError edited = locked;
    edited.text += " (left as /d/x)";
    EXPECT_EQ(io_error_text(edited), "the file is locked by another process (left as /d/x)");
}

}  // namespace
}  // namespace kzo::i18n
