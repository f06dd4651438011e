/*
 * Tests how a finished download gets the new name left for it, from choosing the target to
 * updating its record. The name and the folder rules are first tried directly, then through
 * run_rename_check, whose report carries either a note that explains a refusal or a target.
 * RenameJobs runs the same check on a worker; the report fetched by poll_checks goes into
 * start_rename, and the result from poll_renames into apply_move_result. The order matters, since
 * each step uses what the one before handed over.
 */
#include "app/core/jobs/rename_check.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/core/tests/refused_thread.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/paths/path_tables.hpp"
#include "i18n/active_language.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the body on the calling thread before returning, so a job started this way is already over
// when the start call comes back.
WorkerStart inline_start() {
    return [](std::string_view, std::function<void()> body) -> ThreadStarted {
        body();
        return {};
    };
}

// Sets up download 4, a completed film.mkv on disk that is to become movie.mkv, and download 5,
// which claims claimed.mkv without any file on disk. Tests change copies of input, or input
// itself, which is built anew for each test.
class RenameCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::write_text_file(file, "data"));
        input.record.id = 4;
        input.record.file_name = "film.mkv";
        input.record.dest = file;
        input.record.status = model::DownloadStatus::Complete;
        input.record.rename_on_complete = "movie.mkv";
        model::Item claimed;
        claimed.id = 5;
        claimed.file_name = "claimed.mkv";
        claimed.dest = tmp.path() / "claimed.mkv";
        input.rules.downloads = {input.record, claimed};
        // Kept apart from the folder the downloads lie in, so the default folder makes nothing
        // shared until a test points it at a download's own folder.
        input.rules.default_folder = tmp.path() / "Videos";
    }
    // The order of these members matters: file is built from tmp, and input from tables.
    testing::TempDir tmp;
    fs::path file = tmp.path() / "film.mkv";
    std::shared_ptr<engine::PathTables> tables = std::make_shared<engine::PathTables>();
    RenameCheckInput input{tables};
};

TEST_F(RenameCheckTest, TargetMustBeAUsableFreeName) {
    ASSERT_TRUE(platform::write_text_file(tmp.path() / "there.mkv", "other"));
    // Only the part file exists, so the name running.mkv is free on disk. It must count as taken
    // all the same, and the target becomes "running (1).mkv".
    ASSERT_TRUE(platform::write_text_file(engine::part_file_path(tmp.path() / "running.mkv"), "part"));
    struct Case {
        std::string text;
        std::optional<std::string> error;
        std::string name = "";  // where it goes; the text itself when empty
    };
    // A taken name (a file, a part file, another download's name or its part file) is numbered.
    const Case cases[] = {
        {"movie.mkv", std::nullopt},
        {"film.mkv", std::nullopt},  // its own name
        {"Movie", std::nullopt, "Movie.mkv"},
        {"", "the new name can't be used"},
        {"..", "the new name can't be used"},
        {"a/b.mkv", "the new name can't be used"},
        {"what?.mkv", "the new name can't be used"},
        {"notes.", "the new name can't be used"},
        {"con.mkv", "the new name can't be used"},
        {"zero\u200bwidth.mkv", "the new name can't be used"},
        {" padded.mkv ", std::nullopt, "padded.mkv"},
        {"there.mkv", std::nullopt, "there (1).mkv"},
        {"running.mkv", std::nullopt, "running (1).mkv"},
        {"claimed.mkv", std::nullopt, "claimed (1).mkv"},
        {"claimed.mkv.kzo.part", std::nullopt, "claimed.mkv.kzo.part.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The record's .mkv is added where the text lacks it: "Movie" gives Movie.mkv, and
        // claimed.mkv.kzo.part gives claimed.mkv.kzo.part.mkv, which is free and needs no number.
        // A number goes before the extension, as in "there (1).mkv", and spaces around the text
        // are dropped.
        auto target = rename_target(input, c.text);
        // The refused texts are those that cannot serve as a file name. A name that is merely
        // taken is no error, since a number makes it free.
        if (c.error) {
            ASSERT_FALSE(target);
            EXPECT_EQ(move_failure_text(target.error()), *c.error);
        } else {
            ASSERT_TRUE(target) << move_failure_log_text(target.error());
            EXPECT_EQ(*target, tmp.path() / (c.name.empty() ? c.text : c.name));
        }
    }
}

TEST_F(RenameCheckTest, FolderRulesKeepNamesThatMustStay) {
    fs::path folder = tmp.path() / "pack";
    fs::create_directory(folder);
    ASSERT_TRUE(platform::write_text_file(folder / "own.txt", "x"));
    RenameCheckInput f = input;
    f.record.dest = folder;
    f.record.file_name = "pack";
    f.record.written_files = std::vector<fs::path>{folder / "own.txt"};
    // With the list empty, sharing can only come from what a case below adds, the default folder
    // or download 9.
    f.rules.downloads.clear();
    EXPECT_EQ(rename_check_note(f), std::nullopt);

    ASSERT_TRUE(platform::write_text_file(folder / "stranger.txt", "y"));
    EXPECT_EQ(rename_check_note(f), "This folder holds files from outside this download");
    fs::remove(folder / "stranger.txt");

    RenameCheckInput unknown = f;
    // Without a written list nothing says that own.txt belongs to the download, so the same folder
    // that passed above is now refused. A missing list is not the same as an empty one.
    unknown.record.written_files.reset();
    EXPECT_EQ(rename_check_note(unknown), "This folder holds files from outside this download");

    RenameCheckInput shared = f;
    shared.rules.default_folder = folder;
    EXPECT_EQ(rename_check_note(shared), "This folder is shared with another download or save folder");
    // Starts from f again, so the default folder of the case before plays no part. other.bin is
    // never created; the other download's destination inside the folder is enough.
    shared = f;
    model::Item other;
    other.id = 9;
    other.dest = folder / "other.bin";
    shared.rules.downloads.push_back(other);
    EXPECT_EQ(rename_check_note(shared), "This folder is shared with another download or save folder");

    RenameCheckInput volume = input;
    // The file on disk is still film.mkv, so the listed name alone makes it a volume.
    volume.record.file_name = "film.part2.rar";
    EXPECT_EQ(rename_check_note(volume), "Split archive volumes keep their names for extraction");
    EXPECT_EQ(rename_check_note(input), std::nullopt);
}

TEST_F(RenameCheckTest, ReportCarriesTheFolderFlagAndTheTarget) {
    RenameCheckReport report = run_rename_check(input);
    EXPECT_EQ(report.id, 4u);
    EXPECT_EQ(report.rename_text, "movie.mkv");
    EXPECT_FALSE(report.folder);
    EXPECT_FALSE(report.note);
    ASSERT_TRUE(report.target);
    EXPECT_EQ(*report.target, tmp.path() / "movie.mkv");

    RenameCheckInput volume = input;
    // Listing the file under a volume's name turns the same input into a refusal, and the report
    // then has a note and no target.
    volume.record.file_name = "film.part1.rar";
    report = run_rename_check(volume);
    EXPECT_TRUE(report.note);
    EXPECT_FALSE(report.target);
}

TEST_F(RenameCheckTest, ATorrentIsPlannedWholeUnlessItSharesItsSaveFolder) {
    const fs::path folder = tmp.path() / "Show";
    fs::create_directories(folder);
    RenameCheckInput own = input;
    own.record.dest = folder;
    own.record.file_name = "Show";
    own.record.rename_on_complete = "Show.S01";
    own.record.torrent = model::TorrentSpec{};
    own.record.torrent->folder = folder;
    own.record.torrent->create_subfolder = true;
    RenameCheckReport report = run_rename_check(own);
    EXPECT_TRUE(report.folder);
    // There is neither a written list nor a torrent_files callback here. For a torrent that is
    // nothing against the rename, while the plain download above was refused for want of a list.
    EXPECT_FALSE(report.note);
    ASSERT_TRUE(report.target);
    EXPECT_EQ(*report.target, tmp.path() / "Show.S01");  // a folder keeps no extension

    RenameCheckInput shared = own;
    // Only this flag differs from the case before. Since dest and the torrent's folder are both
    // Show, it decides whether Show belongs to the torrent or is merely the folder it was saved
    // into.
    shared.record.torrent->create_subfolder = false;
    report = run_rename_check(shared);
    EXPECT_EQ(report.note, "This torrent shares its destination folder");
    EXPECT_FALSE(report.target);
}

TEST_F(RenameCheckTest, ATorrentFolderHoldingAFileItsTorrentDoesNotListIsNotRenamed) {
    const fs::path folder = tmp.path() / "Show";
    fs::create_directories(folder / "s1");
    std::ofstream(folder / "s1" / "e1.mkv") << "x";
    RenameCheckInput own = input;
    own.record.dest = folder;
    own.record.file_name = "Show";
    own.record.rename_on_complete = "Show.S01";
    own.record.torrent = model::TorrentSpec{};
    own.record.torrent->folder = folder;
    own.record.torrent->create_subfolder = true;
    // Plays the torrent's own file list. The folder s1 is not on it, but it leads to a listed file
    // and so does not count as a stranger.
    own.rules.torrent_files = [&](const model::Item&) {
        return std::optional<std::vector<fs::path>>{{folder / "s1" / "e1.mkv"}};
    };
    RenameCheckReport report = run_rename_check(own);
    EXPECT_FALSE(report.note);
    EXPECT_TRUE(report.target);

    // Nothing else changes between the two runs, so this one unlisted file is what turns the
    // planned rename into a refusal.
    std::ofstream(folder / "notes.txt") << "the user's";
    report = run_rename_check(own);
    EXPECT_EQ(report.note, "This folder holds files from outside this download");
    EXPECT_FALSE(report.target);
}

// The rename planned at completion is refused where the window refuses one, and where a folder holds
// another download's files or nothing says what in it is the download's own.
TEST_F(RenameCheckTest, TheCompletionsRenameFollowsTheWindowsRules) {
    const fs::path folder = tmp.path() / "pack";
    fs::create_directories(folder);
    ASSERT_TRUE(platform::write_text_file(folder / "own.txt", "x"));
    const std::vector<fs::path> own = {folder / "own.txt"};
    struct Case {
        const char* what;
        std::function<void(RenameCheckInput&)> make;
        std::optional<std::string> note;  // none: the rename is planned
    };
    // The folder "pack" with its one written file passes by itself, as the second row shows, so a
    // case built on it is refused only for what it adds.
    auto folder_download = [&](RenameCheckInput& in) {
        in.record.dest = folder;
        in.record.file_name = "pack";
        in.record.rename_on_complete = "kept";
        in.record.written_files = own;
    };
    // The same folder as a torrent's: the written list is taken away again and the torrent has a
    // subfolder of its own, so neither of the torrent rules stands in the way.
    auto torrent_folder = [&](RenameCheckInput& in) {
        folder_download(in);
        in.record.written_files.reset();
        in.record.torrent = model::TorrentSpec{};
        in.record.torrent->folder = folder;
        in.record.torrent->create_subfolder = true;
    };
    const Case cases[] = {
        {"a file of its own", [](RenameCheckInput&) {}, std::nullopt},
        {"a folder of its own", folder_download, std::nullopt},
        {"a single-file torrent",
         [&](RenameCheckInput& in) {
             in.record.torrent = model::TorrentSpec{};
             // The record's dest is still film.mkv directly below this folder, which makes it a
             // torrent of one file.
             in.record.torrent->folder = tmp.path();
         },
         "A single-file torrent keeps its name"},
        {"a torrent's folder that is the default folder",
         [&](RenameCheckInput& in) {
             torrent_folder(in);
             in.rules.default_folder = folder;
         },
         "This folder is shared with another download or save folder"},
        {"a folder of the folder history",
         [&](RenameCheckInput& in) {
             folder_download(in);
             in.rules.settings.folder_history = {folder.string()};
         },
         "This folder is shared with another download or save folder"},
        {"a folder holding an empty folder it did not make",
         [&](RenameCheckInput& in) {
             folder_download(in);
             fs::create_directories(folder / "empty");
         },
         "This folder holds files from outside this download"},
        {"a folder named as a volume",
         [&](RenameCheckInput& in) {
             folder_download(in);
             // The volume rule is about files. A folder whose name merely looks like a volume may
             // be renamed.
             in.record.file_name = "pack.part2.rar";
         },
         std::nullopt},
        {"a folder inside another download's folder",
         [&](RenameCheckInput& in) {
             folder_download(in);
             model::Item outer;
             outer.id = 9;
             // The other download's destination is the parent of pack. Sharing is found in this
             // direction too, not only when the other download lies inside the folder.
             outer.dest = tmp.path();
             in.rules.downloads.push_back(outer);
         },
         "This folder is shared with another download or save folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One case creates this folder on disk, and the cases after it use the same pack, so they
        // would be refused for outside files if it stayed. Removing a path that does not exist is
        // no error.
        fs::remove(folder / "empty");
        RenameCheckInput in = input;
        c.make(in);
        RenameCheckReport report = run_rename_check(in);
        EXPECT_EQ(report.note, c.note);
        EXPECT_EQ(report.target.has_value(), !c.note.has_value());
    }
}

TEST_F(RenameCheckTest, CheckRenameAndResultEndToEnd) {
    RenameJobs jobs;
    auto [tx, rx] = platform::make_channel<int>();
    // Lets the test sleep until a worker reports instead of polling in a loop. The result has to
    // be ready before wake is called, since the test polls right after the value arrives. The
    // limit of 30 seconds only ends a run that hangs.
    Wake wake = [tx] { tx.send(1); };
    ASSERT_TRUE(jobs.start_check(input, wake));
    EXPECT_TRUE(jobs.start_check(input, wake));  // a second completion while it runs starts nothing
    ASSERT_EQ(rx.recv_for(30s).first, platform::RecvStatus::Value);
    auto reports = jobs.poll_checks();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(jobs.checking(4));
    EXPECT_TRUE(jobs.poll_checks().empty());

    ASSERT_TRUE(jobs.start_rename(reports[0], file, wake));
    ASSERT_EQ(rx.recv_for(30s).first, platform::RecvStatus::Value);
    auto results = jobs.poll_renames();
    ASSERT_EQ(results.size(), 1u);
    model::Item item = input.record;
    // Brings the record in line with the disk: dest and file_name follow the file, and the pending
    // rename is cleared. auto_extract comes back true as the third argument was; the test at the
    // end passes false and gets false.
    MoveResultEffects effects = apply_move_result(item, results[0], true, 1000);
    EXPECT_FALSE(effects.notice);
    EXPECT_TRUE(effects.auto_extract);
    EXPECT_EQ(item.dest, tmp.path() / "movie.mkv");
    EXPECT_EQ(item.file_name, "movie.mkv");
    EXPECT_FALSE(item.rename_on_complete);
    EXPECT_EQ(platform::read_file(tmp.path() / "movie.mkv").value_or(""), "data");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(RenameCheckTest, NothingToCheckWithoutARename) {
    RenameJobs jobs(platform::default_clock(), inline_start());
    input.record.rename_on_complete.reset();
    // Without a pending name the answer is false and nothing is left to poll. A check started by
    // mistake would have run inside this call, so the result does not depend on timing.
    EXPECT_FALSE(jobs.start_check(input));
    EXPECT_FALSE(jobs.busy());
}

TEST_F(RenameCheckTest, CheckWithoutAThreadLeavesWithNoReport) {
    // Created before the jobs, so that it is in place when the warning is written.
    log::Capture capture;
    RenameJobs jobs(platform::default_clock(), refusing_start());
    // The check is accepted although no thread can be had. The download counts as being checked
    // until the next poll, which brings no report but clears it, so a caller that waits for
    // checking() to end is not stuck.
    EXPECT_TRUE(jobs.start_check(input));
    EXPECT_TRUE(jobs.checking(4));
    EXPECT_TRUE(jobs.poll_checks().empty());
    EXPECT_FALSE(jobs.checking(4));
    bool warned = false;
    for (const auto& r : capture.records())
        warned |= r.message == "rename check: no thread to run it on: Resource temporarily unavailable";
    EXPECT_TRUE(warned);
    // Filled in by hand, because the check that could not run gave no report to pass on.
    RenameCheckReport report(tables);
    report.id = 4;
    report.rename_text = "movie.mkv";
    report.target = tmp.path() / "movie.mkv";
    // Unlike the check, a rename that gets no thread is refused at once and leaves nothing
    // pending, and the file stays where it was.
    EXPECT_FALSE(jobs.start_rename(report, file));
    EXPECT_FALSE(jobs.renaming(4));
    EXPECT_TRUE(fs::exists(file));
}

TEST(RenameFile, NeverReplacesAndFailedResultOnlyLogsWithoutNotify) {
    testing::TempDir tmp;
    ASSERT_TRUE(platform::write_text_file(tmp.path() / "a", "A"));
    ASSERT_TRUE(platform::write_text_file(tmp.path() / "b", "B"));
    auto r = rename_file(tmp.path() / "a", tmp.path() / "b");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), MoveFailure(MoveRefusal{MoveRefusal::Kind::NameTaken}));
    EXPECT_EQ(platform::read_file(tmp.path() / "b").value_or(""), "B");

    model::Item item;
    item.dest = tmp.path() / "a";
    item.rename_on_complete = "b";
    // Carries two outcomes at once, the failed move and the reason why sharing ended. Each gets
    // its own line in the log.
    MoveResult failed{1, std::unexpected(r.error()), engine::RunError::Words{"peer gone"}};
    MoveResultEffects effects = apply_move_result(item, failed, false, 77);
    EXPECT_FALSE(effects.notice);
    EXPECT_FALSE(effects.auto_extract);
    // The pending name is dropped after a failure too, so the record does not keep asking for a
    // rename that was refused.
    EXPECT_FALSE(item.rename_on_complete);
    EXPECT_EQ(item.dest, tmp.path() / "a");
    ASSERT_EQ(item.log.size(), 2u);
    EXPECT_EQ(item.log[0],
              (model::LogEntry{77, "The file could not be moved: a file of that name is already there"}));
    EXPECT_EQ(item.log[1].second, "Sharing stopped: peer gone");

    // The same failure with the third argument true now gives a notice as well. auto_extract is
    // true although the move failed, so a refused rename does not hold back the extraction.
    effects = apply_move_result(item, failed, true, 78);
    ASSERT_TRUE(effects.notice);
    EXPECT_EQ(effects.notice->shown(), "The file could not be moved: a file of that name is already there");
    EXPECT_TRUE(effects.auto_extract);
    // The notice is worded as it is shown: a change of language meanwhile follows, the log keeps English.
    i18n::apply_language_choice("de");
    // The active language is shared by the whole process, so the texts are stored first and
    // English is set again before anything is compared.
    const std::string german = effects.notice->shown();
    const std::string in_the_log = effects.notice->logged();
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(german,
              "Die Datei konnte nicht verschoben werden: dort gibt es schon eine Datei dieses Namens");
    EXPECT_EQ(in_the_log, "The file could not be moved: a file of that name is already there");

    // Why sharing stopped is worded as the result is applied, in the language of that moment.
    model::Item renamed;
    const MoveResult moved{2, tmp.path() / "b", engine::RunError::Message{"no data folder for torrents", {}}};
    i18n::apply_language_choice("de");
    apply_move_result(renamed, moved, false, 79);
    i18n::set_active_language(i18n::kEnglishIndex);
    // The move itself succeeded here, so the only line is the one about sharing.
    ASSERT_EQ(renamed.log.size(), 1u);
    EXPECT_EQ(renamed.log[0].second, "Teilen beendet: kein Datenordner f\u00fcr Torrents");
}

}  // namespace
}  // namespace kzo::app
