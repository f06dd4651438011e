/*
 * Runs small shell scripts as real helper processes and checks their output, their failure
 * sentences and the time taken. Each script is written to the test's own temporary folder, wrapped
 * in a HelperCommand and run with a time limit. The timing tests allow wide margins, but their
 * upper bounds stay well below the scripts' own sleeps, so a run that merely waited for the script
 * would fail. The wording tests change the active language, which outlives a single test, and set
 * English again at the end.
 */
#include "tools/helpers/captured_run.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "i18n/active_language.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/helper_child.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

fs::path script(const fs::path& folder, std::string_view name, std::string_view body) {
    fs::create_directories(folder);
    fs::path path = folder / std::string(name);
    // The stream is a temporary, closed at the end of this statement. A script still open for
    // writing could not be started.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // Adds the execute permission, which a newly written file lacks.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

HelperCommand command_for(const fs::path& program, std::vector<std::string> args = {}) {
    // Starts from helper_command's defaults and replaces just the arguments.
    HelperCommand command = helper_command(program);
    command.args = std::move(args);
    return command;
}

TEST(RunCaptured, OutcomesByHowTheHelperEnds) {
    testing::TempDir dir("captured");
    struct Case {
        std::string body;
        // The expected output, or in the error half the expected failure sentence.
        std::expected<std::string, std::string> result;
    };
    // A last line without an end gains one. On failure the "ERROR:" line wins over the warning
    // before it and the line after it, and loses its prefix; without such a line the last line is
    // used. An empty output with exit code 0 is a success, with code 2 a failure without a reason.
    const Case cases[] = {
        {"printf 'one\\ntwo\\n'", "one\ntwo\n"},
        {"printf 'no line end'", "no line end\n"},
        {"exit 0", ""},
        {"echo out; echo 'WARNING: w' >&2; echo 'ERROR: the real reason' >&2; echo later >&2; exit 3",
         std::unexpected("ffmpeg failed: the real reason")},
        {"echo 'only this' >&2; exit 1", std::unexpected("ffmpeg failed: only this")},
        {"exit 2", std::unexpected("ffmpeg failed: it stopped without saying why")},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A name of its own for each case, h0, h1 and so on, so no script is written over an
        // earlier one.
        fs::path program = script(dir.path(), "h" + std::to_string(n++), c.body);
        auto got = run_captured(command_for(program), "ffmpeg", 10s);
        if (c.result) {
            ASSERT_TRUE(got) << c.body << ": " << fmt_proc_error(got.error());
            EXPECT_EQ(*got, *c.result) << c.body;
        } else {
            ASSERT_FALSE(got) << c.body;
            EXPECT_EQ(fmt_proc_error(got.error()), c.result.error()) << c.body;
        }
    }
}

TEST(RunCaptured, WarningsAreKeptAndAMissingProgramCannotStart) {
    testing::TempDir dir("captured");
    fs::path program =
        script(dir.path(), "warns", "echo 'WARNING:  first ' >&2; echo 'WARNING: second' >&2; echo ok");
    auto got = run_captured_lines(command_for(program), "yt-dlp", 10s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->out, "ok\n");
    // The prefix and the spaces around the text are gone: "WARNING:  first " becomes "first".
    EXPECT_EQ(got->warnings, (std::vector<std::string>{"first", "second"}));
    auto missing = run_captured(command_for(dir.path() / "absent"), "ffprobe", 5s);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ProcErrorKind::Start);
    // Only the start is compared, since the rest is the wording of the system's error.
    EXPECT_TRUE(fmt_proc_error(missing.error()).starts_with("could not start ffprobe: "));
}

TEST(RunCaptured, AHelperPastItsLimitIsStoppedWithEverythingItStarted) {
    testing::TempDir dir("captured");
    const fs::path marker = dir.path() / "grandchild-alive";
    // The part in parentheses runs as a child of the script. Stopping the script alone would leave
    // it alive to create the marker after 4 seconds.
    fs::path program =
        script(dir.path(), "slow", "(sleep 4; touch '" + marker.string() + "') & echo started; sleep 30");
    const auto start = Clock::now();
    auto got = run_captured(command_for(program), "ffmpeg", 1s);
    const auto took = Clock::now() - start;
    ASSERT_FALSE(got);
    EXPECT_EQ(fmt_proc_error(got.error()), "ffmpeg took too long and was stopped");
    EXPECT_GE(took, 1s);
    // Far below the script's 30 seconds, so the limit must have ended the run.
    EXPECT_LT(took, 8s);
    // The stop came at least 1 second after the start, so with 4 more the child's own 4 seconds
    // are over and the marker would be there if it had lived.
    std::this_thread::sleep_for(4s);
    EXPECT_FALSE(fs::exists(marker)) << "the helper's own child outlived the stop";
}

TEST(RunCaptured, AHelperThatClosedItsOutputIsStillStoppedAtTheLimit) {
    testing::TempDir dir("captured");
    // "exec 1>&-" closes standard output while the script sleeps on. The end of the output must
    // not be taken for the end of the helper, or the wait for its exit would have no limit.
    fs::path program = script(dir.path(), "closer", "echo said; exec 1>&-; sleep 30");
    const auto start = Clock::now();
    auto got = run_captured(command_for(program), "ffprobe", 1s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ProcErrorKind::Timeout);
    EXPECT_GE(Clock::now() - start, 1s);
    EXPECT_LT(Clock::now() - start, 8s);
}

TEST(RunCaptured, OutputHeldOpenByAChildEndsTwoSecondsAfterTheExit) {
    testing::TempDir dir("captured");
    // The sleeping child inherits the script's output and holds it open for 20 seconds after the
    // script has ended with code 0.
    fs::path program = script(dir.path(), "holder", "echo before; (sleep 20) & exit 0");
    const auto start = Clock::now();
    auto got = run_captured(command_for(program), "yt-dlp", 30s);
    const auto took = Clock::now() - start;
    // The exit code decides: the run succeeds and keeps what was read, although the output never
    // reached its end.
    ASSERT_TRUE(got) << fmt_proc_error(got.error());
    EXPECT_EQ(*got, "before\n");
    // The grace time is two seconds; 100 ms are allowed for inexact clocks. The upper bound lies
    // well under the child's 20 seconds and the run's limit of 30.
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 6s);
}

TEST(RunCaptured, OutputOverSixtyFourMebibytesFails) {
    testing::TempDir dir("captured");
    // 64 MiB are 67108864 bytes, so 70000000 is about 2.9 million too many. They form one single
    // line, so the limit has to work before any line end is seen.
    fs::path program = script(dir.path(), "talker", "head -c 70000000 /dev/zero | tr '\\0' 'a'; echo");
    // A generous time limit, so that the size and not the time ends the run.
    auto got = run_captured(command_for(program), "yt-dlp", 60s);
    ASSERT_FALSE(got);
    EXPECT_EQ(fmt_proc_error(got.error()), "yt-dlp failed: its output was longer than 64 MiB");
}

// A helper that is not on PATH fails to start with the file error's own sentence: the log keeps its English,
// and what is shown follows a change of the interface language made after the failure.
TEST(RunCaptured, AHelperNotOnPathIsShownInTheLanguageOfTheMoment) {
    i18n::set_active_language(i18n::kEnglishIndex);
    // A bare name without a slash is looked up on PATH, unlike the full path of the missing
    // program in the earlier test.
    auto missing = run_captured(command_for("kzo-no-such-helper"), "yt-dlp", 5s);
    ASSERT_FALSE(missing);
    ASSERT_TRUE(missing.error().file_error);
    // Built once, before the language changes. The same object is then worded anew by each
    // run_error_text call, which is what lets a failure already on show follow the language.
    const engine::RunError shown = proc_error_message(missing.error());
    const std::string english = "could not start yt-dlp: program not found on PATH: kzo-no-such-helper";
    EXPECT_EQ(engine::run_error_text(shown), english);
    i18n::apply_language_choice("de");
    EXPECT_EQ(engine::run_error_text(shown),
              "yt-dlp konnte nicht gestartet werden: Programm nicht im PATH gefunden: kzo-no-such-helper");
    EXPECT_EQ(engine::run_error_log_text(shown), english);
    EXPECT_EQ(fmt_proc_error(missing.error()), english);
    // The text stored in the file error is English too, whatever language is active.
    EXPECT_EQ(missing.error().file_error->text, "program not found on PATH: kzo-no-such-helper");
    i18n::set_active_language(i18n::kEnglishIndex);
}

// Two failures are the same when a person would read the same: the system's code behind the words is not
// compared, the words and their sentence are.
TEST(ProcErrorEquality, ComparesWhatACallerCanTellApart) {
    using platform::IoError;
    using platform::IoErrorKind;
    // The base case; each comparison below changes one thing about it.
    const IoError missing =
        IoError::because(IoErrorKind::NotFound, "program not found on PATH: {program}", {{"program", "a"}});
    const ProcError base = ProcError::not_started("yt-dlp", missing);
    IoError recoded = missing;
    // Only the code differs, so the two are still equal.
    recoded.os_code = 2;
    EXPECT_EQ(base, ProcError::not_started("yt-dlp", recoded));
    EXPECT_NE(base, ProcError::not_started("gallery-dl", missing));
    EXPECT_NE(base, ProcError::not_started("yt-dlp", IoError::because(IoErrorKind::NotFound,
                                                                      "program not found on PATH: {program}",
                                                                      {{"program", "b"}})));
    // The same kind and the same finished text, but no catalogue sentence behind it, so it could
    // not be translated and is not equal.
    EXPECT_NE(base, ProcError::not_started("yt-dlp", IoError::make(IoErrorKind::NotFound, missing.text)));
    // The same sentence and value under another kind.
    EXPECT_NE(base, ProcError::not_started("yt-dlp", IoError::because(IoErrorKind::PermissionDenied,
                                                                      "program not found on PATH: {program}",
                                                                      {{"program", "a"}})));
    // The same words, but held in `message` instead of the file error.
    EXPECT_NE(base, (ProcError{ProcErrorKind::Start, "yt-dlp", missing.text}));
}

// What the program itself found of a run is a catalogue sentence: the log keeps the English it always had,
// and where it is shown it follows the interface language, the helper's own words kept as they are.
TEST(RunCaptured, TheProgramsOwnFindingsAreShownInTheInterfaceLanguage) {
    testing::TempDir dir("captured");
    // A real run supplies the first case, so the reason that run_captured sets by itself is
    // covered, not just errors built by hand.
    auto silent = run_captured(command_for(script(dir.path(), "quiet", "exit 2")), "ffmpeg", 10s);
    ASSERT_FALSE(silent);
    using enum ProcErrorKind;
    struct Case {
        ProcError error;
        std::string english;
        std::string german;
    };
    // Errors built by hand list kind, tool, message and reason in that order. Words from outside,
    // such as "keyring is locked", "wlan9" or "Connection refused", must appear unchanged in both
    // languages.
    const std::vector<Case> cases = {
        {silent.error(), "ffmpeg failed: it stopped without saying why",
         "ffmpeg ist fehlgeschlagen: es wurde ohne Angabe eines Grundes beendet"},
        {error_line_text_of("yt-dlp", {}, {"keyring is locked"}),
         "yt-dlp failed: it stopped without saying why (keyring is locked)",
         "yt-dlp ist fehlgeschlagen: es wurde ohne Angabe eines Grundes beendet (keyring is locked)"},
        {{Failed, "yt-dlp", {}, ProcReason::OutputTooLong},
         "yt-dlp failed: its output was longer than 64 MiB",
         "yt-dlp ist fehlgeschlagen: seine Ausgabe war länger als 64 MiB"},
        {{Failed, "yt-dlp", {}, ProcReason::NoVideoInformation},
         "yt-dlp failed: it gave no video information",
         "yt-dlp ist fehlgeschlagen: es hat keine Videoinformationen geliefert"},
        {{Start, "yt-dlp", {}, ProcReason::Closing},
         "could not start yt-dlp: Kivo Download Manager is closing",
         "yt-dlp kann nicht starten: Kivo Download Manager wird beendet"},
        {{Start, "yt-dlp", {}, ProcReason::NoCookieFolder},
         "could not start yt-dlp: no private folder for the cookie file",
         "yt-dlp konnte nicht gestartet werden: kein privater Ordner für die Cookie-Datei"},
        {{Start, "yt-dlp", {}, ProcReason::NoThread},
         "could not start yt-dlp: no thread for the video download",
         "yt-dlp konnte nicht gestartet werden: kein Thread für den Video-Download"},
        {{Start, "gallery-dl", {}, ProcReason::FolderNotMade},
         "could not start gallery-dl: the folder could not be made",
         "gallery-dl konnte nicht gestartet werden: der Ordner konnte nicht angelegt werden"},
        {{Adapter, {}, "wlan9", ProcReason::AdapterDown},
         "the network adapter wlan9 is not connected",
         "der Netzwerkadapter wlan9 ist nicht verbunden"},
        {{Start, {}, {}, ProcReason::NoRelay},
         "could not start the network adapter's relay: no relay was handed to this run",
         "das Relay des Netzwerkadapters konnte nicht gestartet werden: diesem Lauf wurde kein Relay "
         "übergeben"},
        {{Start, {}, "Connection refused", ProcReason::RelayRefused},
         "could not start the network adapter's relay: Connection refused",
         "das Relay des Netzwerkadapters konnte nicht gestartet werden: Connection refused"},
        // The file error's own sentence is worded with the message; the system's words stay as they came.
        {ProcError::not_started("yt-dlp", platform::IoError::because(platform::IoErrorKind::NotFound,
                                                                     "program not found on PATH: {program}",
                                                                     {{"program", "yt-dlp"}})),
         "could not start yt-dlp: program not found on PATH: yt-dlp",
         "yt-dlp konnte nicht gestartet werden: Programm nicht im PATH gefunden: yt-dlp"},
        {ProcError::not_started("ffmpeg", platform::IoError::from_errno(EACCES)),
         "could not start ffmpeg: Permission denied (os error 13)",
         "ffmpeg konnte nicht gestartet werden: Permission denied (os error 13)"},
    };
    for (const Case& c : cases) {
        // Made once per case and worded in every language below, so no wording may be fixed when
        // the message is built.
        const engine::RunError message = proc_error_message(c.error);
        // Needed in each round, because the previous one ends with Japanese active.
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(fmt_proc_error(c.error), c.english);
        EXPECT_EQ(engine::run_error_text(message), c.english);
        i18n::apply_language_choice("de");
        EXPECT_EQ(engine::run_error_text(message), c.german);
        EXPECT_EQ(engine::run_error_log_text(message), c.english) << "the log stays English";
        // For these languages it is enough that the text differs from the English, which shows
        // that a translation exists; the exact words are checked for German alone.
        for (const std::string_view code : {"fr", "es", "pt-br", "pl", "ru", "ar", "zh-hans", "ja"}) {
            i18n::apply_language_choice(code);
            EXPECT_NE(engine::run_error_text(message), c.english) << code;
        }
    }
    i18n::set_active_language(i18n::kEnglishIndex);
}

TEST(RunCaptured, ArgumentsWithLineBreaksAreRefusedBeforeAnythingStarts) {
    testing::TempDir dir("captured");
    // The script would create this file as its first act, so its absence shows that the refusal
    // came before the start.
    const fs::path ran = dir.path() / "ran";
    fs::path program = script(dir.path(), "h", "touch '" + ran.string() + "'");
    auto got = run_captured(command_for(program, {"a\nb"}), "ffmpeg", 5s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ProcErrorKind::BadArgument);
    EXPECT_FALSE(fs::exists(ran));
}

TEST(CheckHelperExit, RunningThenOverTimeThenExitedWithItsCode) {
    testing::TempDir dir("captured");
    // The sleep keeps the script running through the first two checks, and the unusual code 7
    // can't be mistaken for a general failure.
    fs::path program = script(dir.path(), "h", "sleep 1; exit 7");
    auto child = spawn_helper(command_for(program), "ffmpeg");
    ASSERT_TRUE(child);
    EXPECT_EQ(check_helper_exit(*child, Clock::now() + 10s).kind, HelperExitKind::Running);
    // A deadline already past gives OverTime at once. The check only reports: the script is not
    // stopped by it and still ends with its own code below.
    EXPECT_EQ(check_helper_exit(*child, Clock::now() - 1ms).kind, HelperExitKind::OverTime);
    // Reads until the output ends, which happens when the script exits, so the test waits for it
    // without a sleep of its own.
    while (child->next_line()) {
    }
    HelperExit ended = check_helper_exit(*child, Clock::now() + 10s);
    EXPECT_EQ(ended.kind, HelperExitKind::Exited);
    EXPECT_EQ(ended.code, 7);
}

TEST(FileArg, PrefixesThePathUnchanged) {
    EXPECT_EQ(file_arg("/a/-b:c.mp4"), "file:/a/-b:c.mp4");
    EXPECT_EQ(file_arg("-i"), "file:-i");
    EXPECT_EQ(file_arg("http://x"), "file:http://x");
}

}  // namespace
}  // namespace kzo::tools
