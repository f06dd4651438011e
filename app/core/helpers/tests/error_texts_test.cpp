/*
 * Checks how install failures are worded for users in English and German, and how they are written
 * to the log. Small builders make InstallError values by hand, while the later tests run real
 * steps, such as rollbacks, release lookups and saves in a temporary folder, and collect the
 * errors they return. Expected texts are put together from shared pieces that hold the same
 * invisible isolate characters as the real messages. The active language is state shared by the
 * tests: English is expected first, then a German guard switches it until its scope ends. Errors
 * are built before that switch, so a passing German check shows that words are chosen when the
 * text is asked for, not when the failure happens.
 */
#include "app/core/view/jobs/error_texts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "app/core/helpers/jobs.hpp"
#include "app/core/view/jobs/install_failure.hpp"
#include "app/core/view/setup/update_failure.hpp"
#include "engine/failure/download_failure.hpp"
#include "i18n/active_language.hpp"
#include "platform/files/io_error.hpp"
#include "safesave/safe_save.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/checksums.hpp"
#include "tools/helpers/installers/installers.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/releases/builds_list.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::app {
namespace {

using tools::InstallError;
using tools::InstallKind;

// The code picks the wording: 403 and 429 are expected to read as too many requests with advice to
// wait an hour, while 404 reads as a plain answer with advice to try later.
InstallError status(std::uint16_t code) {
    return InstallError::download("example.test", engine::DownloadFailure(net::fail::Status{code}));
}
// Serves as a failure of its own and as the inner cause of a list that could not be downloaded, so
// both expect the words "did not answer in time".
InstallError timed_out() {
    return InstallError::download(
        "example.test", engine::DownloadFailure::http(net::HttpError{net::HttpErrorClass::TimedOut, {}}));
}

// A client failure of no known kind whose innermost cause is `cause`.
InstallError other_failure(std::string cause) {
    // Causes run from the outermost to the innermost, so `cause` must stay last. The outer "while
    // sending" must not reach the message: "the reply head was odd. (os error 71)" is expected to
    // show as "the reply head was odd", without the full stop and the system's number.
    return InstallError::download(
        "example.test", engine::DownloadFailure::http(
                            net::HttpError{net::HttpErrorClass::Other, {"while sending", std::move(cause)}}));
}

// U+2066 and U+2069 open and close a left-to-right isolate, which keeps the host's characters in
// order inside right-to-left text. They are invisible, so two strings that look alike in a failed
// check may differ just by them.
const std::string kHost = "\u2066example.test\u2069";
// The tail names yt-dlp, so it fits just those checks that pass "yt-dlp" as the program. It starts
// in lower case because it follows "or".
const std::string kTail = "download yt-dlp yourself and choose it in Helpers \u2192 Use another program.";

// A value that holds isolates is isolated as a whole where it is placed.
std::string fsi(const std::string& text) {
    // U+2068 isolates text whose direction is taken from its first strong character, unlike the
    // fixed left-to-right isolate round the host. The closing U+2069 must balance it, also when
    // isolates are nested.
    return "\u2068" + text + "\u2069";
}
// Both halves are wrapped and the full stop stays between them, outside the isolates. This form is
// for problems that hold an isolated value, such as the host. A problem without one, such as the
// checksum case, is expected as plain text followed by ". " and the advice.
std::string joined(const std::string& problem, const std::string& advice) {
    return fsi(problem) + ". " + fsi(advice);
}

// A client failure of `kind` without causes.
InstallError client_failure(net::HttpErrorClass kind) {
    // With no causes given, the wording can rest on the kind alone: Connect is expected to read
    // "could not be reached" and Body "was cut short".
    return InstallError::download("example.test", engine::DownloadFailure::http(net::HttpError{kind, {}}));
}

InstallError builds_list(InstallKind kind, tools::BuildsListKind list, std::string text = {}) {
    tools::BuildsListError error;
    error.kind = list;
    error.text = std::move(text);
    // The message of an unavailable list quotes the failure beneath it, and its advice follows
    // that failure too: a time-out inside leads to the proxy advice, where the other list failures
    // lead to "Try again later".
    if (list == tools::BuildsListKind::Unavailable) error.inner = std::make_shared<InstallError>(timed_out());
    // The members are filled by position, and the list's error is the sixth of seven. A member
    // added or moved in InstallError shifts this line and the other brace-built errors here.
    return InstallError{kind, {}, {}, {}, {}, std::move(error), {}};
}

// Switches the active language to German for as long as the object lives. The destructor also runs
// when a failed ASSERT returns early, so a failing test doesn't leave German on for the tests
// after it.
struct German {
    German() { i18n::apply_language_choice("de"); }
    // Goes back to English, not to whatever was active before. Guards therefore must not be
    // nested: the end of an inner one would leave the rest of the outer scope in English.
    ~German() { i18n::set_active_language(i18n::kEnglishIndex); }
    // A copy would have its own destructor, and the first of the two to end would switch back to
    // English while the other still stands for German.
    German(const German&) = delete;
    German& operator=(const German&) = delete;
};

// Starts in lower case since it follows "oder". The verb "aus" closes the sentence, so the menu
// path stands in the middle and the text can't be cut after the arrow as the English one could.
const std::string kTailDe =
    "laden Sie yt-dlp selbst herunter und wählen Sie es unter Hilfsprogramme \u2192 "
    "Anderes Programm verwenden aus.";
// These strings are built at start-up, from top to bottom within the file. A piece must stand
// above whatever uses it, and the pieces must stand above the table of cases, or an unfinished
// string would be read.
const std::string kLaterDe = "Versuchen Sie es später noch einmal oder " + kTailDe;
// Here the advice is two sentences, so "Oder" opens the second one with a capital letter, unlike
// in kLaterDe.
const std::string kProxyDe =
    "Wenn Sie einen Proxy verwenden, stellen Sie ihn unter Optionen \u2192 Proxy ein. Oder " + kTailDe;
// Expected where the answer or the file itself was at fault: a 404, a bad checksum, a download cut
// short, or a list that was fetched but refused.
const std::string kLater = "Try again later, or " + kTail;
// Expected for failures to connect when no proxy is set, and for a failed secure connection even
// when one is. A time-out through a set proxy gets other advice, to check that proxy.
const std::string kProxy = "If you use a proxy, set it in Options \u2192 Proxy / Socks. Or " + kTail;

using BL = tools::BuildsListKind;
// Used for 403 and 429, with a proxy or without: the server did answer, so the proxy isn't to
// blame and the advice doesn't mention it.
const std::string kWait = "Try again in an hour, or " + kTail;
const std::string kWaitDe = "Versuchen Sie es in einer Stunde noch einmal oder " + kTailDe;
// Ends in a space so that a case can add its verb directly, as in kFfmpegDe + "ist älter als ...".
// The renderers' piece below works the same way.
const std::string kFfmpegDe = "die Liste geprüfter ffmpeg-Builds von KZO ";
const std::string kMesaDe = "die Liste geprüfter Software-Renderer von KZO ";

// One failure with the full text expected for it, problem and advice together, as worded for the
// program "yt-dlp". The fields are filled by position in the table, so their order is fixed by it.
struct Case {
    // Printed when a check fails, to tell which row it was; it takes no part in the comparison.
    const char* label;
    InstallError error;
    // The address as a user reads it, such as "proxy.lan:80", not a URL. Empty means that no proxy
    // is in use.
    std::optional<std::string> proxy;
    // Includes the isolate characters. A failure without advice, such as a bad signature, has just
    // the problem here and no full stop.
    std::string message;
    std::string german;
};
// Every kind of install failure with its message in English, exactly as it always read, and in German.
const Case kCases[] = {
    {"403", status(403), std::nullopt,
     joined(kHost + " refused the request (\u2066403\u2069): too many requests from your network for now",
            kWait),
     joined(
         kHost + " hat die Anfrage abgelehnt (\u2066403\u2069): vorerst zu viele Anfragen aus Ihrem Netzwerk",
         kWaitDe)},
    {"429 with a proxy", status(429), "proxy.lan:80",
     joined(kHost + " refused the request (\u2066429\u2069): too many requests from your network for now",
            kWait),
     joined(
         kHost + " hat die Anfrage abgelehnt (\u2066429\u2069): vorerst zu viele Anfragen aus Ihrem Netzwerk",
         kWaitDe)},
    {"404", status(404), std::nullopt, joined(kHost + " answered \u2066404\u2069", kLater),
     joined(kHost + " antwortete mit \u2066404\u2069", kLaterDe)},
    {"time-out", timed_out(), std::nullopt, joined(kHost + " did not answer in time", kProxy),
     joined(kHost + " hat nicht rechtzeitig geantwortet", kProxyDe)},
    {"time-out through a proxy", timed_out(), "proxy.lan:80",
     joined("could not connect through the proxy \u2066proxy.lan:80\u2069",
            "Check the proxy in Options \u2192 Proxy / Socks, or " + kTail),
     joined("keine Verbindung über den Proxy \u2066proxy.lan:80\u2069 möglich",
            "Prüfen Sie den Proxy unter Optionen \u2192 Proxy oder " + kTailDe)},
    {"no advice, no full stop", InstallError::plain(InstallKind::BadSignature), std::nullopt,
     "the release's checksum list is not signed by its publisher's key",
     "die Prüfsummenliste des Releases ist nicht mit dem Schlüssel seines Herausgebers signiert"},
    {"checksum", InstallError::plain(InstallKind::BadChecksum), std::nullopt,
     "the downloaded program doesn't match its signed checksum. " + kLater,
     "das heruntergeladene Programm passt nicht zu seiner signierten Prüfsumme. " + kLaterDe},
    {"missing", InstallError::plain(InstallKind::Missing, "yt-dlp after its install"), std::nullopt,
     "the release has no \u2066yt-dlp after its install\u2069",
     "im Release fehlt: \u2066yt-dlp after its install\u2069"},
    {"absent: not the release's, no advice",
     InstallError::plain(InstallKind::Absent, "key in this build to check gallery-dl's releases with"),
     std::nullopt, "there is no key in this build to check gallery-dl's releases with",
     "nicht vorhanden: key in this build to check gallery-dl's releases with"},
    {"busy", InstallError::plain(InstallKind::Busy, "yt-dlp"), std::nullopt,
     "yt-dlp is being downloaded already: try again in a moment",
     "yt-dlp wird bereits heruntergeladen: Versuchen Sie es gleich noch einmal"},
    {"too old", InstallError::too_old("Node.js", "21.7.3", "22.0.0"), std::nullopt,
     "Node.js 21.7.3 is too old: KZO needs 22.0.0 or newer",
     "Node.js 21.7.3 ist zu alt: KZO braucht 22.0.0 oder neuer"},
    {"disk", InstallError::io_text("No space left on device (os error 28)"), std::nullopt,
     "its files could not be written: No space left on device (os error 28)",
     "seine Dateien konnten nicht geschrieben werden: No space left on device (os error 28)"},
    {"the client's words stay as they came", InstallError::http("the signature does not match"), std::nullopt,
     "the signature does not match", "the signature does not match"},
    {"release data", InstallError::plain(InstallKind::BadRelease, "index.json: no files"), std::nullopt,
     "its release information is not as expected: index.json: no files",
     "seine Release-Angaben sind nicht wie erwartet: index.json: no files"},
    {"not the program", InstallError::plain(InstallKind::NotTheProgram, "Node.js"), std::nullopt,
     "this program isn't Node.js", "dieses Programm ist nicht Node.js"},
    {"the adapter's failure in the engine's words",
     InstallError{
         InstallKind::Adapter, {}, {}, {}, engine::DownloadFailure(engine::fail::FileChanged{}), {}, {}},
     std::nullopt, "the file changed on the server", "die Datei hat sich auf dem Server geändert"},
    {"a full disk while downloading is no network failure",
     InstallError::download("example.test", engine::DownloadFailure(engine::fail::DiskFull{})),
     "proxy.lan:80", "the disk is full", "der Datenträger ist voll"},
    {"name not found", other_failure("dns error: failed to lookup address information"), std::nullopt,
     joined(kHost + " could not be found: no connection, or a network that blocks it", kProxy),
     joined(kHost + " wurde nicht gefunden: keine Verbindung oder ein Netzwerk, das den Zugriff sperrt",
            kProxyDe)},
    {"refused, no proxy", other_failure("Connection refused (os error 111)"), std::nullopt,
     joined(kHost + " refused the connection: a firewall, or a network that blocks it", kProxy),
     joined(kHost + " hat die Verbindung abgelehnt: eine Firewall oder ein Netzwerk, das den Zugriff sperrt",
            kProxyDe)},
    {"cut", other_failure("Connection reset by peer (os error 104)"), std::nullopt,
     joined("the connection to " + kHost + " was cut: a firewall, or a network that blocks it", kProxy),
     joined("die Verbindung zu " + kHost +
                " wurde unterbrochen: eine Firewall oder ein Netzwerk, das den Zugriff sperrt",
            kProxyDe)},
    {"unreachable", client_failure(net::HttpErrorClass::Connect), std::nullopt,
     joined(kHost + " could not be reached: check the connection", kProxy),
     joined(kHost + " war nicht erreichbar: Prüfen Sie die Verbindung", kProxyDe)},
    {"cut short", client_failure(net::HttpErrorClass::Body), std::nullopt,
     joined("the download from " + kHost + " was cut short", kLater),
     joined("der Download von " + kHost + " brach vorzeitig ab", kLaterDe)},
    {"secure, with a proxy",
     InstallError::download("example.test", engine::DownloadFailure(net::fail::Certificate{})),
     "proxy.lan:80",
     joined("the secure connection to " + kHost +
                " failed: an antivirus's web filter or a proxy may be reading HTTPS",
            kProxy),
     joined("die sichere Verbindung zu " + kHost +
                " ist fehlgeschlagen: Vielleicht liest der Webfilter eines Virenschutzprogramms oder ein "
                "Proxy HTTPS mit",
            kProxyDe)},
    {"other: the innermost cause", other_failure("the reply head was odd. (os error 71)"), std::nullopt,
     joined("could not reach " + kHost + " (" + fsi("the reply head was odd") + ")", kProxy),
     joined(kHost + " konnte nicht erreicht werden (" + fsi("the reply head was odd") + ")", kProxyDe)},
    {"other: a cause naming an address is left out", other_failure("bad hop to http://u:p@h/x"), std::nullopt,
     joined("could not reach " + kHost, kProxy), joined(kHost + " konnte nicht erreicht werden", kProxyDe)},
    {"ffmpeg list: unavailable", builds_list(InstallKind::FfmpegList, BL::Unavailable), std::nullopt,
     joined("KZO's list of checked ffmpeg builds could not be downloaded: " +
                fsi(kHost + " did not answer in time"),
            kProxy),
     joined(kFfmpegDe +
                "konnte nicht heruntergeladen werden: " + fsi(kHost + " hat nicht rechtzeitig geantwortet"),
            kProxyDe)},
    {"ffmpeg list: unsigned", builds_list(InstallKind::FfmpegList, BL::Unsigned), std::nullopt,
     "KZO's list of checked ffmpeg builds isn't signed by KZO's key, so ffmpeg wasn't installed. " + kLater,
     kFfmpegDe + "ist nicht mit dem Schlüssel von KZO signiert, daher wurde ffmpeg nicht installiert. " +
         kLaterDe},
    {"ffmpeg list: older", builds_list(InstallKind::FfmpegList, BL::Older), std::nullopt,
     "KZO's list of checked ffmpeg builds is older than one already used, so ffmpeg wasn't installed. " +
         kLater,
     kFfmpegDe + "ist älter als eine bereits verwendete, daher wurde ffmpeg nicht installiert. " + kLaterDe},
    {"ffmpeg list: unreadable", builds_list(InstallKind::FfmpegList, BL::Unreadable, "line 3"), std::nullopt,
     "KZO's list of checked ffmpeg builds can't be read (line 3). " + kLater,
     kFfmpegDe + "kann nicht gelesen werden (line 3). " + kLaterDe},
    {"ffmpeg list: no build", builds_list(InstallKind::FfmpegList, BL::NoBuild), std::nullopt,
     "KZO's list of checked ffmpeg builds has none for this computer. " + kLater,
     kFfmpegDe + "enthält keinen für diesen Computer. " + kLaterDe},
    {"ffmpeg list: not listed", builds_list(InstallKind::FfmpegList, BL::NotListed), std::nullopt,
     "the downloaded ffmpeg isn't the build KZO's list of checked builds names, so it wasn't "
     "installed. " +
         kLater,
     "das heruntergeladene ffmpeg ist nicht der Build, den die Liste geprüfter Builds von KZO nennt, "
     "daher wurde es nicht installiert. " +
         kLaterDe},
    {"renderer list: unavailable", builds_list(InstallKind::MesaList, BL::Unavailable), std::nullopt,
     joined("KZO's list of checked software renderers could not be downloaded: " +
                fsi(kHost + " did not answer in time"),
            kProxy),
     joined(kMesaDe +
                "konnte nicht heruntergeladen werden: " + fsi(kHost + " hat nicht rechtzeitig geantwortet"),
            kProxyDe)},
    {"renderer list: unsigned", builds_list(InstallKind::MesaList, BL::Unsigned), std::nullopt,
     "KZO's list of checked software renderers isn't signed by KZO's key, so nothing was installed. " +
         kLater,
     kMesaDe + "ist nicht mit dem Schlüssel von KZO signiert, daher wurde nichts installiert. " + kLaterDe},
    {"renderer list: older", builds_list(InstallKind::MesaList, BL::Older), std::nullopt,
     "KZO's list of checked software renderers is older than one already used, so nothing was "
     "installed. " +
         kLater,
     kMesaDe + "ist älter als eine bereits verwendete, daher wurde nichts installiert. " + kLaterDe},
    {"renderer list: unreadable", builds_list(InstallKind::MesaList, BL::Unreadable, "line 3"), std::nullopt,
     "KZO's list of checked software renderers can't be read (line 3). " + kLater,
     kMesaDe + "kann nicht gelesen werden (line 3). " + kLaterDe},
    {"renderer list: no build", builds_list(InstallKind::MesaList, BL::NoBuild), std::nullopt,
     "KZO's list of checked software renderers has none for this computer. " + kLater,
     kMesaDe + "enthält keinen für diesen Computer. " + kLaterDe},
    {"renderer list: not listed", builds_list(InstallKind::MesaList, BL::NotListed), std::nullopt,
     "the downloaded software renderer isn't the build KZO's list of checked builds names, so it wasn't "
     "installed. " +
         kLater,
     "der heruntergeladene Software-Renderer ist nicht der Build, den die Liste geprüfter Builds von KZO "
     "nennt, daher wurde er nicht installiert. " +
         kLaterDe},
};

// Worded as the windows show it: in the language active when it is worded, the same values in place.
TEST(InstallErrorTexts, ProblemAndAdvice) {
    for (const Case& c : kCases) {
        // Made once, before the language changes, and worded twice below. If the record held
        // finished text, the German check would get the English words.
        const InstallFailure failure{c.error, "yt-dlp", c.proxy};
        EXPECT_EQ(install_failure_message(failure), c.message) << c.label;
        // The same three values passed one by one must give the same text as the record that
        // bundles them.
        EXPECT_EQ(install_error_message(c.error, "yt-dlp", c.proxy), c.message) << c.label;
        // Lives until the end of this pass through the loop, so the next case starts in English
        // again. Placed above the English checks, or outside the loop, it would make them fail.
        const German german;
        EXPECT_EQ(install_failure_message(failure), c.german) << c.label;
    }
}

// One failure record serves the three windows that show it: the helpers window puts the name before the
// problem, the install windows name it in the advice, the update window names none.
TEST(InstallErrorTexts, EachWindowWordsTheSameRecordItsOwnWay) {
    // The name decides whether there is advice: the advice tells the user which program to
    // download, and without a name the record yields the problem alone.
    const InstallFailure named{status(404), "yt-dlp", std::nullopt};
    const InstallFailure unnamed{status(404), std::nullopt, std::nullopt};
    const std::string problem = kHost + " answered \u2066404\u2069";
    // The name is put in front without isolates, and no advice follows, although this record has a
    // name that advice could use.
    EXPECT_EQ(helper_failure_text(named), "yt-dlp: " + problem);
    EXPECT_EQ(helper_failure_text(unnamed), problem);
    // Problem is compared as a whole, so both the problem and its optional advice must match. The
    // two come apart here, without the outer isolates that joined() adds.
    EXPECT_EQ(install_failure_problem(named), (Problem{problem, kLater}));
    EXPECT_EQ(install_failure_problem(unnamed), (Problem{problem, std::nullopt}));
    // With no advice to attach, the message is the bare problem: no full stop and no outer
    // isolates.
    EXPECT_EQ(install_failure_message(unnamed), problem);
    EXPECT_EQ(update_failure_text(unnamed), problem);
    // The log's text must equal the general English form of the error. The same check is repeated
    // once German is active, to show that the log doesn't follow the window's language.
    EXPECT_EQ(update_failure_log_text(unnamed), tools::fmt_install_error(unnamed.error));
    // From here to the end of the test the same two records are worded in German; the English
    // checks have to stay above.
    const German german;
    const std::string problem_de = kHost + " antwortete mit \u2066404\u2069";
    EXPECT_EQ(helper_failure_text(named), "yt-dlp: " + problem_de);
    EXPECT_EQ(install_failure_problem(named), (Problem{problem_de, kLaterDe}));
    EXPECT_EQ(update_failure_text(unnamed), problem_de);
    EXPECT_EQ(update_failure_log_text(unnamed), tools::fmt_install_error(unnamed.error));
}

// Covers both kinds of list error with the problem and the advice asked for separately. A list
// that failed for a network reason passes on that reason's text and advice, and one without an
// inner cause gets its own.
TEST(InstallErrorTexts, ListFailuresCarryTheirCause) {
    tools::BuildsListError unavailable;
    unavailable.kind = tools::BuildsListKind::Unavailable;
    // The inner error is needed for this kind, since the text expected below quotes it after the
    // colon.
    unavailable.inner = std::make_shared<InstallError>(timed_out());
    const InstallError list = InstallError::ffmpeg_list(unavailable);
    // Gives the problem without the advice. The inner sentence is isolated as a whole because it
    // already holds the isolated host.
    EXPECT_EQ(install_error_text(list, std::nullopt),
              "KZO's list of checked ffmpeg builds could not be downloaded: " +
                  fsi(kHost + " did not answer in time"));
    // The proxy "p:1" turns the inner time-out's advice into checking that proxy, as it does for a
    // direct time-out. The advice names "ffmpeg", the program passed in, not the list.
    EXPECT_EQ(*install_error_advice(list, "ffmpeg", "p:1"),
              "Check the proxy in Options \u2192 Proxy / Socks, or download ffmpeg yourself and choose it in "
              "Helpers "
              "\u2192 Use another program.");
    // No inner error is set, because this list was read and simply holds nothing that fits this
    // computer.
    tools::BuildsListError no_build;
    no_build.kind = tools::BuildsListKind::NoBuild;
    InstallError mesa{InstallKind::MesaList, {}, {}, {}, {}, no_build, {}};
    EXPECT_EQ(install_error_text(mesa, std::nullopt),
              "KZO's list of checked software renderers has none for this computer");
    // Without a network cause the advice is to try later. Just its start is compared, as the rest
    // depends on the program's name.
    EXPECT_TRUE(install_error_advice(mesa, "Mesa", std::nullopt)->starts_with("Try again later"));
}

// What the list's reader refused is its own sentence, worded in the window's language; the log keeps the
// English it always had.
TEST(InstallErrorTexts, AListsReadingRefusalFollowsTheLanguage) {
    // A list's text and the reason expected for refusing it. The reasons are bare phrases; the
    // frame round them is added in the loop, since the log and the window use different ones.
    struct Refused {
        std::string list;
        std::string english;
        std::string german;
    };
    // Each text gets a little further than the one before: no heading, a heading with no sequence,
    // a sequence that is no number, a second sequence, and a build line that can't be read. Values
    // quoted from the list, such as "x", stay the same in German while the words round them
    // change.
    const Refused cases[] = {
        {"", "not a list of ffmpeg builds this KZO reads",
         "keine Liste von ffmpeg-Builds, die dieses KZO liest"},
        {"kzo-ffmpeg-builds 1\n", "no sequence number", "keine Sequenznummer"},
        {"kzo-ffmpeg-builds 1\nsequence x\n", "sequence number \"x\"", "Sequenznummer \"x\""},
        {"kzo-ffmpeg-builds 1\nsequence 1\nsequence 2\n", "two sequence numbers", "zwei Sequenznummern"},
        {"kzo-ffmpeg-builds 1\nsequence 1\nbuild a b 7.1\n", "line \"build a b 7.1\"",
         "Zeile \"build a b 7.1\""},
    };
    for (const Refused& c : cases) {
        // Adds the reason to any failure in this pass, so the checks below need no label of their
        // own.
        SCOPED_TRACE(c.english);
        auto parsed = tools::parse_builds_list(c.list);
        // The error may be read only when parsing failed, so this has to stop the test first. A
        // list that is accepted by mistake ends the test here, and the cases after it don't run.
        ASSERT_FALSE(parsed);
        // The reader's error is moved in as it is, not turned into text, which lets the reason be
        // worded later in either language.
        const InstallError error =
            InstallError::ffmpeg_list(tools::BuildsListError::unreadable(std::move(parsed.error())));
        // The log puts the reason after a colon, while the window puts it in brackets: "it can't
        // be read: no sequence number" against "can't be read (no sequence number)".
        const std::string log = "KZO's list of checked ffmpeg builds: it can't be read: " + c.english;
        EXPECT_EQ(tools::fmt_install_error(error), log);
        EXPECT_EQ(install_error_text(error, std::nullopt),
                  "KZO's list of checked ffmpeg builds can't be read (" + c.english + ")");
        const German german;
        EXPECT_EQ(install_error_text(error, std::nullopt),
                  kFfmpegDe + "kann nicht gelesen werden (" + c.german + ")");
        // Checked again with German active: the reason inside the log line must stay English too,
        // not just the frame.
        EXPECT_EQ(tools::fmt_install_error(error), log);
    }
}

// The error a helpers window job left, or none for a job that did its work.
std::optional<InstallError> job_error(const JobDone& done) {
    // An empty result stands for two things: the job worked, or it failed with something other
    // than an install failure. The checks that use this ask for an error to be there, so both
    // count as a failed test.
    if (done) return std::nullopt;
    // Gives null when the detail holds another alternative, instead of throwing.
    const auto* install = std::get_if<InstallFailure>(&done.error().detail);
    if (!install) return std::nullopt;
    // Returned as a copy, because callers pass the job's result as a temporary that is gone after
    // the statement.
    return install->error;
}

// Steps return different values on success, hence the template; the value itself is dropped. The
// error is copied out, since the step's result is usually a temporary.
template <class T>
std::optional<InstallError> step_error(const std::expected<T, InstallError>& done) {
    if (done) return std::nullopt;
    return done.error();
}

// A failure a step left: its English for the log, what the window shows, and that in German.
struct Made {
    const char* label;
    // Empty when the step succeeded against expectation. The loop below reports that with the
    // label before it reads the error.
    std::optional<InstallError> error;
    // Differs from `shown` in its frame and has no isolates: "unexpected release data: ..." in the
    // log is "its release information is not as expected: ..." in the window.
    std::string log;
    std::string shown;
    std::string german;
};

// Each failure reads as shown in English, then in German, and the log keeps its English all along.
void expect_worded_in_each_language(const std::vector<Made>& cases) {
    for (const Made& c : cases) {
        // Needed before the error is dereferenced. It returns from this function at the first
        // missing error, so later cases go unchecked.
        ASSERT_TRUE(c.error) << c.label;
        EXPECT_EQ(tools::fmt_install_error(*c.error), c.log) << c.label;
        EXPECT_EQ(install_error_text(*c.error, std::nullopt), c.shown) << c.label;
        // Ends with each pass, so the next case's English text is checked in English. The log is
        // compared on both sides of this line.
        const German german;
        EXPECT_EQ(install_error_text(*c.error, std::nullopt), c.german) << c.label;
        EXPECT_EQ(tools::fmt_install_error(*c.error), c.log) << c.label;
    }
}

// What the program itself names in a failure is worded in the window's language, inside the frame; the log
// keeps the English it always had. A name from outside (a release's file) stays as given.
TEST(InstallErrorTexts, WhatTheProgramNamesFollowsTheLanguage) {
    const kzo::testing::TempDir tools_dir{"tools"};
    // The variable shares its name with the namespace. A name before :: is looked up among
    // namespaces and types but not variables, so tools::ToolKind and tools / "yt-dlp" both work in
    // this test.
    const std::filesystem::path& tools = tools_dir.path();
    const std::filesystem::path earlier = tools / "yt-dlp" / "2025.01.15";
    // The steps run while the list is filled, so their order matters: the first rollback must run
    // before a version is placed, and the second after. The errors are kept and worded at the end.
    std::vector<Made> cases;
    cases.push_back({"no own copy", job_error(rollback_helper(tools, tools::ToolKind::YtDlp)),
                     "there is no yt-dlp of KZO's own", "there is no yt-dlp of KZO's own",
                     "nicht vorhanden: KZOs eigenes yt-dlp"});
    // Creates the version's folder along with the inner one, so the program file can be written
    // next.
    std::filesystem::create_directories(earlier / "_internal");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the version is placed.
    std::ofstream(earlier / "prog") << "x";
    // Makes this the current version, and the only one. Without it the next rollback would fail as
    // the first did, with no own copy at all, instead of finding no earlier version.
    ASSERT_TRUE(tools::place_new_version(tools / "yt-dlp", tools::Installed{"2025.01.15", earlier / "prog"}));
    cases.push_back({"nothing to go back to", job_error(rollback_helper(tools, tools::ToolKind::YtDlp)),
                     "there is no earlier version to go back to", "there is no earlier version to go back to",
                     "nicht vorhanden: frühere Version, zu der zurückgekehrt werden kann"});
    // The file's name, "prog", is none of the four runtimes. The message lists all four, and
    // German changes just the "or" between the last two.
    cases.push_back({"no runtime's name", job_error(choose_js_runtime(tools, tools / "prog")),
                     "this program isn't Node.js, Deno, Bun or QuickJS",
                     "this program isn't Node.js, Deno, Bun or QuickJS",
                     "dieses Programm ist nicht Node.js, Deno, Bun oder QuickJS"});
    // A name with "../" would lead out of the program's folder if it were used as part of a path.
    // The refused name is quoted unchanged in all three texts.
    cases.push_back({"version", step_error(tools::check_version_name("../v")),
                     "unexpected release data: version \"../v\"",
                     "its release information is not as expected: version \"../v\"",
                     "seine Release-Angaben sind nicht wie erwartet: Version \"../v\""});
    // "[]" is valid JSON with no releases, so reading works and the search finds nothing. The last
    // index case uses "[[]]", whose one entry is an empty list, so there the reader itself refuses
    // it.
    cases.push_back({"no LTS build", step_error(tools::choose_node_release("[]", "linux-x64")),
                     "the release has no Node.js LTS build linux-x64",
                     "the release has no \u2066Node.js LTS build linux-x64\u2069",
                     "im Release fehlt: \u2066Node.js-LTS-Build linux-x64\u2069"});
    // This function returns the error itself, so no step result has to be unwrapped. The German
    // words are isolated together with the file's name, as one value.
    cases.push_back({"no checksum", tools::missing_checksum("yt-dlp_linux.zip"),
                     "the release has no checksum for yt-dlp_linux.zip",
                     "the release has no \u2066checksum for yt-dlp_linux.zip\u2069",
                     "im Release fehlt: \u2066Prüfsumme für yt-dlp_linux.zip\u2069"});
    // Uses the "there is no ..." frame instead of "the release has no ...", because the release
    // isn't what lacks the program. This frame puts no isolates round the name.
    cases.push_back({"not there after its install", tools::absent_after_install("gallery-dl"),
                     "there is no gallery-dl after its install", "there is no gallery-dl after its install",
                     "nicht vorhanden: gallery-dl nach seiner Installation"});
    // An empty list of assets makes the search fail. The name comes from the release and not from
    // the program, so it reads the same in both languages.
    cases.push_back({"a release's file keeps its name", step_error(tools::find_asset({}, "SHA2-256SUMS")),
                     "the release has no SHA2-256SUMS", "the release has no \u2066SHA2-256SUMS\u2069",
                     "im Release fehlt: \u2066SHA2-256SUMS\u2069"});
    // The JSON reader's sentence after the file it read, its values and place as they were.
    cases.push_back(
        {"an index the reader refused", step_error(tools::choose_node_release("[[]]", "linux-x64")),
         "unexpected release data: index.json: invalid length 0, expected struct Listed with 3 "
         "elements at line 1 column 3",
         "its release information is not as expected: index.json: invalid length 0, expected struct "
         "Listed with 3 elements at line 1 column 3",
         "seine Release-Angaben sind nicht wie erwartet: index.json: ungültige Länge 0, erwartet: struct "
         "Listed with 3 elements in Zeile 1, Spalte 3"});
    // The client's own reason, as the cause a failure of no known kind names.
    cases.push_back(
        {"a request not started",
         InstallError::download("example.test",
                                engine::DownloadFailure(net::http_refusal(
                                    net::HttpErrorClass::Other, {net::NetReasonKind::RequestNotStarted}))),
         "example.test: network error (cannot start a request)",
         "could not reach " + kHost + " (" + fsi("cannot start a request") + ")",
         kHost + " konnte nicht erreicht werden (" + fsi("eine Anfrage kann nicht gestartet werden") + ")"});
    // Runs after the steps are done, with the active language still English.
    expect_worded_in_each_language(cases);
}

// The system's failure keeps the program's own sentence of it (a save's steps refused), worded where it is
// shown; the log keeps the English.
TEST(InstallErrorTexts, ASavesOwnSentenceFollowsTheLanguage) {
    const kzo::testing::TempDir tools_dir{"tools"};
    const std::filesystem::path& tools = tools_dir.path();
    std::vector<Made> cases;
    const std::filesystem::path gallery = tools / "gallery-dl";
    std::filesystem::create_directories(gallery);
    // A folder stands where the record file belongs, so the file can't be put in its place and the
    // system answers EISDIR. Unlike a read-only file, this also fails for a user with full rights.
    std::filesystem::create_directories(gallery / "current.json");
    const std::string record = (gallery / "current.json").string();
    // The system's own words are asked for by number, not typed in, so the expected texts match
    // what the platform says. They stay the same in the German text.
    const std::string eisdir = platform::os_error_text(EISDIR);
    cases.push_back(
        {"a save refused", step_error(tools::place_new_version(gallery, {"1.0", gallery / "prog"})),
         "disk: cannot save " + record + ": " + eisdir + "; the original file was not changed",
         "its files could not be written: cannot save " + record + ": " + eisdir +
             "; the original file was not changed",
         "seine Dateien konnten nicht geschrieben werden: " + record + " kann nicht gespeichert werden: " +
             eisdir + "; die ursprüngliche Datei wurde nicht verändert"});
    // A save into a folder that is not there: the step's sentence round the system's words.
    const std::filesystem::path node = tools / "node";
    // The "node" folder is deliberately not created. The save then has no original file to speak
    // of, and the expected text has no note that it was left unchanged.
    const std::string node_record = (node / "current.json").string();
    const std::string enoent = platform::os_error_text(ENOENT);
    // The system's words go in brackets behind the step's own sentence here, while the EISDIR case
    // shows them alone after the colon.
    cases.push_back({"a save's folder missing",
                     step_error(tools::place_new_version(node, {"22.0.0", node / "n"})),
                     "disk: cannot save " + node_record + ": the folder " + node.string() +
                         " does not exist (" + enoent + ")",
                     "its files could not be written: cannot save " + node_record + ": the folder " +
                         node.string() + " does not exist (" + enoent + ")",
                     "seine Dateien konnten nicht geschrieben werden: " + node_record +
                         " kann nicht gespeichert werden: Der Ordner " + node.string() +
                         " existiert nicht (" + enoent + ")"});
    // A file that could not be replaced: the step's sentence and the note that the old file stays.
    std::ofstream(tools / "kept.json") << "old";
    // Replaces the save's rename steps for this one call, so the failure doesn't depend on real
    // file permissions, which some users bypass.
    safesave::SaveOptions locked;
    // Refuses whatever paths it is given, so the new text can't replace kept.json and the save
    // must end in an error.
    locked.rename_steps.rename = [](const std::filesystem::path&, const std::filesystem::path&) {
        return platform::IoResult<void>(std::unexpected(platform::IoError::from_errno(EACCES)));
    };
    // Returns at once, so that waiting between attempts costs the test no time.
    locked.rename_steps.wait = [](std::chrono::milliseconds) {};
    const std::string kept = (tools / "kept.json").string();
    const std::string eacces = platform::os_error_text(EACCES);
    // error() may be read here only because the rename above can't succeed. If the save ignored
    // these steps, there would be no error to read.
    cases.push_back({"a save not put in place",
                     InstallError::io(safesave::save_file(tools / "kept.json", "new", locked).error()),
                     "disk: cannot save " + kept + ": the file is locked or read-only (" + eacces +
                         "); the original file was not changed",
                     "its files could not be written: cannot save " + kept +
                         ": the file is locked or read-only (" + eacces +
                         "); the original file was not changed",
                     "seine Dateien konnten nicht geschrieben werden: " + kept +
                         " kann nicht gespeichert werden: Die Datei ist gesperrt oder schreibgeschützt (" +
                         eacces + "); die ursprüngliche Datei wurde nicht verändert"});
    // A record the program refuses to write: its path is no text a record can hold.
    const std::filesystem::path ytdlp = tools / "yt-dlp";
    // The folder has to exist, so that the missing folder of the earlier case can't be the reason
    // for this failure.
    std::filesystem::create_directories(ytdlp);
    // The byte 0xff occurs nowhere in valid UTF-8, though a POSIX file name may hold it. The path
    // is just named, and no file is made there.
    const std::filesystem::path odd = ytdlp / std::string("bad\xff");
    const std::string lossy = (ytdlp / "bad\uFFFD").string();
    cases.push_back(
        {"a record's path not Unicode", step_error(tools::place_new_version(ytdlp, {"1.0", odd})),
         "disk: the path " + lossy + " is not valid Unicode",
         "its files could not be written: the path " + lossy + " is not valid Unicode",
         "seine Dateien konnten nicht geschrieben werden: der Pfad " + lossy + " ist kein gültiges Unicode"});
    expect_worded_in_each_language(cases);
}

// The text made here is the form that failure messages place after "through the proxy", so a user
// name or password in the URL must not be part of it.
TEST(InstallErrorTexts, ProxyAddressAsTheUserSeesIt) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"http://proxy.lan", "proxy.lan:80"},
        {"proxy.lan:3128", "proxy.lan:3128"},
        {"socks5://s.lan", "s.lan"},
        {"https://u:p@[::1]", "[::1]:443"},
        {"socks5h://s.lan:1080/", "s.lan:1080"},
        {"http://", std::nullopt},
    };
    for (const auto& [url, text] : cases) {
        net::ManualProxy proxy;
        proxy.url = url;
        EXPECT_EQ(proxy_address_text(proxy), text) << url;
    }
    // Having no proxy chosen is a type of its own, not an empty address, and also yields no text.
    EXPECT_EQ(proxy_address_text(net::NoProxy{}), std::nullopt);
}

}  // namespace
}  // namespace kzo::app
