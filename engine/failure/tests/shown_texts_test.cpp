/*
 * Checks the words made from a DownloadFailure: failure_text follows the active interface language
 * and wraps many values in direction isolates, while failure_log_text stays English. Small
 * builders make the deeply nested failures, and one_of_every_text gathers the list that the last
 * test words in nine languages. The active language is state the tests share, so the fixture sets
 * it to English around each of them, and tests that compare English again after a switch set it
 * back themselves.
 */
#include "engine/failure/failure_texts.hpp"

#include <gtest/gtest.h>

#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "json/codec.hpp"
#include "json/error_reason.hpp"
#include "json/reader.hpp"
#include "platform/files/file_lock.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

using namespace net;

// Builds an expected value with the left-to-right isolate, so that the expectations need not spell
// invisible marks. Where an expectation spells U+2068 instead, as around some service names and
// the length limits, the text uses the first-strong isolate, and this helper would not match.
std::string lri(std::string_view text) {
    return i18n::isolate_text(i18n::kLri, text);
}

// Builds a refusal by a service named Realbox. The fault's fourth field, the reason, is left out
// and keeps its default, so these faults speak through their kind and text.
DownloadFailure service(ServiceFaultKind kind, std::string text = {}) {
    return engine::fail::Refused{
        SiteError{SiteErrorKind::Service, "Realbox", ServiceFault{kind, std::move(text), {}}}};
}

// The refusal made here carries a CertInfo even when neither detail is given. That differs from a
// CertRefusal with std::nullopt, which one test below builds by hand to get the wording for an
// unknown cause.
DownloadFailure cert(CertProblem problem, bool self_signed = false, std::optional<std::string> expired = {}) {
    CertInfo info;
    info.self_signed = self_signed;
    info.expired_since = std::move(expired);
    return net::fail::Certificate{CertRefusal{problem, info}};
}

// The closing 2 is the version number, which shows up in "unsupported version 2"; the overlap and
// past-the-end sentences leave it out. The path has to match the one the resume test spells again.
DownloadFailure side_file_fault(ResumeStateFault fault) {
    return engine::fail::BadState{BadStateWhy::SideFile,
                                  ResumeStateError{"/d/a.bin.kzo.json", fault, {}, {}, 2}};
}

// The gap is the one field set and the error's kind keeps its default, so the Google Drive wording
// expected further down hangs on the gap.
DownloadFailure drive_gap(DriveGap gap) {
    SiteError error;
    error.gap = gap;
    return engine::fail::Refused{std::move(error)};
}

// One failure for every source text of the failure catalogue.
std::vector<DownloadFailure> one_of_every_text() {
    // The order carries no meaning, since the translation test pairs a failure with its own
    // English by index. Failures whose details can change the wording are listed more than once,
    // such as an untrusted certificate with and without self_signed.
    std::vector<DownloadFailure> all = {
        DownloadFailure::http({HttpErrorClass::TimedOut, {}}),
        DownloadFailure::http({HttpErrorClass::Connect, {"refused"}}),
        DownloadFailure::http({HttpErrorClass::Body, {}}),
        DownloadFailure::http({HttpErrorClass::Redirect, {}}),
        DownloadFailure::http({HttpErrorClass::Other, {}}),
        net::fail::Status{404},
        engine::fail::BotCheck{},
        net::fail::Throttled{503, {}},
        net::fail::BadRange{"x"},
        net::fail::ShortBody{},
        engine::fail::FileChanged{},
        net::fail::NoRanges{},
        engine::fail::BadState{engine::BadStateWhy::PartFileGone, {}},
        DownloadFailure::io(platform::IoError::from_errno(EIO)),
        engine::fail::NoSpace{1, 2},
        engine::fail::DiskFull{},
        engine::fail::TooBigForDrive{5, "FAT32"},
        net::fail::Cancelled{},
        net::fail::Adapter{AdapterError::down("eth0")},
        net::fail::Adapter{AdapterError::family(asio::ip::make_address("::1"), "eth0")},
        net::fail::Adapter{AdapterError::unbound("eth0")},
        net::fail::Adapter{AdapterError::not_supported("eth0", "FTP")},
        engine::fail::InUse{"/a"},
        engine::fail::DestinationUnavailable{"/a"},
        engine::fail::DriveGone{},
        engine::fail::PathTooLong{"/a"},
        engine::fail::GotWebPage{},
        engine::fail::NotTheFile{1, 2},
        net::fail::RangesUnavailable{},
        engine::fail::LinkExpired{},
        engine::fail::SlowConnection{},
        engine::fail::ChecksumMismatch{"MD5"},
        net::fail::FtpReply{550, "no"},
        net::fail::Net{NetKind::Tls, ""},
        net::fail::NoCertificates{},
        engine::fail::Refused{SiteError{SiteErrorKind::Drive, "quota", {}}},
        engine::fail::Refused{SiteError{SiteErrorKind::SignIn, "", {}}},
        engine::fail::Refused{SiteError{SiteErrorKind::NoAccess, "", {}}},
        engine::fail::Refused{SiteError{SiteErrorKind::Folder, "", {}}},
        engine::fail::Refused{SiteError{SiteErrorKind::NeedsBrowser, "Filebin", {}}},
        engine::fail::Refused{SiteError{SiteErrorKind::NotTaken, "Filebin", {}}},
        cert(CertProblem::Expired),
        cert(CertProblem::Expired, false, "2024-01-02"),
        cert(CertProblem::NotYetValid),
        cert(CertProblem::Untrusted),
        cert(CertProblem::Untrusted, true),
        cert(CertProblem::WrongName),
        cert(CertProblem::Revoked),
        cert(CertProblem::NotForWebsites),
        cert(CertProblem::Other),
    };
    // Changed is taken as the last kind and is included by the <=, so a kind added before it is
    // covered without a change here, but one added after it is not. The 14 is a method number,
    // which the Method text shows as LZMA.
    for (int z = 0; z <= static_cast<int>(ZipFaultKind::Changed); ++z) {
        all.push_back(engine::fail::Zip{ZipFault{static_cast<ZipFaultKind>(z), "detail", 14}});
    }
    // Stops short of Other, whose text is the service's own words and so has no translation to
    // compare. HelperStopped is pushed separately below.
    for (int k = 0; k < static_cast<int>(ServiceFaultKind::Other); ++k) {
        all.push_back(service(static_cast<ServiceFaultKind>(k), "a.bin"));
    }
    all.push_back(service(ServiceFaultKind::HelperStopped, {}));
    for (BadStateWhy why : {BadStateWhy::AddressUnreadable, BadStateWhy::PartFileShort})
        all.push_back(engine::fail::BadState{why, {}});
    // Unread and Unparsed are not in this list: they take their words from an I/O error or a JSON
    // error, which side_file_fault leaves empty. The tests on resume reasons and on the JSON
    // reader build them.
    for (ResumeStateFault fault : {ResumeStateFault::UnsupportedVersion, ResumeStateFault::PartsOverlap,
                                   ResumeStateFault::PartsPastEnd})
        all.push_back(side_file_fault(fault));
    for (DriveGap gap : {DriveGap::NoDownload, DriveGap::UnreadableForm}) all.push_back(drive_gap(gap));
    return all;
}

// A test that ends in German or French would change what the next one reads, so the language is
// reset on both sides. SetUp also covers a switch made by a test outside this fixture.
class ErrorTexts : public ::testing::Test {
  protected:
    void SetUp() override { i18n::set_active_language(i18n::kEnglishIndex); }
    // GoogleTest runs this even when an ASSERT has left the test early, so the tests need no reset
    // at their end.
    void TearDown() override { i18n::set_active_language(i18n::kEnglishIndex); }
};

TEST_F(ErrorTexts, EnglishTextsWithIsolatedValues) {
    struct Case {
        DownloadFailure error;
        std::string text;
    };
    // The rows show what happens to a cause. The "(os error 112)" tail and the full stop before it
    // are cut, and of several causes the last is shown: "Connection reset by peer", not "outer". A
    // failed connection shows no cause, even when it has one. With no CertInfo the text names both
    // a self-signed certificate and an unknown issuer, and a damaged ZIP's "bad offset 12" stays
    // out of the sentence.
    const std::vector<Case> cases = {
        {DownloadFailure::io(platform::IoError::make(
             platform::IoErrorKind::StorageFull, "There is not enough space on the disk. (os error 112)")),
         "disk error: There is not enough space on the disk"},
        {DownloadFailure::http(
             {HttpErrorClass::Connect, {"outer", "tcp connect error for https://a.example/"}}),
         "cannot connect to the server"},
        {DownloadFailure::http({HttpErrorClass::Body, {"outer", "Connection reset by peer (os error 104)"}}),
         "the connection was lost while receiving data (Connection reset by peer)"},
        {net::fail::Net{NetKind::Connect, " (os error 10061)"}, "cannot connect to the server"},
        {net::fail::Net{NetKind::Timeout, "no answer after 30 s."},
         "the server did not answer in time (no answer after 30 s)"},
        {net::fail::Status{404}, "the server answered " + lri("404 Not Found")},
        {net::fail::Throttled{429, std::chrono::seconds{3}},
         "the server is busy (" + lri("429 Too Many Requests") + "); try again later"},
        {net::fail::Cancelled{}, "cancelled"},
        {cert(CertProblem::Untrusted, true),
         "the site's security certificate is self-signed, so KZO can't be sure it's the real site (your "
         "browser "
         "warns about it too)"},
        {net::fail::Certificate{CertRefusal{CertProblem::Untrusted, std::nullopt}},
         "the site's security certificate isn't trusted (it's self-signed or from an unknown issuer), so KZO "
         "can't "
         "be sure it's the real site (your browser warns about it too)"},
        {engine::fail::Zip{ZipFault{ZipFaultKind::Damaged, "bad offset 12", 0}},
         "this ZIP's list of files is damaged: download the whole archive"},
    };
    // The rows have no name, so the failure's log text serves as the label of a mismatch.
    for (const auto& c : cases) EXPECT_EQ(failure_text(c.error), c.text) << failure_log_text(c.error);
}

// A method the reader cannot unpack is named as a person knows it; one without a name shows its number.
TEST_F(ErrorTexts, AZipMethodIsNamedInItsText) {
    // The fallback for 7 is "#7", isolated just like a name, which keeps the sign and the digits
    // in order inside a right-to-left sentence.
    const std::pair<std::uint16_t, std::string> cases[] = {
        {1, "Shrink"}, {6, "Implode"}, {9, "Deflate64"}, {12, "BZIP2"}, {14, "LZMA"}, {93, "Zstandard"},
        {95, "XZ"},    {98, "PPMd"},   {99, "AES"},      {7, "#7"},     {0, "#0"},
    };
    for (const auto& [method, name] : cases) {
        const DownloadFailure error = engine::fail::Zip{ZipFault{ZipFaultKind::Method, "", method}};
        EXPECT_EQ(failure_text(error), "this file is packed in a way KZO can't unpack from the server (" +
                                           lri(name) + "): download the whole archive");
    }
}

TEST_F(ErrorTexts, PathTooLongNamesTheLimitOfThePathRules) {
    const DownloadFailure error = engine::fail::PathTooLong{"/d/\xff.iso"};
    const std::string path = lri("/d/\xEF\xBF\xBD.iso");  // a byte that is not UTF-8 shows as U+FFFD
    // With long paths the limit concerns the file name, 255 characters, and the advice is to
    // shorten the name. The path is isolated apart from the number.
    EXPECT_EQ(failure_text(error, {.long_paths = true}),
              "the file name is too long: at most \u2068"
              "255\u2069 characters with the files saved while it downloads. Choose a "
              "shorter name (" +
                  path + ")");
    // Without options the wording has to be the long-path one, so this check holds where the
    // system's default allows long paths.
    EXPECT_EQ(failure_text(error), failure_text(error, {.long_paths = true}))
        << "this system allows long paths: no Windows limit is named";
    // Here the limit concerns the whole path, so the advice names the folder as well. Windows
    // counts 260 characters with the closing null, which leaves 259 to use.
    EXPECT_EQ(failure_text(error, {.long_paths = false}),
              "the path is too long for Windows: at most \u2068"
              "259\u2069 characters with the files saved while it downloads. "
              "Choose a shorter file name or folder (" +
                  path + ")");
}

TEST_F(ErrorTexts, ServiceAndAdapterTexts) {
    // In a sentence of the program's own the service name stands bare.
    EXPECT_EQ(service_fault_text("Realbox", {ServiceFaultKind::NotPremium, "", {}}),
              "Realbox: this needs a premium account");
    // For the service's own words both parts are isolated, the name by its first strong character
    // and the words left to right, since neither has a known direction.
    EXPECT_EQ(service_fault_text("Realbox", {ServiceFaultKind::Other, "quota", {}}),
              "\u2068Realbox\u2069: " + lri("quota"));
    // yt-dlp's stop reads as the words it was once given as.
    EXPECT_EQ(service_fault_text("yt-dlp", {ServiceFaultKind::HelperStopped, "", {}}),
              "\u2068yt-dlp\u2069: " + lri("yt-dlp stopped"));
    EXPECT_EQ(adapter_error_text(AdapterError::down("eth0")), "the network adapter eth0 is not connected");
}

// A helper's refusal keeps the catalogue message its layer gave: shown in the interface language as the
// failure is drawn, with the English it always had in the log, and two faults are one only when their
// messages are.
TEST_F(ErrorTexts, AHelpersRefusalFollowsTheInterfaceLanguage) {
    // The fault's text is empty, so the words can come from nothing but the message: a source
    // sentence with {format} and the value 137 to fill it.
    ServiceFault fault{ServiceFaultKind::HelperRefused, "", {}};
    fault.message = CatalogueMessage{"the page no longer offers format {format}", {{"format", "137"}}};
    const DownloadFailure failure = engine::fail::Refused{SiteError{SiteErrorKind::Service, "yt-dlp", fault}};
    EXPECT_EQ(failure_text(failure), "\u2068yt-dlp\u2069: " + lri("the page no longer offers format 137"))
        << "the English of the words it was once given as";
    i18n::apply_language_choice("de");
    // The failure object is the one built before the switch, so this holds only if the language is
    // read when the text is made and not when the fault is.
    EXPECT_EQ(failure_text(failure),
              "\u2068yt-dlp\u2069: " + lri("die Seite bietet das Format 137 nicht mehr an"));
    // German is still active here; the log must not follow it.
    EXPECT_EQ(failure_log_text(failure), "yt-dlp: the page no longer offers format 137");
    ServiceFault other = fault;
    // Nothing but the value changes, 137 to 22, while kind and source sentence stay equal, so the
    // comparison has to reach into the message's values.
    other.message->values = {{"format", "22"}};
    EXPECT_NE(fault, other);
    EXPECT_EQ(fault, ServiceFault(fault));
}

// The number is cut only where it closes the text: of two, the first stays in the middle, and one
// without its ")" is left whole. The full stop before a cut number goes too, as in "Access is
// denied."
TEST_F(ErrorTexts, OsErrorTextCutsTheLastNumber) {
    EXPECT_EQ(shown_os_error_text("Access is denied. (os error 5)"), "Access is denied");
    EXPECT_EQ(shown_os_error_text("a (os error 1) b (os error 2)"), "a (os error 1) b");
    EXPECT_EQ(shown_os_error_text("kept (os error 5"), "kept (os error 5");
}

TEST_F(ErrorTexts, GermanComesFromTheCatalogue) {
    i18n::apply_language_choice("de");
    // Stops the test if German did not become active, so that the lines below don't report a
    // language problem as wrong texts.
    ASSERT_EQ(i18n::active_language_code(), "de");
    EXPECT_EQ(failure_text(net::fail::Cancelled{}), "abgebrochen");
    EXPECT_EQ(failure_text(net::fail::Status{404}),
              "der Server hat mit " + lri("404 Not Found") + " geantwortet");
    // The cause "reset" is passed through untranslated and takes its place in the German sentence.
    EXPECT_EQ(failure_text(net::fail::Net{NetKind::Lost, "reset"}),
              "die Verbindung ist beim Empfangen der Daten abgebrochen (reset)");
}

// A part file another process holds fails with the program's own sentence, which the log keeps in English and
// the shown text words in the language active as it is shown.
TEST_F(ErrorTexts, ALockedFilesSentenceFollowsTheLanguageWhereShown) {
    // Locals are destroyed in reverse order, so the lock is let go before dir is; on Windows a
    // file that is still open generally can't be deleted.
    kzo::testing::TempDir dir;
    const std::filesystem::path path = dir.path() / "a.bin.lock";
    // The result must stay alive to the end of the test, as it is what makes the second attempt
    // fail.
    auto held = platform::FileLock::lock(path, platform::LockMode::ExclusiveTry);
    ASSERT_TRUE(held) << held.error().text;
    // The trying mode reports WouldBlock instead of waiting. A waiting mode would hang here, since
    // the lock is held by this same thread.
    auto second = platform::FileLock::lock(path, platform::LockMode::ExclusiveTry);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, platform::IoErrorKind::WouldBlock);
    // The error is wrapped once, with English active, and then worded in three languages, so the
    // sentence can't have been fixed as plain text at this point. The log also has a shorter
    // prefix, "disk:" against "disk error:".
    const DownloadFailure failure = DownloadFailure::io(second.error());
    EXPECT_EQ(failure_text(failure), "disk error: the file is locked by another process");
    i18n::apply_language_choice("de");
    EXPECT_EQ(failure_text(failure), "Datenträgerfehler: die Datei ist von einem anderen Prozess gesperrt");
    EXPECT_EQ(failure_log_text(failure), "disk: the file is locked by another process");
    i18n::apply_language_choice("fr");
    EXPECT_EQ(failure_text(failure), "erreur de disque : le fichier est verrouillé par un autre processus");
}

// A stopped download's reasons and Google Drive's fallbacks read as they always did in the log and in
// English, and in the interface language where they are shown.
TEST_F(ErrorTexts, ResumeAndDriveReasonsAreWordedWhereShown) {
    struct Case {
        DownloadFailure error;
        // Holds the reason without its "cannot resume: " prefix, which the loop adds.
        std::string log;
        std::string detail;         // inside the shown English text
        std::string german_detail;  // the same in German
    };
    // Has to equal the path inside side_file_fault, because rows made by that builder are compared
    // with texts made from this string.
    const std::string side = "/d/a.bin.kzo.json";
    // Takes a finished ResumeStateError, so that a row can carry the I/O error or the JSON error
    // that side_file_fault leaves empty.
    auto side_file = [&](ResumeStateError error) {
        return DownloadFailure(engine::fail::BadState{BadStateWhy::SideFile, std::move(error)});
    };
    // The system's wording of ENOENT differs between platforms, so it is taken from the same call
    // that fills the row instead of being spelled out.
    const std::string missing = platform::IoError::from_errno(ENOENT).text;
    const std::vector<Case> cases = {
        {side_file_fault(ResumeStateFault::UnsupportedVersion), side + ": unsupported version 2",
         side + ": unsupported version 2", side + ": nicht unterstützte Version 2"},
        {side_file_fault(ResumeStateFault::PartsOverlap), side + ": the resume state's parts overlap",
         side + ": the resume state's parts overlap",
         side + ": die Teile des Fortsetzungsstands überlappen sich"},
        {side_file_fault(ResumeStateFault::PartsPastEnd),
         side + ": the resume state's parts go past the file's end",
         side + ": the resume state's parts go past the file's end",
         side + ": die Teile des Fortsetzungsstands reichen über das Dateiende hinaus"},
        // The system's words stay as they were said; the JSON reader's reason is worded where it is shown.
        {side_file({side, ResumeStateFault::Unread, platform::IoError::from_errno(ENOENT), {}, 0}),
         side + ": " + missing, side + ": " + missing, side + ": " + missing},
        {side_file(
             {side, ResumeStateFault::Unparsed, {}, json::missing_field("url", json::Position{1, 12}), 0}),
         side + ": missing field `url` at line 1 column 12",
         side + ": missing field `url` at line 1 column 12",
         side + ": fehlendes Feld `url` in Zeile 1, Spalte 12"},
        {engine::fail::BadState{BadStateWhy::AddressUnreadable, {}},
         "the resume state's address can't be read", "the resume state's address can't be read",
         "die Adresse im Fortsetzungsstand ist nicht lesbar"},
        {engine::fail::BadState{BadStateWhy::PartFileGone, {}}, "the part file is gone",
         "the part file is gone", "die Teildatei ist nicht mehr da"},
        {engine::fail::BadState{BadStateWhy::PartFileShort, {}},
         "the part file is shorter than the resume state says",
         "the part file is shorter than the resume state says",
         "die Teildatei ist kürzer, als der Fortsetzungsstand angibt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(failure_log_text(c.error), "cannot resume: " + c.log);
        // Path and reason sit together in one isolate, so their order holds in a right-to-left
        // language.
        EXPECT_EQ(failure_text(c.error), "cannot resume: " + lri(c.detail));
        i18n::apply_language_choice("de");
        EXPECT_EQ(failure_text(c.error), "Fortsetzen nicht möglich: " + lri(c.german_detail));
        // The next row compares English first, so the switch to German has to be undone within the
        // loop.
        i18n::set_active_language(i18n::kEnglishIndex);
    }

    // This advice belongs to the shown text alone: it follows the isolated reason there, and the
    // log line ends with the bare reason.
    const std::string later =
        " (signing in to Google in your browser often helps; otherwise, try again later)";
    const std::string german_later =
        " (oft hilft es, sich im Browser bei Google anzumelden; sonst später noch einmal versuchen)";
    struct Gap {
        DriveGap gap;
        std::string english;
        std::string german;
    };
    for (const Gap& g :
         {Gap{DriveGap::NoDownload, "its page offers no download", "seine Seite bietet keinen Download an"},
          Gap{DriveGap::UnreadableForm, "its download form can't be read",
              "sein Download-Formular ist nicht lesbar"}}) {
        SCOPED_TRACE(g.english);
        EXPECT_EQ(failure_log_text(drive_gap(g.gap)), "Google Drive won't give this file now: " + g.english);
        EXPECT_EQ(failure_text(drive_gap(g.gap)),
                  "Google Drive won't give this file now: " + lri(g.english) + later);
        i18n::apply_language_choice("de");
        EXPECT_EQ(failure_text(drive_gap(g.gap)),
                  "Google Drive gibt diese Datei gerade nicht heraus: " + lri(g.german) + german_later);
        i18n::set_active_language(i18n::kEnglishIndex);
    }
}

// The JSON reader's reason in a side file it refused is worded where it is shown, what it names as it was;
// a message of a reader's own stays as it was said. The log keeps the reader's English.
TEST_F(ErrorTexts, TheJsonReadersReasonIsWordedWhereShown) {
    struct Case {
        json::Error error;
        std::string german;
    };
    // Columns count from 1: in "[1,]" column 4 is the bracket after the comma, and the unclosed
    // object has six characters, so its end is reported at column 6. What the reader names, such
    // as u64 or "an array of length 4", stays English inside the German sentence. The field named
    // {url} shows that braces in a value are not taken for a placeholder.
    const Case cases[] = {
        {json::parse("[1,]").error(), "Komma am Ende in Zeile 1, Spalte 4"},
        {json::parse("{\"a\":1").error(), "Dateiende beim Lesen eines Objekts in Zeile 1, Spalte 6"},
        {json::invalid_type(json::Value(std::string("x")), "u64"),
         "ungültiger Typ: string \"x\", erwartet: u64"},
        {json::invalid_length(3, "an array of length 4", json::Position{2, 9}),
         "ungültige Länge 3, erwartet: an array of length 4 in Zeile 2, Spalte 9"},
        {json::missing_field("{url}", std::nullopt), "fehlendes Feld `{url}`"},
        {json::Error{"not UTF-8", std::nullopt}, "not UTF-8"},
        // The kind tells, not the text: a message of its own that reads as a sentence is said as it was.
        {json::Error{"expected value", json::Position{1, 3}}, "expected value in Zeile 1, Spalte 3"},
    };
    const std::string side = "/d/a.bin.kzo.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.text());
        const DownloadFailure error(engine::fail::BadState{
            BadStateWhy::SideFile, ResumeStateError{side, ResumeStateFault::Unparsed, {}, c.error, 0}});
        // The English is built from the reader's own text(), so the shown sentence and the
        // reader's wording can't drift apart unnoticed.
        EXPECT_EQ(failure_text(error), "cannot resume: " + lri(side + ": " + c.error.text()));
        i18n::apply_language_choice("de");
        EXPECT_EQ(failure_text(error), "Fortsetzen nicht möglich: " + lri(side + ": " + c.german));
        // Checked before the switch back, because a log text that followed the language would look
        // right under English.
        EXPECT_EQ(failure_log_text(error), "cannot resume: " + side + ": " + c.error.text());
        i18n::set_active_language(i18n::kEnglishIndex);
    }
}

// Every reason's sentence, and the place's, is a row of every shipped language.
TEST_F(ErrorTexts, EveryShippedLanguageTranslatesEveryJsonReason) {
    // The sentence that adds the place is not tied to a kind, so it is listed by hand ahead of the
    // kinds' own.
    std::vector<std::string_view> sources{"{problem} at line {line} column {column}"};
    // Kind 0 is skipped, and the loop below requires a non-empty source from the others.
    // DuplicateField is taken as the last kind, so the bound has to move if one is added after it.
    for (int k = 1; k <= static_cast<int>(json::ErrorKind::DuplicateField); ++k)
        sources.push_back(json::error_source(static_cast<json::ErrorKind>(k)));
    for (const std::string_view code : {"de", "fr", "es", "pt-br", "pl", "ru", "ar", "zh-hans", "ja"}) {
        i18n::apply_language_choice(code);
        ASSERT_EQ(i18n::active_language_code(), code);
        for (const std::string_view source : sources) {
            ASSERT_FALSE(source.empty());
            // A source without a row comes back as it was, so a result that differs proves that
            // the row exists. A row that merely repeats the English would fail as well.
            EXPECT_NE(i18n::translate_with_context(i18n::language_index(), net::kFailureContext, source),
                      source)
                << code << ": " << source;
        }
    }
}

// A debrid service's fault that is the program's own reason keeps no words: the log says its English sentence
// as it always read and a window words it in the interface language, as the same sentence given as text.
TEST_F(ErrorTexts, ADebridServicesOwnReasonsAreEnglishInTheLogAndTranslatedWhereShown) {
    using R = ServiceReason;
    const struct {
        R reason;
        // Empty except for KeyOnly, where it is the name put into the sentence and not a sentence
        // itself.
        std::string text;
        std::string english;
    } cases[] = {
        {R::Unreadable, "", "an answer KZO can't read"},
        {R::NoFile, "", "the service gave no file for this link"},
        {R::BadId, "", "the service gave an id KZO can't use"},
        {R::BadLink, "", "the service gave a link KZO can't read"},
        {R::NoFilesListed, "", "the service listed no files for the torrent"},
        {R::NothingChosen, "", "no file of the torrent is chosen"},
        {R::Unsupported, "", "this file host isn't supported"},
        {R::CodeExpired, "", "the code expired: sign in again"},
        {R::KeyOnly, "Realbox", "Realbox signs in with its API key"},
        {R::Cancelled, "", "cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        const ServiceFault fault{ServiceFaultKind::Other, c.text, {}, c.reason};
        EXPECT_EQ(fmt_service_fault(fault), c.english);
        // The reason is the fault: the service's words that read as its sentence are another fault.
        EXPECT_EQ(fault, (ServiceFault{ServiceFaultKind::Other, c.text, {}, c.reason}));
        EXPECT_NE(fault, (ServiceFault{ServiceFaultKind::Other, c.english, {}}));
        // Needs a reason that differs from the row's own: NoFile serves for the other rows, and
        // the NoFile row is compared with BadId.
        EXPECT_NE(fault,
                  (ServiceFault{
                      ServiceFaultKind::Other, c.text, {}, c.reason == R::NoFile ? R::BadId : R::NoFile}));
        // Shown with the same direction marks as the sentence once given as text.
        EXPECT_EQ(service_fault_text("Realbox", fault),
                  service_fault_text("Realbox", {ServiceFaultKind::Other, c.english, {}}));
        // The isolates were compared just above, so they are stripped here and the words alone are
        // checked through the longer way, from a whole failure.
        EXPECT_EQ(i18n::strip_isolates(failure_text(
                      engine::fail::Refused{SiteError{SiteErrorKind::Service, "Realbox", fault}})),
                  "Realbox: " + c.english);
    }
    i18n::apply_language_choice("de");
    ASSERT_EQ(i18n::active_language_code(), "de");
    // With Other and an empty text, the reason in the fourth field is the sole source of the
    // German words.
    EXPECT_EQ(
        i18n::strip_isolates(service_fault_text("Realbox", {ServiceFaultKind::Other, "", {}, R::Unreadable})),
        "Realbox: eine Antwort, die KZO nicht lesen kann");
    i18n::set_active_language(i18n::kEnglishIndex);
}

// The sentences a debrid transfer's row shows for a fault (its log's English) have rows in every shipped
// language, in the failure texts' context or the default one, where the row looks them up.
TEST_F(ErrorTexts, EveryShippedLanguageTranslatesEveryServiceFaultSentence) {
    std::vector<ServiceFault> faults;
    // Other is left out because it has no sentence without a reason; the next loop adds it once
    // for each reason. HelperStopped is taken as the last kind.
    for (int k = 0; k <= static_cast<int>(ServiceFaultKind::HelperStopped); ++k)
        if (k != static_cast<int>(ServiceFaultKind::Other))
            faults.push_back({static_cast<ServiceFaultKind>(k), "a.mkv", {}});
    // Starts at 0, so the value 0 is a reason like the rest. The text "Realbox" is there for the
    // sentence that takes a name.
    for (int r = 0; r <= static_cast<int>(ServiceReason::Cancelled); ++r)
        faults.push_back({ServiceFaultKind::Other, "Realbox", {}, static_cast<ServiceReason>(r)});
    for (const std::string_view code : {"de", "fr", "es", "pt-br", "pl", "ru", "ar", "zh-hans", "ja"}) {
        i18n::apply_language_choice(code);
        ASSERT_EQ(i18n::active_language_code(), code);
        for (const ServiceFault& fault : faults) {
            const std::string_view source = service_fault_source(fault).value_or("");
            EXPECT_NE(i18n::translate_with_context(i18n::language_index(), kFailureContext, source), source)
                << code << ": " << source;
        }
    }
    i18n::set_active_language(i18n::kEnglishIndex);
    // The service's own words are no catalogue sentence, so there is no source to look up, which
    // is told apart from a reason's sentence by std::nullopt.
    EXPECT_EQ(service_fault_source({ServiceFaultKind::Other, "quota", {}}), std::nullopt);
}

// Every shipped language translates every failure text: a source text mistyped here or in a catalogue shows
// up as English.
TEST_F(ErrorTexts, EveryShippedLanguageTranslatesEveryText) {
    const auto errors = one_of_every_text();
    // Has to be filled before the first switch, since failure_text follows the active language and
    // the list would otherwise be compared with itself.
    std::vector<std::string> english;
    for (const auto& e : errors) english.push_back(failure_text(e));
    int languages = 0;
    for (const std::string_view code : {"de", "fr", "es", "pt-br", "pl", "ru", "ar", "zh-hans", "ja"}) {
        i18n::apply_language_choice(code);
        ASSERT_EQ(i18n::active_language_code(), code);
        ++languages;
        for (std::size_t k = 0; k < errors.size(); ++k) {
            const std::string text = failure_text(errors[k]);
            // "{service}: {message}" reads the same in most languages.
            const auto* refused = errors[k].get<engine::fail::Refused>();
            if (refused && refused->error.kind == SiteErrorKind::Service &&
                refused->error.fault.kind == ServiceFaultKind::Other) {
                continue;
            }
            // Marks are stripped from both sides, or a text that differs in its isolates alone
            // would pass as translated.
            EXPECT_NE(i18n::strip_isolates(text), i18n::strip_isolates(english[k]))
                << code << ": " << english[k];
        }
    }
    // Nine is the number of codes in the list above, so dropping one from it fails here instead of
    // quietly narrowing the check.
    EXPECT_GE(languages, 9);
}

}  // namespace
}  // namespace kzo::engine
