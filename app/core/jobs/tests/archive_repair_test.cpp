/*
 * Checks a repair from the damaged ranges to the item's final state. A plan turns the ranges into
 * segments, the finished archive becomes a part file beside a resume state, and the answer is
 * applied to the download's item; when the fetch then fails, the part file gets the archive's name
 * back. The file tests share a fixture with a 1000-byte archive and its finished resume state. The
 * others check decisions and texts on values alone, apart from the worker test, which runs a
 * repair on a thread and reads the answer from a channel.
 */
#include "app/core/jobs/archive_repair.hpp"

#include <gtest/gtest.h>

#include "engine/naming/suffixes.hpp"
#include "i18n/active_language.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/in_language.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::Segment;

// A segment reads as start, position reached, end: {36, 100, 300} has its bytes up to 100 and
// still needs 100 to 300. The plan starts such a segment 64 bytes ahead of the damage, so a range
// at 100 gives 100 - 64 = 36. Sound stretches between ranges become segments already at their end.
TEST(PlanRepair, SegmentsCoverTheFileAndFetchOnlyTheDamage) {
    struct Case {
        const char* name;
        std::vector<DamagedRange> ranges;
        std::uint64_t length;
        std::vector<Segment> segments;
        std::uint64_t to_fetch;
    };
    // In the second row 10 - 64 would fall before the file's start, so the segment begins at 0 and
    // no empty one precedes it. In the fourth, 230 - 64 = 166 lies inside the range ending at 200,
    // so the lead shrinks to 30 bytes; 100 + 10 = 110 bytes are fetched. In the last, 900 to 5000
    // is cut to 900 to 1000 and the range starting at 2000 drops out.
    const Case cases[] = {
        {"overlapping ranges merge",
         {{150, 300}, {100, 200}},
         1000,
         {{0, 36, 36}, {36, 100, 300}, {300, 1000, 1000}},
         200},
        {"no empty segment before an early range", {{10, 20}}, 100, {{0, 10, 20}, {20, 100, 100}}, 10},
        {"touching ranges merge", {{100, 200}, {200, 250}}, 250, {{0, 36, 36}, {36, 100, 250}}, 150},
        {"lead stops at the previous range",
         {{100, 200}, {230, 240}},
         300,
         {{0, 36, 36}, {36, 100, 200}, {200, 230, 240}, {240, 300, 300}},
         110},
        {"cut to the file", {{900, 5000}, {2000, 3000}}, 1000, {{0, 836, 836}, {836, 900, 1000}}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = plan_repair(c.ranges, c.length);
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->segments, c.segments);
        EXPECT_EQ(plan->to_fetch, c.to_fetch);
    }
    // A range starting at the file's length has nothing inside the file, and 5 to 5 is empty. With
    // no range left there is no plan, the same as for an empty list.
    EXPECT_FALSE(plan_repair({{1000, 2000}, {5, 5}}, 1000));
    EXPECT_FALSE(plan_repair({}, 1000));
}

class RepairFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bytes.resize(1000);
        // A known pattern, so comparing the whole content shows bytes that were overwritten or cut
        // off.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
        ASSERT_TRUE(platform::write_text_file(file, bytes));
        finished.url = "http://127.0.0.1:1/a.zip";
        finished.etag = "\"v1\"";
        finished.finished = true;
        // One segment whose position equals its end: all 1000 bytes are there, as after a
        // completed download.
        finished.segments = {{0, 1000, 1000}};
    }
    // Compares the content as well as looking for a part file, since a refusal must neither move
    // the archive nor write into it.
    void expect_untouched() {
        EXPECT_EQ(platform::read_file(file).value_or(""), bytes);
        EXPECT_FALSE(fs::exists(engine::part_file_path(file)));
    }
    testing::TempDir tmp;
    fs::path file = tmp.path() / "a.zip";
    std::string bytes;
    engine::ResumeState finished;
    // 100 + 50 = 150 bytes to fetch, far enough apart to stay two ranges.
    std::vector<DamagedRange> ranges{{100, 200}, {600, 650}};
};

TEST_F(RepairFileTest, TurnsTheArchiveIntoAResumablePartFile) {
    auto to_fetch = repair_file(file, ranges, 1000, fs::last_write_time(file), finished);
    ASSERT_TRUE(to_fetch) << repair_failure_log_text(to_fetch.error());
    EXPECT_EQ(*to_fetch, 150u);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(platform::read_file(engine::part_file_path(file)).value_or(""), bytes);
    auto state = engine::read_resume_state(engine::resume_file_path(file));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->url, finished.url);
    EXPECT_EQ(state->etag, finished.etag);
    // The state passed in was finished; the written one must not be, as 150 bytes are still to
    // come. Address and etag carry over so the fetch can go on from the same source.
    EXPECT_FALSE(state->finished);
    EXPECT_EQ(state->size, 1000u);
    // The second lead starts at 600 - 64 = 536, which leaves 200 to 536 as a segment that is
    // already complete.
    EXPECT_EQ(state->segments,
              (std::vector<Segment>{
                  {0, 36, 36}, {36, 100, 200}, {200, 536, 536}, {536, 600, 650}, {650, 1000, 1000}}));
}

TEST_F(RepairFileTest, RefusalsLeaveTheArchiveAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<std::uint64_t> size;
        // When false, no time is passed and only the other checks can refuse, so a row fails for
        // the one reason it names.
        bool check_mtime;
        std::vector<DamagedRange> ranges;
        RepairRefusal::Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {"another length",
         [] {},
         999,
         false,
         {{1, 2}},
         RepairRefusal::Kind::Changed,
         "the file changed since"},
        {"another time",
         [&] { fs::last_write_time(file, fs::last_write_time(file) - 1h); },
         1000,
         true,
         {{1, 2}},
         RepairRefusal::Kind::Changed,
         "the file changed since"},
        {"a part file there",
         [&] { ASSERT_TRUE(platform::write_text_file(engine::part_file_path(file), "x")); },
         1000,
         false,
         {{1, 2}},
         RepairRefusal::Kind::PartFileThere,
         "a part file or resume state is already there"},
        {"no range inside",
         [] {},
         1000,
         false,
         {{1000, 1200}},
         RepairRefusal::Kind::NoDamagedRange,
         "no damaged range in the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row with a part file leaves it behind, and the row after it would then be refused
        // for that file instead of its ranges.
        fs::remove(engine::part_file_path(file));
        // Read before arrange runs, so the row that sets the file's time back an hour is compared
        // with the time it had before.
        auto mtime = fs::last_write_time(file);
        c.arrange();
        auto result = repair_file(file, c.ranges, c.size, c.check_mtime ? std::optional(mtime) : std::nullopt,
                                  finished);
        ASSERT_FALSE(result);
        ASSERT_TRUE(std::holds_alternative<RepairRefusal>(result.error()));
        EXPECT_EQ(std::get<RepairRefusal>(result.error()).kind, c.kind);
        EXPECT_EQ(repair_failure_log_text(result.error()), c.text);
        EXPECT_EQ(platform::read_file(file).value_or(""), bytes);
        EXPECT_FALSE(fs::exists(engine::resume_file_path(file)));
    }
    fs::remove(engine::part_file_path(file));
    // No size or time is given for the folder and the link, so they are refused for not being
    // regular files themselves.
    fs::path folder = tmp.path() / "folder.zip";
    fs::create_directory(folder);
    EXPECT_EQ(
        repair_failure_log_text(repair_file(folder, ranges, std::nullopt, std::nullopt, finished).error()),
        "the file changed since");
    fs::path link = tmp.path() / "link.zip";
    fs::create_symlink(file, link);
    EXPECT_EQ(
        repair_failure_log_text(repair_file(link, ranges, std::nullopt, std::nullopt, finished).error()),
        "the file changed since");
    // A file that is gone is the system's own failure, as the look at it reports it.
    auto gone = repair_file(tmp.path() / "gone.zip", ranges, std::nullopt, std::nullopt, finished);
    ASSERT_FALSE(gone);
    const auto* system = std::get_if<platform::IoError>(&gone.error());
    ASSERT_TRUE(system);
    EXPECT_EQ(system->kind, platform::IoErrorKind::NotFound);
    // The link led to this archive, so the check also shows that nothing was done through the
    // link.
    expect_untouched();
}

TEST_F(RepairFileTest, FailedRepairOfSeveralDamagedPartsGivesTheArchiveBackUnderItsName) {
    model::Item item;
    item.id = 12;
    item.dest = file;
    item.file_name = "a.zip";
    item.size = 1000;
    item.downloaded = 1000;
    item.status = model::DownloadStatus::Complete;
    item.testing = true;
    // Carried through both steps: the answer sets it when the download is to resume, and settling
    // the failure clears it.
    bool retest = false;

    auto to_fetch = repair_file(file, ranges, item.size, std::nullopt, finished);
    ASSERT_TRUE(to_fetch);
    RepairStep resume = apply_refetch_answer(item, retest, to_fetch);
    EXPECT_TRUE(resume.resume);
    EXPECT_TRUE(retest);
    EXPECT_EQ(resume.status,
              (StatusChange{model::DownloadStatus::Stopped, "the damaged parts are fetched again"}));
    // 1000 - 150 = 850: the damaged bytes stop counting as downloaded until they are fetched.
    EXPECT_EQ(item.downloaded, 850u);
    ASSERT_FALSE(fs::exists(file));  // the resumed run owns it as a part file now

    // The resumed run ends with an error (the server is gone): the archive is back under its own name.
    item.status = model::DownloadStatus::Error;
    item.error = "connection refused";
    // No run takes place in this test; the item is set by hand to how a failed one leaves it. The
    // log line ends with the reason passed here, not with item.error.
    RepairStep failed = settle_failed_repair(item, retest, "the server refused the connection");
    EXPECT_EQ(platform::read_file(file).value_or("<missing>"), bytes);
    EXPECT_FALSE(fs::exists(engine::part_file_path(file)));
    EXPECT_FALSE(fs::exists(engine::resume_file_path(file)));
    EXPECT_EQ(failed.status, (StatusChange{model::DownloadStatus::Complete,
                                           "the damaged parts could not be fetched again"}));
    // The full size counts again although the damaged bytes are still in the file; the damaged
    // mark is what records that.
    EXPECT_EQ(item.downloaded, 1000u);
    EXPECT_FALSE(item.error);
    EXPECT_TRUE(item.damaged);
    EXPECT_FALSE(item.testing);
    EXPECT_FALSE(retest);
    EXPECT_TRUE(failed.ask_damaged_window);
    // No retest will follow now, so the completion falls due here instead of after one.
    EXPECT_TRUE(failed.completion_due);
    EXPECT_EQ(failed.log,
              std::vector<std::string>{
                  "The damaged parts couldn't be downloaded again: the server refused the connection"});
}

TEST_F(RepairFileTest, UndoLeavesAnArchiveThatIsThereAlone) {
    // Both names exist now. Moving the part file back would replace the archive that stands under
    // its proper name, so undo reports success and leaves both.
    ASSERT_TRUE(platform::write_text_file(engine::part_file_path(file), "other"));
    ASSERT_TRUE(undo_repair(file));
    EXPECT_EQ(platform::read_file(file).value_or(""), bytes);
    EXPECT_TRUE(fs::exists(engine::part_file_path(file)));
    // Neither name exists: there is nothing to give back, and that counts as success too.
    ASSERT_TRUE(undo_repair(tmp.path() / "none.zip"));
}

// The first call is the accepted case. Each call below changes one argument of it, so every
// condition is seen to refuse by itself.
TEST(RepairDecision, OnlyASingleDownloadWithKnownRangesIsFetchedAgain) {
    EXPECT_TRUE(repairable(false, true, true, 1));
    EXPECT_FALSE(repairable(true, true, true, 1));  // a retest is never repaired again
    EXPECT_FALSE(repairable(false, false, true, 1));
    EXPECT_FALSE(repairable(false, true, false, 1));
    EXPECT_FALSE(repairable(false, true, true, 2));  // a multi-volume set
}

TEST(RefetchAnswer, ErrorMarksTheDownloadDamaged) {
    log::Capture capture;
    model::Item item;
    item.id = 3;
    item.testing = true;
    item.status = model::DownloadStatus::Complete;
    // Starts as true so that the check below shows the refusal clearing it.
    bool retest = true;
    RepairResult answer = std::unexpected(RepairRefusal{RepairRefusal::Kind::Changed});
    RepairStep step = apply_refetch_answer(item, retest, answer);
    EXPECT_FALSE(step.resume);
    EXPECT_TRUE(step.completion_due);
    EXPECT_TRUE(step.ask_damaged_window);
    EXPECT_TRUE(item.damaged);
    EXPECT_FALSE(item.testing);
    EXPECT_FALSE(retest);
    ASSERT_EQ(step.log.size(), 1u);
    // rfind at position 0 tests for a prefix; the reason that follows it is checked per language
    // in the next test.
    EXPECT_EQ(step.log[0].rfind("The damaged parts couldn't be downloaded again: ", 0), 0u);
    EXPECT_EQ(step.status, std::nullopt);  // it stays Complete
    bool warned = false;
    for (const auto& r : capture.records())
        warned |= r.message == "archive test: download 3: no re-fetch: the file changed since";
    EXPECT_TRUE(warned);
}

// The event log's line is the download's, in the interface language of the moment it is read; the
// program log's stays English.
TEST(RefetchAnswer, ARefusalIsShownInTheInterfaceLanguageAndLoggedInEnglish) {
    using Kind = RepairRefusal::Kind;
    struct Case {
        RepairFailure failure;
        const char* logged;
        const char* english;
        const char* german;
    };
    // The last row is a system error, not a refusal: the program log keeps the number in "(os
    // error 13)", while the line for the user drops it. Its German line keeps the system's English
    // words.
    const Case cases[] = {
        {RepairRefusal{Kind::NotThere}, "the file is not there",
         "The damaged parts couldn't be downloaded again: disk error: the file is not there",
         "Die besch\u00e4digten Teile konnten nicht erneut heruntergeladen werden: Datentr\u00e4gerfehler: "
         "die Datei ist nicht da"},
        {RepairRefusal{Kind::Changed}, "the file changed since",
         "The damaged parts couldn't be downloaded again: disk error: the file changed since",
         "Die besch\u00e4digten Teile konnten nicht erneut heruntergeladen werden: Datentr\u00e4gerfehler: "
         "die Datei hat sich seitdem "
         "ge\u00e4ndert"},
        {RepairRefusal{Kind::PartFileThere}, "a part file or resume state is already there",
         "The damaged parts couldn't be downloaded again: disk error: a part file or resume state is already "
         "there",
         "Die besch\u00e4digten Teile konnten nicht erneut heruntergeladen werden: Datentr\u00e4gerfehler: "
         "eine Teildatei oder ein "
         "Fortsetzungsstand ist bereits da"},
        {RepairRefusal{Kind::NoDamagedRange}, "no damaged range in the file",
         "The damaged parts couldn't be downloaded again: disk error: no damaged range in the file",
         "Die besch\u00e4digten Teile konnten nicht erneut heruntergeladen werden: Datentr\u00e4gerfehler: "
         "kein besch\u00e4digter "
         "Bereich in der Datei"},
        {platform::IoError::from_errno(EACCES), "Permission denied (os error 13)",
         "The damaged parts couldn't be downloaded again: disk error: Permission denied",
         "Die besch\u00e4digten Teile konnten nicht erneut heruntergeladen werden: Datentr\u00e4gerfehler: "
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        for (bool german : {false, true}) {
            log::Capture capture;
            if (german) i18n::apply_language_choice("de");
            model::Item item;
            item.id = 7;
            bool retest = false;
            RepairStep step = apply_refetch_answer(item, retest, RepairResult(std::unexpected(c.failure)));
            // English is active again before the comparison, so German text in step.log proves the
            // line was worded when the step was made. The next round also relies on starting in
            // English.
            i18n::set_active_language(i18n::kEnglishIndex);
            EXPECT_EQ(step.log, std::vector<std::string>{german ? c.german : c.english});
            bool logged = false;
            for (const auto& r : capture.records())
                logged |= r.message == std::string("archive test: download 7: no re-fetch: ") + c.logged;
            EXPECT_TRUE(logged) << german;
        }
    }
}

TEST(RefetchAnswer, BytesNeverTakeTheCountBelowZero) {
    model::Item item;
    item.downloaded = 10;
    bool retest = false;
    // 50 bytes to fetch against 10 counted: the difference would be -40, so the count stops at 0.
    apply_refetch_answer(item, retest, RepairResult(50));
    EXPECT_EQ(item.downloaded, 0u);
}

TEST(RefetchWorker, AnswersOnItsChannel) {
    testing::TempDir tmp;
    fs::path file = tmp.path() / "a.zip";
    ASSERT_TRUE(platform::write_text_file(file, std::string(300, 'z')));
    auto [tx, rx] = platform::make_channel<RefetchAnswer>();
    engine::ResumeState finished;
    finished.url = "http://127.0.0.1:1/a.zip";
    OwnedThreads owner;  // joins the worker before the locals it reads go
    ASSERT_TRUE(start_refetch({5, file, {{100, 120}}, 300, std::nullopt, finished}, std::move(tx), {},
                              thread_starter(owner)));
    // The time limit turns a lost answer into a failed test instead of a hang. The status is
    // asserted first, as there is an answer to read only with a value.
    auto [status, answer] = rx.recv_for(30s);
    ASSERT_EQ(status, platform::RecvStatus::Value);
    EXPECT_EQ(answer->id, 5u);
    ASSERT_TRUE(answer->to_fetch);
    EXPECT_EQ(*answer->to_fetch, 20u);
}

// The count picks the language's own plural form of the sentence.
TEST(DamageTexts, ReadInTheInterfaceLanguageInItsPluralForm) {
    struct Case {
        const char* language;
        std::vector<std::string> names;
        const char* text;
    };
    // Polish has three forms here: 1 "uszkodzony plik", 2 "uszkodzone pliki", 5 "uszkodzonych
    // plików". The number and a single name are isolated once each; with several names each one is
    // isolated and the joined list again, so text direction cannot leak into the sentence.
    const Case cases[] = {
        {"de", {"x"}, "Der Archivtest hat \u20661\u2069 besch\u00e4digte Datei gefunden: \u2068x\u2069"},
        {"de",
         {"x", "y"},
         "Der Archivtest hat \u20662\u2069 besch\u00e4digte Dateien gefunden: \u2068\u2068x\u2069, "
         "\u2068y\u2069\u2069"},
        {"pl", {"x"}, "Test archiwum wykry\u0142 \u20661\u2069 uszkodzony plik: \u2068x\u2069"},
        {"pl",
         {"x", "y"},
         "Test archiwum wykry\u0142 \u20662\u2069 uszkodzone pliki: \u2068\u2068x\u2069, "
         "\u2068y\u2069\u2069"},
        {"pl",
         {"a", "b", "c", "d", "e"},
         "Test archiwum wykry\u0142 \u20665\u2069 uszkodzonych plik\u00f3w: \u2068\u2068a\u2069, "
         "\u2068b\u2069, \u2068c\u2069, ...\u2069"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.names.size()));
        EXPECT_EQ(kzo::testing::worded_in(c.language, [&] { return damaged_archive_text(c.names); }), c.text);
    }
}

TEST(DamageTexts, FirstThreeNamesThenEllipsis) {
    EXPECT_EQ(
        damaged_archive_text({"a", "b", "c", "d", "e"}),
        "The archive test found \u20665\u2069 damaged files: "
        "\u2068\u2068a\u2069, \u2068b\u2069, \u2068c\u2069, ...\u2069");  // the list isolated as a whole
    EXPECT_EQ(damaged_archive_text({"x"}),
              "The archive test found \u20661\u2069 damaged file: \u2068x\u2069");
    // Without names no count can be given, so the sentence speaks of the archive as a whole.
    EXPECT_EQ(damaged_archive_text({}),
              "The archive test failed: it is damaged, or not the archive its name says");
    // The number is the count of damaged entries, and true prints as "placed"; the other value
    // prints "not placed".
    EXPECT_EQ(damaged_log_line("a.zip", 2, true, "CRC"),
              "archive test: a.zip: damaged (2 entries; placed): CRC");
}

}  // namespace
}  // namespace kzo::app
