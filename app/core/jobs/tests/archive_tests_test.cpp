/*
 * Drives archive tests from a completed download to the verdict on its item. A completion asks for
 * a test and is held back when one is queued; a tick starts the queued test, and a later tick
 * takes its outcome, writes the item's log and marks, and reports either the completion or a
 * re-fetch of damaged ranges. Most tests run the work inline, so two ticks are enough; one uses
 * real threads and waits for their wake-up call. Others call the built-in tester or the worker
 * directly, on archives written and damaged on the spot.
 */
#include "app/core/jobs/archive_tests.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "app/core/jobs/tests/archive_fixtures.hpp"
#include "app/core/tests/refused_thread.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/message_format.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The archive's bytes with one byte of the entry holding `marker` changed: its CRC no longer matches.
std::string damaged(std::string bytes, const std::string& marker) {
    auto at = bytes.find(marker);
    // EXPECT rather than ASSERT, because an ASSERT can only leave a function that returns void.
    EXPECT_NE(at, std::string::npos);
    // The byte is replaced, not inserted: the file's size and all its offsets stay right, and only
    // the entry's content disagrees with its checksum. Tests that need the damaged offset add the
    // same 5 to the marker's position.
    bytes[at + 5] = 'X';
    return bytes;
}

model::Item done(std::uint64_t id, const fs::path& dest,
                 model::DownloadStatus status = model::DownloadStatus::Complete) {
    model::Item item;
    item.id = id;
    item.url = "http://127.0.0.1/x";
    item.file_name = dest.filename().string();
    item.dest = dest;
    item.status = status;
    return item;
}

// Runs the work on the calling thread before it returns. A test started this way is over when the
// tick that started it ends, and its outcome is there for the next tick.
WorkerStart inline_start() {
    return [](std::string_view, std::function<void()> body) -> ThreadStarted {
        body();
        return {};
    };
}

// Drops the time stored with each line, so tests compare wording and order alone.
std::vector<std::string> log_texts(const model::Item& item) {
    std::vector<std::string> out;
    for (const auto& [t, text] : item.log) out.push_back(text);
    return out;
}

// Wraps a name or reason in the isolation marks that messages put round inserted text; without
// them the expected strings would not match.
std::string fsi(std::string_view s) {
    return i18n::isolate_text(i18n::kFsi, s);
}

TEST(JudgeVolumes, GroupsTheListAgainstTheSetOnDisk) {
    const fs::path d = "/dl";
    std::vector<model::Item> items{done(1, d / "movie.part1.rar"),
                                   done(2, d / "movie.part2.rar", model::DownloadStatus::Queued),
                                   done(3, d / "plain.zip")};
    // The set as found on disk has both volumes, so what holds the first check back is the list,
    // where the second volume is still queued.
    extract::VolumeSet two{d / "movie.part1.rar", {d / "movie.part1.rar", d / "movie.part2.rar"}};

    EXPECT_TRUE(std::holds_alternative<check::Downloading>(judge_volumes(items[0], items, two)));
    items[1].status = model::DownloadStatus::Error;  // a failed volume does not hold the test back
    auto yes = judge_volumes(items[0], items, two);
    ASSERT_TRUE(std::holds_alternative<check::Yes>(yes));
    EXPECT_EQ(std::get<check::Yes>(yes).ids, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(volume_check_debug(yes),
              "Yes { archive: /dl/movie.part1.rar, files: [/dl/movie.part1.rar, "
              "/dl/movie.part2.rar], ids: [1, 2] }");

    // Here the look at the disk itself failed. A missing volume and an unreadable folder stay
    // separate answers, each with its own text.
    extract::VolumeResult<extract::VolumeSet> missing = std::unexpected(extract::MissingVolumeNumber{3});
    EXPECT_EQ(volume_check_debug(judge_volumes(items[0], items, missing)), "volume 3 isn't there yet");
    extract::VolumeResult<extract::VolumeSet> unreadable =
        std::unexpected(platform::IoError::make(platform::IoErrorKind::PermissionDenied, "denied"));
    EXPECT_EQ(volume_check_debug(judge_volumes(items[0], items, unreadable)), "Unreadable(denied)");

    // A single archive with no volume name: no group check, its own id.
    items.push_back(done(4, d / "plain.zip", model::DownloadStatus::Queued));
    // Item 4 has the same path and is still queued. If it were grouped with item 3 the answer
    // would be Downloading; the answer is Yes with id 3 alone.
    auto single = judge_volumes(items[2], items, extract::VolumeSet{d / "plain.zip", {d / "plain.zip"}});
    ASSERT_TRUE(std::holds_alternative<check::Yes>(single));
    EXPECT_EQ(std::get<check::Yes>(single).ids, (std::vector<std::uint64_t>{3}));
}

TEST(ArchiveTexts, WhyAnArchiveIsNotTested) {
    const std::string name = fsi("movie.part1.rar");
    EXPECT_EQ(not_complete_text("movie.part1.rar", check::Downloading{}),
              "Not tested yet: " + name + " isn't complete (" +
                  fsi("some of its volumes are still downloading") + ")");
    EXPECT_EQ(not_complete_text("movie.part1.rar", check::Missing{3}),
              "Not tested yet: " + name + " isn't complete (" + fsi("volume 3 isn't there yet") + ")");
    // Volume number 0 stands for an unknown volume, so the sentence names no number.
    EXPECT_EQ(not_complete_text("movie.part1.rar", check::Missing{0}),
              "Not tested yet: " + name + " isn't complete (" + fsi("a volume of it isn't there yet") + ")");
    log::Capture capture;
    // The sentence for the user says that 7-Zip failed, and the program log keeps the raw reason
    // in English. A missing password, checked below, is worded as a reason of its own without
    // naming 7-Zip.
    std::string seven = couldnt_test_text("a.7z", extract::ExtractError::damaged("E_FAIL"));
    EXPECT_NE(seven.find("7-Zip couldn't test it ("), std::string::npos);
    EXPECT_NE(seven.find("E_FAIL"), std::string::npos);
    EXPECT_EQ(capture.records().back().message, "archive test: a.7z: 7-Zip didn't test it: E_FAIL");
    EXPECT_EQ(couldnt_test_text("a.zip", extract::ExtractError::needs_password()),
              "Couldn't test " + fsi("a.zip") + ": " + fsi("it needs a password"));
}

class ArchiveTestsTest : public ::testing::Test {
  protected:
    // No 7-Zip path, so the built-in test does the work. With false the look at the files happens
    // within the call, and a test is in waiting() as soon as auto_test_on_completion returns.
    ArchiveTestsTest() : tests(builtin_tester(std::nullopt), false, inline_start()) {}

    fs::path write_zip(const char* name, const fixtures::ArchiveFiles& files) {
        fs::path p = tmp.path() / name;
        fixtures::write_stored_zip(p, files);
        return p;
    }
    // The archive is made in a file because the fixture writes to a path; it is removed again so
    // that the folder holds just the files a test puts there.
    std::string zip_bytes(const fixtures::ArchiveFiles& files) {
        fs::path p = tmp.path() / "made.zip";
        fixtures::write_stored_zip(p, files);
        std::string bytes = platform::read_file(p).value_or("");
        fs::remove(p);
        return bytes;
    }
    fs::path write_bytes(const char* name, const std::string& bytes) {
        fs::path p = tmp.path() / name;
        EXPECT_TRUE(platform::write_text_file(p, bytes));
        return p;
    }
    // Runs the queued test inline; the outcome comes with the next tick.
    ArchiveTestEvents run_test() {
        // This tick starts the test and runs it inline; the events it returns are dropped. The
        // second tick delivers the outcome.
        tests.tick(items, settings, 100);
        return tests.tick(items, settings, 100);
    }

    testing::TempDir tmp;
    model::Settings settings;
    std::vector<model::Item> items;
    ArchiveTests tests;
};

TEST_F(ArchiveTestsTest, SoundArchiveIsTestedAndItsCompletionReportedAfter) {
    items.push_back(done(1, write_zip("good.zip", {{"a.txt", "alpha"}, {"b.txt", "beta"}})));
    // False means the completion is held back, not that something failed. The mark on the item is
    // set at once, before any tick has started the test.
    EXPECT_FALSE(tests.auto_test_on_completion(items, settings, 1, 100));  // waits for its test
    EXPECT_TRUE(items[0].testing);
    ArchiveTestEvents events = run_test();
    EXPECT_EQ(events.completed, std::vector<std::uint64_t>{1});
    EXPECT_FALSE(items[0].testing);
    EXPECT_FALSE(items[0].damaged);
    EXPECT_EQ(log_texts(items[0]),
              (std::vector<std::string>{"Testing the archive...", "The archive test found no errors"}));
    EXPECT_FALSE(tests.message());  // not asked for by the user
}

TEST_F(ArchiveTestsTest, DamagedSingleArchiveIsFetchedAgain) {
    std::string whole = zip_bytes({{"a.txt", std::string(400, 'a')}, {"b.txt", std::string(400, 'b')}});
    // The offset of the byte that damaged() changes: the marker's position plus the same 5.
    const std::uint64_t hit = whole.find(std::string(400, 'a')) + 5;
    std::string bytes = damaged(whole, std::string(400, 'a'));
    items.push_back(done(1, write_bytes("bad.zip", bytes)));
    items[0].size = bytes.size();
    engine::ResumeState state;
    state.url = "http://127.0.0.1:1/bad.zip";
    // The resume state carries the address the damaged parts could be fetched from.
    ASSERT_FALSE(tests.auto_test_on_completion(items, settings, 1, 100, state));
    log::Capture capture;
    ArchiveTestEvents events = run_test();
    EXPECT_TRUE(events.completed.empty());  // the completion waits for the retest
    ASSERT_EQ(events.refetches.size(), 1u);
    EXPECT_EQ(events.refetches[0].file, items[0].dest);
    ASSERT_FALSE(events.refetches[0].ranges.empty());
    // Ranges are half open, so first <= hit < second means that the changed byte is among those
    // fetched again.
    EXPECT_LE(events.refetches[0].ranges[0].first, hit);
    EXPECT_GT(events.refetches[0].ranges[0].second, hit);
    // The item stays in testing and is not marked damaged yet: the verdict is left to the retest
    // after the fetch.
    EXPECT_TRUE(items[0].testing);
    EXPECT_FALSE(items[0].damaged);
    auto texts = log_texts(items[0]);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1].rfind("The archive test found ", 0), 0u);
    EXPECT_EQ(texts[2].rfind("Downloading the damaged parts again (", 0), 0u);
    bool logged = false;
    // Compared as a prefix, since the line goes on with the tester's own reason.
    for (const auto& r : capture.records())
        logged |= r.message.rfind("archive test: bad.zip: damaged (1 entries; placed): ", 0) == 0;
    EXPECT_TRUE(logged);
}

// A ZIP whose table sends two entries to the same data is damaged as a whole: fetching some ranges again
// can't mend its table.
TEST_F(ArchiveTestsTest, OverlappingZipEntriesAreDamageWithoutARepair) {
    std::string bytes = zip_bytes({{"one.txt", std::string(300, '1')}, {"two.txt", std::string(300, '2')}});
    const std::string central("PK\x01\x02", 4);
    // The search goes on one byte after the first table record, so it finds the second entry's
    // record.
    const std::size_t second = bytes.find(central, bytes.find(central) + 1);
    ASSERT_NE(second, std::string::npos);
    // Offset 0 is where the first entry's local header starts, so both table records now lead to
    // the data of one.txt. Four bytes replace four, and nothing else in the file moves.
    bytes.replace(second + 42, 4, std::string(4, '\0'));  // its local header offset
    items.push_back(done(1, write_bytes("ov.zip", bytes)));
    engine::ResumeState state;
    state.url = "http://127.0.0.1:1/ov.zip";
    ASSERT_FALSE(tests.auto_test_on_completion(items, settings, 1, 100, state));
    log::Capture capture;
    ArchiveTestEvents events = run_test();
    // An address was passed, so a fetch would have been possible; it is the kind of damage that
    // rules it out.
    EXPECT_TRUE(events.refetches.empty());
    EXPECT_EQ(events.completed, std::vector<std::uint64_t>{1});
    EXPECT_TRUE(items[0].damaged);
    EXPECT_EQ(log_texts(items[0]).back(),
              "The archive test failed: it is damaged, or not the archive its name says");
    bool logged = false;
    for (const auto& r : capture.records())
        logged |= r.message == "archive test: ov.zip: damaged (0 entries; not placed): entries overlap";
    EXPECT_TRUE(logged);
}

// A tester that throws leaves the archive failed its test as damaged, and the run goes on: its completion
// is reported and the next test can start.
TEST_F(ArchiveTestsTest, ATestThatThrowsIsADamagedArchive) {
    struct Case {
        const char* what;
        std::function<void()> fault;
    };
    // The second row throws an int, which a handler for std::exception does not catch, so the run
    // has to survive that as well.
    const Case cases[] = {
        {"a standard exception", [] { throw std::runtime_error("vector too long"); }},
        {"anything else", [] { throw 7; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveTests throwing(
            [&](const ArchiveTestJob&, const std::atomic<bool>&, std::atomic<std::uint32_t>&) -> TestOutcome {
                c.fault();
                // Not reached, as both faults throw; if one returned, the archive would pass and
                // the checks below would fail.
                return outcome::NoDamage{};
            },
            false, inline_start());
        // Assigning a fresh list clears the marks and log lines left by the round before.
        items = {done(1, write_zip("t.zip", {{"t", "t"}}))};
        ASSERT_FALSE(throwing.auto_test_on_completion(items, settings, 1, 100));
        log::Capture capture;
        throwing.tick(items, settings, 100);
        ArchiveTestEvents events = throwing.tick(items, settings, 100);
        EXPECT_EQ(events.completed, std::vector<std::uint64_t>{1});
        EXPECT_FALSE(throwing.running());
        EXPECT_TRUE(items[0].damaged);
        EXPECT_FALSE(items[0].testing);
        EXPECT_EQ(log_texts(items[0]).back(),
                  "The archive test failed: it is damaged, or not the archive its name says");
        bool logged = false;
        for (const auto& r : capture.records())
            logged |= r.message == "archive test: t.zip: damaged (0 entries; not placed): the test failed";
        EXPECT_TRUE(logged);
    }
}

// The log's account of the damage is English whatever language the interface speaks while the test runs.
TEST_F(ArchiveTestsTest, TheDamageIsLoggedInEnglishWhileAnotherLanguageIsActive) {
    std::string bytes = damaged(zip_bytes({{"a.txt", std::string(400, 'a')}}), std::string(400, 'a'));
    items.push_back(done(1, write_bytes("bad.zip", bytes)));
    ASSERT_FALSE(tests.auto_test_on_completion(items, settings, 1, 100));
    // Switched on before the ticks, so the tester's reason is made while German is active. English
    // is set again before the checks, which keeps later tests from running in German.
    i18n::apply_language_choice("de");
    log::Capture capture;
    run_test();
    i18n::set_active_language(i18n::kEnglishIndex);
    bool logged = false;
    for (const auto& r : capture.records())
        logged |= r.message == "archive test: bad.zip: damaged (1 entries; placed): damaged: a.txt";
    EXPECT_TRUE(logged);
}

TEST_F(ArchiveTestsTest, DamagedVolumeSetIsMarkedAndLeftAsItIs) {
    // Two volumes of a split ZIP: one test for both; a set of several downloads is never fetched again.
    std::string bytes = damaged(zip_bytes({{"a.txt", std::string(300, 'a')}}), std::string(300, 'a'));
    // The halves are cut without regard to entries. Neither is a whole ZIP, and only the two
    // joined give the archive that was damaged above.
    const std::size_t half = bytes.size() / 2;
    fs::path v1 = write_bytes("set.zip.001", bytes.substr(0, half));
    fs::path v2 = write_bytes("set.zip.002", bytes.substr(half));
    items = {done(1, v1), done(2, v2)};
    engine::ResumeState state;
    state.url = "http://127.0.0.1:1/set.zip.001";
    EXPECT_FALSE(tests.auto_test_on_completion(items, settings, 1, 100, state));
    // The second volume leads to the archive that is already waiting, so no second test is queued
    // and this completion goes ahead at once. That is why only id 1 is reported after the test.
    EXPECT_TRUE(
        tests.auto_test_on_completion(items, settings, 2, 100, state));  // the same archive waits already
    EXPECT_EQ(tests.waiting().size(), 1u);
    ArchiveTestEvents events = run_test();
    // The address of the first volume is known, yet no fetch is asked for, as two downloads make
    // up the set.
    EXPECT_TRUE(events.refetches.empty());
    EXPECT_EQ(events.completed, std::vector<std::uint64_t>{1});
    EXPECT_TRUE(items[0].damaged);
    EXPECT_TRUE(items[1].damaged);
    // One request covers both downloads and carries the first volume's name, so the user is asked
    // once for the set.
    ASSERT_TRUE(tests.damaged_request());
    EXPECT_EQ(tests.damaged_request()->ids, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(tests.damaged_request()->name, "set.zip.001");
    EXPECT_EQ(platform::read_file(v1).value_or(""), bytes.substr(0, half));  // nothing renamed or touched
    ASSERT_FALSE(items[1].log.empty());
    // The result line is written to both items, so either download's log tells what the test
    // found.
    EXPECT_EQ(items[1].log.back().second, items[0].log.back().second);
}

TEST_F(ArchiveTestsTest, SizeLimitCountsTheVolumesOnDisk) {
    settings.test_archives_gb = 0;  // counts as 1 GiB
    fs::path big = tmp.path() / "big.zip";
    ASSERT_TRUE(platform::write_text_file(big, ""));
    // 1ull << 30 is 1073741824 bytes, exactly 1 GiB. The content does not matter: no tick follows,
    // so the file is never tested, only measured.
    fs::resize_file(big, 1ull << 30);  // sparse
    items.push_back(done(1, big));
    EXPECT_FALSE(tests.auto_test_on_completion(items, settings, 1, 100));  // exactly at the limit: tested
    EXPECT_EQ(tests.waiting().size(), 1u);

    // A second object, because the first still has this archive waiting and would not queue it
    // again.
    ArchiveTests other(builtin_tester(std::nullopt), false, inline_start());
    fs::resize_file(big, (1ull << 30) + 1);
    // The call above left the mark set; it is cleared so that this one starts from an ordinary
    // finished download.
    items[0].testing = false;
    EXPECT_TRUE(other.auto_test_on_completion(items, settings, 1, 100));
    EXPECT_TRUE(other.waiting().empty());
    // One line in all: the call that queued the test wrote nothing, as the line about testing
    // comes when a test starts.
    ASSERT_EQ(items[0].log.size(), 1u);
    EXPECT_EQ(items[0].log[0].second.rfind("Not tested: it is larger than ", 0), 0u);

    other.set_retest(1, true);  // a retest after a repair is tested whatever its size
    EXPECT_FALSE(other.auto_test_on_completion(items, settings, 1, 100));
    EXPECT_EQ(other.waiting().size(), 1u);
}

// A sound ZIP spread over .z01, .z02 and .zip (zip -s): its first part alone is no whole ZIP, so the
// built-in test called it damaged. 7-Zip tests the set; without 7-Zip the test says it needs it.
TEST(BuiltinTester, ASpannedZipGoesTo7ZipNotToTheBuiltInTest) {
    auto zip = kzo::testing::find_program("zip");
    if (!zip) KZO_SKIP_MISSING() << "zip is not installed";
    kzo::testing::TempDir tmp;
    // A fixed seed gives the same noisy bytes on each run. Noise hardly compresses, so about
    // 300000 bytes remain and the 100k split gives several parts; plain text could shrink into a
    // single one.
    std::string data;
    for (std::uint32_t x = 1; data.size() < 300000; x = x * 1103515245u + 12345u)
        data.push_back(static_cast<char>(x >> 24));
    ASSERT_TRUE(platform::write_text_file(tmp.path() / "big.bin", data));
    ASSERT_EQ(kzo::testing::run_tool(zip->string(), {"-q", "-s", "100k", "Span.zip", "big.bin"}, tmp.path())
                  .exit_code,
              0);
    ASSERT_TRUE(fs::exists(tmp.path() / "Span.z01"));
    // The tester takes these by reference; nothing sets cancel here, so no run is cut short.
    std::atomic<bool> cancel{false};
    std::atomic<std::uint32_t> progress{0};
    // The worker tests a set from its first part.
    ArchiveTestJob job{std::nullopt, {1}, tmp.path() / "Span.z01", 1, std::nullopt, false, false};
    TestOutcome without = builtin_tester(std::nullopt)(job, cancel, progress);
    // A failure of the tester is a different outcome from damage: the archive is sound, and it
    // must not be marked otherwise for lack of a program.
    ASSERT_TRUE(std::holds_alternative<outcome::TesterFailed>(without));
    EXPECT_EQ(std::get<outcome::TesterFailed>(without).error.kind, extract::ExtractErrorKind::NeedsSevenZip);
    // Without a 7zz program this half is passed over, while the checks around it still count.
    if (auto seven_zip = kzo::testing::find_program("7zz")) {
        TestOutcome with = builtin_tester(*seven_zip)(job, cancel, progress);
        EXPECT_TRUE(std::holds_alternative<outcome::NoDamage>(with));
    }
    // A plain single ZIP stays with the built-in test.
    ASSERT_EQ(kzo::testing::run_tool(zip->string(), {"-q", "plain.zip", "big.bin"}, tmp.path()).exit_code, 0);
    ArchiveTestJob plain{std::nullopt, {2}, tmp.path() / "plain.zip", 2, std::nullopt, false, false};
    EXPECT_TRUE(
        std::holds_alternative<outcome::NoDamage>(builtin_tester(std::nullopt)(plain, cancel, progress)));
}

// Only ZIP, 7z and RAR have a test: a TAR, a single compressed file or a page saved under an archive's name
// ends the test with the error, whatever its name says and whether 7-Zip is there or not.
TEST(BuiltinTester, WhatIsNoZip7zOrRarIsNotAnArchiveItTests) {
    kzo::testing::TempDir tmp;
    fixtures::write_tar(tmp.path() / "pack.zip", {{"a.txt", "alpha"}});
    fixtures::write_tar(tmp.path() / "pack.7z", {{"a.txt", "alpha"}});
    // The length is passed because the text holds zero bytes, at which a plain C string would end.
    ASSERT_TRUE(platform::write_text_file(tmp.path() / "file.gz", std::string("\x1f\x8b\x08\0\0\0\0\0", 8)));
    // The literal is split after \xfd: a hex escape takes in all hex digits that follow, so the 7
    // would otherwise become part of it.
    ASSERT_TRUE(platform::write_text_file(tmp.path() / "data.rar", std::string("\xfd"
                                                                               "7zXZ\0\0\x04\xe6\xd6",
                                                                               10)));
    ASSERT_TRUE(platform::write_text_file(tmp.path() / "page.zip", "<html><body>Not found</body></html>"));
    // Never run: the test ends before any program would.
    const fs::path no_program = tmp.path() / "7zz-never-run";
    std::atomic<bool> cancel{false};
    std::atomic<std::uint32_t> progress{0};
    for (const char* name : {"pack.zip", "pack.7z", "file.gz", "data.rar", "page.zip"}) {
        // Each of the five files is tried with and without a program, ten runs in all. The path
        // given leads to no file, so trying to start it would bring a different error from the one
        // expected.
        for (const auto& seven_zip : {std::optional<fs::path>{}, std::optional<fs::path>{no_program}}) {
            SCOPED_TRACE(std::string(name) + (seven_zip ? " with 7-Zip" : " without 7-Zip"));
            ArchiveTestJob job{std::nullopt, {1}, tmp.path() / name, 1, std::nullopt, false, false};
            TestOutcome got = builtin_tester(seven_zip)(job, cancel, progress);
            ASSERT_TRUE(std::holds_alternative<outcome::TesterFailed>(got));
            EXPECT_EQ(std::get<outcome::TesterFailed>(got).error.display(), "not an archive KZO extracts");
        }
    }
}

// What the user sees of it: the download's log says why it was not tested, and it is not marked damaged.
TEST_F(ArchiveTestsTest, ATarUnderAZipsNameIsNotSaidToHavePassed) {
    fixtures::write_tar(tmp.path() / "fake.zip", {{"a.txt", "alpha"}});
    items.push_back(done(1, tmp.path() / "fake.zip"));
    // The name alone says ZIP at this point, so the completion is held back; what the file really
    // is comes out in the test.
    EXPECT_FALSE(tests.auto_test_on_completion(items, settings, 1, 100));
    ArchiveTestEvents events = run_test();
    // A test that could not be made still releases the completion, or the download would wait for
    // ever.
    EXPECT_EQ(events.completed, std::vector<std::uint64_t>{1});
    EXPECT_EQ(log_texts(items[0]), (std::vector<std::string>{"Testing the archive...",
                                                             "Couldn't test " + fsi("fake.zip") + ": " +
                                                                 fsi("it is not an archive KZO extracts")}));
    EXPECT_FALSE(items[0].damaged);
    EXPECT_FALSE(tests.damaged_request());
}

// With 7-Zip there, 7-Zip tests a ZIP too; our own test then only places the damaged entry, so its bytes
// are still fetched again.
TEST_F(ArchiveTestsTest, SevenZipTestsAZipAndTheDamagedPartsAreStillFetchedAgain) {
    const auto seven_zip = kzo::testing::find_program("7zz");
    // Needs the real program; without it the test is skipped, or reported as the macro decides.
    KZO_SKIP_IF_MISSING(seven_zip.value_or("7zz"), "7-Zip");
    ArchiveTests with_7zip(builtin_tester(*seven_zip), false, inline_start());
    std::string whole = zip_bytes({{"a.txt", std::string(400, 'a')}, {"b.txt", std::string(400, 'b')}});
    const std::uint64_t hit = whole.find(std::string(400, 'a')) + 5;
    std::string bytes = damaged(whole, std::string(400, 'a'));
    items = {done(1, write_bytes("bad.zip", bytes)), done(2, write_zip("good.zip", {{"c.txt", "gamma"}}))};
    items[0].size = bytes.size();
    engine::ResumeState state;
    state.url = "http://127.0.0.1:1/bad.zip";
    log::Capture capture;
    ASSERT_FALSE(with_7zip.auto_test_on_completion(items, settings, 1, 100, state));
    with_7zip.tick(items, settings, 100);
    ArchiveTestEvents events = with_7zip.tick(items, settings, 100);
    // The second archive is queued after the first one's outcome was taken, so the runs in the log
    // come in a known order.
    ASSERT_FALSE(with_7zip.auto_test_on_completion(items, settings, 2, 100));
    with_7zip.tick(items, settings, 100);
    with_7zip.tick(items, settings, 100);

    // Keeps the records of 7-Zip command lines, recognised by the test command " t ". Two records
    // for two archives show that each was run once and that placing the damaged entry needed no
    // further run.
    std::vector<std::string> runs;
    for (const auto& r : capture.records())
        if (r.message.rfind("archive test: ", 0) == 0 && r.message.find(" t ") != std::string::npos)
            runs.push_back(r.message);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(runs[0].find("bad.zip"), std::string::npos);
    EXPECT_NE(runs[1].find("good.zip"), std::string::npos);
    ASSERT_EQ(events.refetches.size(), 1u);
    ASSERT_FALSE(events.refetches[0].ranges.empty());
    EXPECT_LE(events.refetches[0].ranges[0].first, hit);
    EXPECT_GT(events.refetches[0].ranges[0].second, hit);
    EXPECT_EQ(log_texts(items[0])[1], damaged_archive_text({"a.txt"}));
    EXPECT_EQ(log_texts(items[1]).back(), "The archive test found no errors");
}

// The worker tells whether the archive kept its size while it was tested.
TEST(ArchiveTestWorker, TheOutcomeCarriesTheSizeAtStartAndWhetherItStayed) {
    kzo::testing::TempDir tmp;
    struct Case {
        const char* what;
        // Called from within the tester, so the change falls between the worker's two looks at the
        // size.
        std::function<void(const fs::path&)> during;  // what happens to the archive while it is tested
        bool there = true;
        std::uint64_t size_at_start;
        bool unchanged;
    };
    const Case cases[] = {
        {"left alone", [](const fs::path&) {}, true, 5, true},
        {"grown", [](const fs::path& p) { EXPECT_TRUE(platform::write_text_file(p, "alpha and more")); },
         true, 5, false},
        {"removed", [](const fs::path& p) { fs::remove(p); }, true, 5, false},
        {"unreadable from the start", [](const fs::path&) {}, false, 0, false},
        {"there only at the end",
         [](const fs::path& p) { EXPECT_TRUE(platform::write_text_file(p, "alpha")); }, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Named after the case, so a file left by one row cannot be taken for the next row's
        // archive.
        const fs::path archive = tmp.path() / (std::string(c.what) + ".zip");
        if (c.there) {
            ASSERT_TRUE(platform::write_text_file(archive, "alpha"));
        }
        ArchiveTester tester = [&](const ArchiveTestJob& job, const std::atomic<bool>&,
                                   std::atomic<std::uint32_t>&) -> TestOutcome {
            c.during(job.archive);
            return outcome::NoDamage{};
        };
        std::atomic<bool> cancel{false};
        std::atomic<std::uint32_t> progress{0};
        ArchiveTestJob job{std::nullopt, {1}, archive, 1, std::nullopt, false, false};
        ArchiveTestOutcome got = archive_test_worker(tester, job, cancel, progress);
        EXPECT_TRUE(std::holds_alternative<outcome::NoDamage>(got.result));
        // "alpha" has 5 bytes. A file that can't be read at the start gives 0 and counts as
        // changed, even when it is still missing at the end and the two looks agree.
        EXPECT_EQ(got.size_at_start, c.size_at_start);
        EXPECT_EQ(got.unchanged, c.unchanged);
    }
}

// Damaged ranges found while the archive's size moved point at bytes that are elsewhere now: nothing is
// fetched again, the download is marked damaged.
TEST_F(ArchiveTestsTest, AnArchiveThatChangedDuringItsTestIsNotPatched) {
    std::string bytes = damaged(zip_bytes({{"a.txt", std::string(400, 'a')}}), std::string(400, 'a'));
    items.push_back(done(1, write_bytes("bad.zip", bytes)));
    ArchiveTests growing(
        [](const ArchiveTestJob& job, const std::atomic<bool>& cancel,
           std::atomic<std::uint32_t>& progress) -> TestOutcome {
            // The test runs to its end first, so the ranges it found are real; growing the file by
            // 100 bytes afterwards is what makes them unusable.
            TestOutcome found = builtin_tester(std::nullopt)(job, cancel, progress);
            fs::resize_file(job.archive, fs::file_size(job.archive) + 100);
            return found;
        },
        false, inline_start());
    engine::ResumeState state;
    state.url = "http://127.0.0.1:1/bad.zip";
    ASSERT_FALSE(growing.auto_test_on_completion(items, settings, 1, 100, state));
    growing.tick(items, settings, 100);
    ArchiveTestEvents events = growing.tick(items, settings, 100);
    // The address is there and the damage was placed, as for an archive that would be fetched
    // again; only the changed size stops it. The completion then goes ahead with the item marked
    // damaged.
    EXPECT_TRUE(events.refetches.empty());
    EXPECT_EQ(events.completed, std::vector<std::uint64_t>{1});
    EXPECT_TRUE(items[0].damaged);
    EXPECT_FALSE(items[0].testing);
    EXPECT_EQ(log_texts(items[0]).back(), damaged_archive_text({"a.txt"}));
}

TEST_F(ArchiveTestsTest, OffSettingAndOtherDownloadsGoOnAtOnce) {
    items.push_back(done(1, write_zip("a.zip", {{"a", "b"}})));
    items.push_back(done(2, tmp.path() / "notes.txt"));
    items.push_back(done(3, tmp.path() / "pack.tar.gz"));  // no test of its own: never said to have passed
    // True means that the completion goes on at once. Neither of these files exists on disk, so
    // the name alone is enough to decide.
    EXPECT_TRUE(tests.auto_test_on_completion(items, settings, 2, 100));
    EXPECT_TRUE(tests.auto_test_on_completion(items, settings, 3, 100));
    EXPECT_TRUE(items[2].log.empty());
    // No item has id 99; an unknown download is let through, not held for a test that could never
    // end.
    EXPECT_TRUE(tests.auto_test_on_completion(items, settings, 99, 100));
    settings.test_archives = false;
    // The same archive would be tested with the setting on, so the setting alone makes the
    // difference.
    EXPECT_TRUE(tests.auto_test_on_completion(items, settings, 1, 100));
    EXPECT_TRUE(tests.waiting().empty());
}

TEST_F(ArchiveTestsTest, CommandTellsWhyAndSkipsWhatIsBusy) {
    items = {done(1, tmp.path() / "movie.part1.rar"),
             done(2, tmp.path() / "movie.part2.rar", model::DownloadStatus::Queued),
             done(3, write_zip("c.zip", {{"c", "c"}}))};
    // The first volume has to be on disk for the look at the set; its content is never tested,
    // because the second volume is still queued.
    ASSERT_TRUE(platform::write_text_file(items[0].dest, "Rar!"));
    tests.test_command({1}, items, {}, 100);
    ASSERT_TRUE(tests.message());
    EXPECT_EQ(*tests.message(), "Not tested yet: " + fsi("movie.part1.rar") + " isn't complete (" +
                                    fsi("some of its volumes are still downloading") + ")");
    // The user sees the reason at once, and the download's log keeps the same sentence.
    EXPECT_EQ(items[0].log.back().second, *tests.message());

    // The predicate tells which downloads are busy. A busy one is passed over, and the same
    // command right after, without the predicate, queues it.
    tests.test_command(
        {3}, items, [](std::uint64_t id) { return id == 3; }, 100);  // being extracted
    EXPECT_TRUE(tests.waiting().empty());
    tests.test_command({3}, items, {}, 100);
    EXPECT_EQ(tests.waiting().size(), 1u);
    EXPECT_TRUE(tests.waiting().front().manual);
    tests.test_command({3}, items, {}, 100);  // its test is queued: nothing more
    EXPECT_EQ(tests.waiting().size(), 1u);
    // Clears the notice from the first command, so the one checked at the end can only come from
    // this test.
    tests.message().reset();
    ArchiveTestEvents events = run_test();
    EXPECT_TRUE(events.completed.empty());  // the command's test reports no completion
    EXPECT_EQ(tests.message(), fsi("c.zip") + "\n\nThe archive test found no errors");
}

// The command's notice keeps what the test came to: its sizes and sentences follow the language it is shown
// in, the log takes it in English as the English window shows it.
TEST_F(ArchiveTestsTest, TheCommandsNoticeIsWordedInTheLanguageItIsShownIn) {
    ArchiveTests failing(
        [](const ArchiveTestJob&, const std::atomic<bool>&, std::atomic<std::uint32_t>&) -> TestOutcome {
            // 3ull << 30 is 3 GiB against a limit of 1 GiB. The size prints as "3.00" in English
            // and "3,00" in German, which shows whether numbers follow the language as well.
            return outcome::TesterFailed{extract::ExtractError::too_large(3ull << 30, 1ull << 30)};
        },
        false, inline_start());
    items.push_back(done(1, write_zip("big.zip", {{"b", "b"}})));
    failing.test_command({1}, items, {}, 100);
    failing.tick(items, settings, 100);
    failing.tick(items, settings, 100);
    ASSERT_TRUE(failing.message());
    // The notice object is kept, not its text, since the same one has to be worded again in each
    // language below.
    const NoticeText& told = *failing.message();
    const std::string english = told.shown();
    EXPECT_EQ(english.rfind(fsi("big.zip") + "\n\nCouldn't test " + fsi("big.zip") + ": ", 0), 0u) << english;
    EXPECT_NE(english.find("3.00"), std::string::npos) << english;
    // Skips the name and the two line breaks; the rest must be the sentence in the download's log.
    EXPECT_EQ(english.substr(english.find("\n\n") + 2), items[0].log.back().second);
    struct Case {
        std::function<void()> speak;
        std::string shown_holds;
    };
    const Case cases[] = {
        {[] { i18n::apply_language_choice("de"); }, "3,00"},
        {[] { i18n::apply_language_choice("de"); }, " konnte nicht getestet werden: "},
        // The pseudo-locale shows the sentence is looked up as it is shown.
        {[] { i18n::set_active_language(i18n::kPseudoIndex); }, "\u27E6Couldn't test "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown_holds);
        c.speak();
        // Both texts are taken while the other language is active, and English is set again before
        // anything is compared. shown() has to follow the switch, while logged() has to return the
        // English wording from before it.
        const std::string shown = told.shown();
        const std::string logged = told.logged();
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_NE(shown.find(c.shown_holds), std::string::npos) << shown;
        EXPECT_EQ(logged, english);
    }
}

TEST_F(ArchiveTestsTest, LooksAndTestsOnThreadsArriveThroughTheTick) {
    auto [tx, rx] = platform::make_channel<int>();
    // True puts the look at the files on a thread too, and no starter of the test's own is passed.
    // The last argument is called when a thread has an answer, so the test can sleep on the
    // channel instead of ticking in a loop.
    ArchiveTests threaded(builtin_tester(std::nullopt), true, WorkerStart{}, [tx] { tx.send(1); });
    items.push_back(done(1, write_zip("t.zip", {{"t", "t"}})));
    EXPECT_FALSE(threaded.auto_test_on_completion(items, settings, 1, 100));
    EXPECT_TRUE(threaded.look_pending(1));
    EXPECT_FALSE(threaded.auto_test_on_completion(items, settings, 1, 100));  // no second look
    ASSERT_EQ(rx.recv_for(30s).first, platform::RecvStatus::Value);           // the look answered
    // This tick takes the look's answer and starts the test at once, so no completion can be
    // reported yet.
    ArchiveTestEvents events = threaded.tick(items, settings, 100);
    EXPECT_TRUE(events.completed.empty());
    EXPECT_FALSE(threaded.look_pending(1));
    ASSERT_TRUE(threaded.running());                                 // its test started on the same tick
    ASSERT_EQ(rx.recv_for(30s).first, platform::RecvStatus::Value);  // the test answered
    // Waiting for the second signal before this tick matters: an earlier tick would find the test
    // still running and report nothing.
    events = threaded.tick(items, settings, 100);
    EXPECT_EQ(events.completed, std::vector<std::uint64_t>{1});
    EXPECT_FALSE(threaded.running());
    EXPECT_EQ(log_texts(items[0]).back(), "The archive test found no errors");
}

TEST_F(ArchiveTestsTest, CancelledTestKeepsItsMarkForTheNextRun) {
    ArchiveTests cancelled([](const ArchiveTestJob&, const std::atomic<bool>&,
                              std::atomic<std::uint32_t>&) -> TestOutcome { return outcome::Cancelled{}; },
                           false, inline_start());
    items.push_back(done(1, write_zip("c.zip", {{"c", "c"}})));
    EXPECT_FALSE(cancelled.auto_test_on_completion(items, settings, 1, 100));
    cancelled.tick(items, settings, 100);
    ArchiveTestEvents events = cancelled.tick(items, settings, 100);
    // A cancelled test gives no verdict, so the completion is not reported and the mark stays. The
    // saved mark is what the next run goes by.
    EXPECT_TRUE(events.completed.empty());
    EXPECT_TRUE(items[0].testing);

    // The next run's first sweep tests it again; with the setting off the mark goes.
    ArchiveTests next(builtin_tester(std::nullopt), false, inline_start());
    // A fresh object knows nothing of the cancelled test; the sweep finds the item by its mark and
    // queues it again.
    next.restart_sweep(items, settings);
    EXPECT_EQ(next.waiting().size(), 1u);
    EXPECT_TRUE(items[0].testing);
    settings.test_archives = false;
    // With tests switched off nothing would ever clear the mark, so the sweep takes it away
    // instead of queueing a test.
    ArchiveTests off(builtin_tester(std::nullopt), false, inline_start());
    off.restart_sweep(items, settings);
    EXPECT_FALSE(items[0].testing);
}

TEST_F(ArchiveTestsTest, NoThreadForTheTestIsATesterFailure) {
    log::Capture capture;
    // The starter refuses the thread, so the tester never runs and the system's error becomes the
    // outcome. Like other tester failures it releases the completion and clears the mark.
    ArchiveTests refused(builtin_tester(std::nullopt), false, refusing_start());
    items.push_back(done(1, write_zip("n.zip", {{"n", "n"}})));
    EXPECT_FALSE(refused.auto_test_on_completion(items, settings, 1, 100));
    refused.tick(items, settings, 100);
    ArchiveTestEvents events = refused.tick(items, settings, 100);
    EXPECT_EQ(events.completed, std::vector<std::uint64_t>{1});
    EXPECT_EQ(items[0].log.back().second,
              "Couldn't test " + fsi("n.zip") + ": " + fsi("Resource temporarily unavailable"));
    EXPECT_FALSE(items[0].testing);
}

}  // namespace
}  // namespace kzo::app
