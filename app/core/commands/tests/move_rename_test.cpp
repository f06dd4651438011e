/*
 * Moves and renames downloads through the command core, with real files in temporary folders. A
 * test sets up a record and its files, starts a move by the dialog or directly, and then settles,
 * which reads the results into the records until none is outstanding. A finished download keeps
 * its old path until its result is read, whereas an unfinished one takes the new path at once and
 * remembers the old one in move_from. Log lines are worded when written and notices when shown, so
 * several tests switch the shared language between those moments. The last two tests extract and
 * test small ZIP files.
 */
#include "app/core/commands/move_rename.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/tests/archive_fixtures.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "i18n/active_language.hpp"
#include "i18n/translate.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/file_text.hpp"
#include "testing/small_tmpfs.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

using kzo::testing::write_file;

namespace fs = std::filesystem;
using model::DownloadStatus;
using testing::CommandCore;
using testing::eventually;

std::string read(const fs::path& path) {
    return platform::read_file(path).value_or("<none>");
}

std::vector<std::string> log_texts(const model::Item& item) {
    std::vector<std::string> out;
    for (const auto& [time, text] : item.log) out.push_back(text);
    return out;
}

// A match at position 0 is asked for, not one anywhere in the text. The prefix is enough because
// many lines go on with a path or a reason that differs from run to run.
bool logged(const model::Item& item, std::string_view prefix) {
    for (const std::string& text : log_texts(item))
        if (text.rfind(prefix, 0) == 0) return true;
    return false;
}

Command command(CommandKind kind) {
    Command c;
    c.kind = kind;
    return c;
}

// The move steps with the parts the core hands them.
void move_to(const CommandContext& ctx, std::uint64_t id, fs::path path) {
    move_rename(ctx.store, *ctx.ports.torrents, ctx.tell, ctx.saving, id, std::move(path));
}

// No id is passed: the answer applies to the download noted in pending_move, which the command
// sets when it opens the dialog.
void answer_move_to(const CommandContext& ctx, fs::path path) {
    answer_move_rename(ctx.store, *ctx.ports.torrents, ctx.tell, ctx.saving, std::move(path));
}

// The batch counterpart takes a folder, not a full path. The downloads come from move_many_ids,
// and each gets its own name inside that folder.
void answer_many(const CommandContext& ctx, const fs::path& folder) {
    answer_move_many(ctx.store, *ctx.ports.torrents, ctx.tell, ctx.saving, folder);
}

// Members are built in the order they are written, so tmp has to stand before from and to, which
// take their paths from it.
class MoveRenameTest : public ::testing::Test {
  protected:
    CommandCore c;
    kzo::testing::TempDir tmp{"moves"};
    fs::path from = tmp.path() / "from";
    fs::path to = tmp.path() / "to";

    MoveRenameTest() {
        fs::create_directories(from);
        fs::create_directories(to);
    }

    // Size and downloaded bytes are set to the length of the file written, so the record and the
    // disk agree, as they would after a real download.
    const model::Item& finished(std::uint64_t id, const fs::path& dest,
                                const std::string& bytes = "finished bytes") {
        const model::Item& item = c.add(id, DownloadStatus::Complete, dest.filename().string());
        c.core->edit(item.id, [&](model::Item& held) {
            held.dest = dest;
            held.downloaded = bytes.size();
            held.size = bytes.size();
        });
        write_file(dest, bytes);
        return item;
    }

    // A stopped download with bytes in its part file and a readable side file.
    const model::Item& unfinished(std::uint64_t id, const fs::path& dest, const std::string& bytes = "half") {
        const model::Item& item = c.add(id, DownloadStatus::Stopped, dest.filename().string());
        c.core->edit(item.id, [&](model::Item& held) {
            held.dest = dest;
            held.downloaded = bytes.size();
        });
        // The bytes go under the part file's name and nothing is written at dest itself, which is
        // how the tests tell a moved part file from a finished one.
        write_file(engine::part_file_path(dest), bytes);
        engine::ResumeState state;
        state.url = item.url;
        state.part_length = bytes.size();
        // A fatal assertion can't be used in a function that returns a value, so a failed save is
        // reported here and the test goes on.
        EXPECT_TRUE(engine::save_resume_state(state, engine::resume_file_path(dest)));
        return item;
    }

    // The command on the selection, the dialog answered with `path`.
    void move_one(std::uint64_t id, const fs::path& path) {
        c.core->selection.selected = {id};
        run_command(c.core->command_context(), command(CommandKind::MoveRename));
        // The check guards the call to back() below. A fatal failure leaves this helper but not
        // the test that called it.
        ASSERT_FALSE(c.face->windows.empty());
        EXPECT_EQ(c.face->windows.back(), (WindowRequest{WindowKind::MoveRename, id}));
        answer_move_to(c.core->command_context(), path);
    }

    // Results are taken in here, on the test's own thread, and this is when records, log lines and
    // notices change. Until it is called, a test can look at the state in between however fast the
    // worker was. With no move outstanding it returns on the first pass.
    void settle() {
        ASSERT_TRUE(eventually([&] {
            poll_move_results(c.core->command_context().store, c.core->tick.pending_notice);
            return c.core->commands.move_results.empty();
        }));
    }

    // The pointer is not checked, so the id must still be in the list; it can't be used once the
    // list has been emptied.
    const model::Item& item(std::uint64_t id) { return *c.core->find_item(id); }

    // Runs even when a fatal assertion ends a test early while German is active, so the next test
    // starts in English again.
    void TearDown() override { i18n::set_active_language(i18n::kEnglishIndex); }
};

TEST_F(MoveRenameTest, AFinishedDownloadMovesToAnotherFolderAndTheRecordFollows) {
    finished(1, from / "movie.mkv");
    move_one(1, to / "movie.mkv");
    // The answer uses up the question, so a second answer would have no download to act on.
    EXPECT_FALSE(c.core->commands.pending_move);
    // The list keeps the old place until the worker reports.
    EXPECT_EQ(item(1).dest, from / "movie.mkv");
    EXPECT_TRUE(logged(item(1), "Moving the file..."));
    settle();
    EXPECT_EQ(item(1).dest, to / "movie.mkv");
    EXPECT_EQ(item(1).file_name, "movie.mkv");
    EXPECT_EQ(read(to / "movie.mkv"), "finished bytes");
    EXPECT_FALSE(fs::exists(from / "movie.mkv"));
    EXPECT_GT(c.core->list_revision(), 0u);
    EXPECT_FALSE(c.core->tick.pending_notice);
}

TEST_F(MoveRenameTest, RenamingInItsFolderChangesTheShownName) {
    finished(1, from / "a.bin");
    move_one(1, from / "b.bin");
    settle();
    EXPECT_EQ(item(1).dest, from / "b.bin");
    EXPECT_EQ(item(1).file_name, "b.bin");
    EXPECT_EQ(read(from / "b.bin"), "finished bytes");
    EXPECT_FALSE(fs::exists(from / "a.bin"));
}

TEST_F(MoveRenameTest, TheSamePathChangesNothing) {
    finished(1, from / "a.bin");
    move_one(1, from / "a.bin");
    // The move ends before any work is handed out, so there is no result to wait for and no settle
    // is needed.
    EXPECT_TRUE(c.core->commands.move_results.empty());
    EXPECT_TRUE(item(1).log.empty());
    EXPECT_FALSE(c.core->tick.pending_notice);
}

TEST_F(MoveRenameTest, AFileAlreadyAtTheNameIsKeptAndTheDownloadTakesAFreeName) {
    finished(1, from / "a.bin");
    // The name is taken before the move is asked for. The download then gets the next free name,
    // with the number in front of the extension: "a (1).bin".
    write_file(to / "a.bin", "someone else's");
    move_one(1, to / "a.bin");
    settle();
    EXPECT_EQ(read(to / "a.bin"), "someone else's");
    EXPECT_EQ(item(1).dest, to / "a (1).bin");
    EXPECT_EQ(read(to / "a (1).bin"), "finished bytes");
}

TEST_F(MoveRenameTest, ARunningDownloadIsRefusedWithoutADialog) {
    unfinished(1, from / "a.bin");
    c.run(1);
    c.core->selection.selected = {1};
    run_command(c.core->command_context(), command(CommandKind::MoveRename));
    EXPECT_TRUE(c.face->windows.empty());
    EXPECT_FALSE(c.core->commands.pending_move);
    EXPECT_EQ(c.core->tick.pending_notice, (Notice{"Move/Rename", "Pause the download first"}));
    // An answer that comes anyway (the dialog of an earlier ask) still does not move a running download.
    c.core->commands.pending_move = 1;
    answer_move_to(c.core->command_context(), to / "a.bin");
    EXPECT_EQ(item(1).dest, from / "a.bin");
    EXPECT_TRUE(fs::exists(engine::part_file_path(from / "a.bin")));
}

TEST_F(MoveRenameTest, AStoppedDownloadPointsAtItsNewPlaceAtOnceAndItsPartFilesFollow) {
    unfinished(1, from / "a.bin");
    move_one(1, to / "a.bin");
    EXPECT_EQ(item(1).dest, to / "a.bin");
    // The old path marks a move under way, and it is also what the record returns to when the move
    // fails.
    EXPECT_EQ(item(1).move_from, from / "a.bin");
    EXPECT_TRUE(logged(item(1), "Moving to "));
    // While its files move, a second move is refused.
    ask_move_rename(c.core->store(), c.core->tell(), 1);
    EXPECT_EQ(c.core->tick.pending_notice, (Notice{"Move/Rename", "The download is being moved"}));
    // Cleared so that the last check of the test sees nothing but notices that came from the move
    // itself.
    c.core->tick.pending_notice.reset();
    settle();
    EXPECT_FALSE(item(1).move_from);
    EXPECT_EQ(item(1).dest, to / "a.bin");
    EXPECT_EQ(read(engine::part_file_path(to / "a.bin")), "half");
    // The side file must not just exist at the new place but still be readable, or the download
    // could not be resumed from its 4 bytes.
    EXPECT_TRUE(engine::read_resume_state(engine::resume_file_path(to / "a.bin")));
    EXPECT_FALSE(fs::exists(engine::part_file_path(from / "a.bin")));
    EXPECT_FALSE(fs::exists(engine::resume_file_path(from / "a.bin")));
    EXPECT_FALSE(c.core->tick.pending_notice);
}

TEST_F(MoveRenameTest, AFailedPartMoveLeavesTheDownloadWhereItWas) {
    unfinished(1, from / "a.bin");
    // The new name's side file is there already: nothing may be replaced.
    write_file(engine::resume_file_path(to / "a.bin"), "not ours");
    // Goes straight to the move step and leaves out the command and its dialog, as the tests below
    // do when the dialog is not their subject.
    move_to(c.core->command_context(), 1, to / "a.bin");
    settle();
    // The record pointed at the new path while the move ran. The failure has to put the old one
    // back, and the part file must not have been left behind at the new place.
    EXPECT_EQ(item(1).dest, from / "a.bin");
    EXPECT_FALSE(item(1).move_from);
    EXPECT_EQ(read(engine::part_file_path(from / "a.bin")), "half");
    EXPECT_EQ(read(engine::resume_file_path(to / "a.bin")), "not ours");
    EXPECT_TRUE(logged(item(1), "The file could not be moved"));
    ASSERT_TRUE(c.core->tick.pending_notice);
    // The notice keeps why: it speaks the language of the moment it is shown, and the log's English.
    const NoticeText& text = c.core->tick.pending_notice->text;
    // The reason holds its own marks, so the message isolates it whole.
    const std::string why = "\u2068\u2068a.bin.kzo.json\u2069 is already there\u2069";
    const std::string english = "The file could not be moved: " + why;
    EXPECT_EQ(text.shown(), english);
    i18n::apply_language_choice("de");
    const std::string german = text.shown();
    // Both texts are taken while German is active: the one for the screen follows the language,
    // the one for the log stays English.
    const std::string in_the_log = text.logged();
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(german, "Die Datei konnte nicht verschoben werden: " + why);
    EXPECT_EQ(in_the_log, english);
}

// Neither "new" nor "deeper" exists, so every missing folder on the way has to be made, not just
// the last one.
TEST_F(MoveRenameTest, AMoveIntoAMissingFolderMakesTheFolder) {
    finished(1, from / "a.bin");
    move_to(c.core->command_context(), 1, tmp.path() / "new" / "deeper" / "a.bin");
    settle();
    EXPECT_FALSE(c.core->tick.pending_notice);
    EXPECT_EQ(item(1).dest, tmp.path() / "new" / "deeper" / "a.bin");
    EXPECT_EQ(read(tmp.path() / "new" / "deeper" / "a.bin"), "finished bytes");
    EXPECT_FALSE(fs::exists(from / "a.bin"));
}

TEST_F(MoveRenameTest, AMoveIntoAFolderThatCannotBeMadeFailsAndKeepsTheFile) {
    finished(1, from / "a.bin");
    // An ordinary file takes the name the folder would need. Unlike a folder without write
    // permission, this also stops a test run by root.
    ASSERT_TRUE(platform::write_text_file(tmp.path() / "nowhere", "a file where the folder would go"));
    move_to(c.core->command_context(), 1, tmp.path() / "nowhere" / "a.bin");
    settle();
    EXPECT_EQ(item(1).dest, from / "a.bin");
    EXPECT_EQ(read(from / "a.bin"), "finished bytes");
    ASSERT_TRUE(c.core->tick.pending_notice);
    EXPECT_EQ(c.core->tick.pending_notice->title, "Move/Rename");
}

TEST_F(MoveRenameTest, AMoveAcrossFileSystemsCopiesThenDeletesTheOriginal) {
    // A rename can't cross from one mounted file system to another, so a mount of its own forces
    // the way by copy and delete.
    kzo::testing::SmallTmpfs other(256ull << 20);
    // Mounting needs rights that a test run may not have; without them the test is skipped, not
    // failed.
    KZO_SKIP_UNLESS_MOUNTED(other);
    finished(1, from / "whole.bin", std::string(200000, 'w'));
    unfinished(2, from / "part.bin", std::string(100000, 'p'));
    move_to(c.core->command_context(), 1, other.path() / "whole.bin");
    move_to(c.core->command_context(), 2, other.path() / "part.bin");
    // Two moves, one finished and one unfinished, are outstanding together, and a single settle
    // has to bring in both results.
    settle();
    EXPECT_FALSE(c.core->tick.pending_notice);
    EXPECT_EQ(item(1).dest, other.path() / "whole.bin");
    EXPECT_EQ(read(other.path() / "whole.bin"), std::string(200000, 'w'));
    EXPECT_FALSE(fs::exists(from / "whole.bin"));
    EXPECT_EQ(item(2).dest, other.path() / "part.bin");
    EXPECT_FALSE(item(2).move_from);
    EXPECT_EQ(read(engine::part_file_path(other.path() / "part.bin")), std::string(100000, 'p'));
    EXPECT_TRUE(engine::read_resume_state(engine::resume_file_path(other.path() / "part.bin")));
    EXPECT_FALSE(fs::exists(engine::part_file_path(from / "part.bin")));
    EXPECT_FALSE(fs::exists(engine::resume_file_path(from / "part.bin")));
}

// The part file's 300000 bytes are fewer than the 1048576 asked for below, yet the move is refused
// for want of space, so the file's size alone does not decide. The moves that must succeed use 256
// << 20 instead.
TEST_F(MoveRenameTest, ACopyThatCannotFitLeavesTheOriginalAndNoPartialCopy) {
    kzo::testing::SmallTmpfs small(1 << 20);
    KZO_SKIP_UNLESS_MOUNTED(small);
    unfinished(1, from / "part.bin", std::string(300000, 'p'));
    move_to(c.core->command_context(), 1, small.path() / "part.bin");
    settle();
    EXPECT_EQ(item(1).dest, from / "part.bin");
    EXPECT_FALSE(item(1).move_from);
    EXPECT_EQ(read(engine::part_file_path(from / "part.bin")), std::string(300000, 'p'));
    // The side file has to stay next to the part file: each is of use only with the other, so a
    // failed move must not split the pair.
    EXPECT_TRUE(fs::exists(engine::resume_file_path(from / "part.bin")));
    EXPECT_FALSE(fs::exists(engine::part_file_path(small.path() / "part.bin")));
    ASSERT_TRUE(c.core->tick.pending_notice);
    EXPECT_NE(c.core->tick.pending_notice->text.shown().find("there isn't enough free space there"),
              std::string::npos);
}

TEST_F(MoveRenameTest, AMovedPartFileKeepsItsResumeStateNamingTheNewPlace) {
    kzo::testing::SmallTmpfs other(256ull << 20);
    KZO_SKIP_UNLESS_MOUNTED(other);
    unfinished(1, from / "part.bin", std::string(50000, 'p'));
    move_to(c.core->command_context(), 1, other.path() / "deeper" / "part.bin");
    settle();
    EXPECT_FALSE(c.core->tick.pending_notice);
    const fs::path moved = other.path() / "deeper" / "part.bin";
    EXPECT_EQ(item(1).dest, moved);
    auto state = engine::read_resume_state(engine::resume_file_path(moved));
    ASSERT_TRUE(state);
    // The helper never fills in dest in the side file, so this path can only have been written by
    // the move. A plain copy of the file would not pass.
    EXPECT_EQ(state->dest, moved);
    EXPECT_EQ(read(engine::part_file_path(moved)), std::string(50000, 'p'));
    EXPECT_FALSE(fs::exists(engine::part_file_path(from / "part.bin")));

    // A download that never wrote anything, whose folder is gone meanwhile, only gets its new folder.
    const model::Item& fresh = c.add(2, DownloadStatus::Queued, "new.bin");
    // No folder "gone" and no part file were ever made, so there is nothing to carry over. The
    // move must not fail over the missing source; it makes the target folder and changes the
    // record.
    c.core->edit(fresh.id, [&](model::Item& held) { held.dest = tmp.path() / "gone" / "new.bin"; });
    move_to(c.core->command_context(), 2, to / "later" / "new.bin");
    settle();
    EXPECT_FALSE(c.core->tick.pending_notice);
    EXPECT_EQ(item(2).dest, to / "later" / "new.bin");
    EXPECT_TRUE(fs::is_directory(to / "later"));
}

// Five moves fail for five different reasons, each leaving the record and its files as they were.
// The fixtures are all laid out first, then the loop runs them one at a time so that each notice
// belongs to one move.
TEST_F(MoveRenameTest, MovesThatCannotBeDoneSayWhyAndLeaveEverythingWhereItWas) {
    kzo::testing::SmallTmpfs other(256ull << 20);
    KZO_SKIP_UNLESS_MOUNTED(other);
    kzo::testing::SmallTmpfs read_only(256ull << 20);
    KZO_SKIP_UNLESS_MOUNTED(read_only);
    // The mount is made writable and turned read-only afterwards. The result must be 0, because on
    // a writable mount case 2 would simply succeed.
    ASSERT_EQ(std::system(("mount -o remount,ro '" + read_only.path().string() + "'").c_str()), 0);

    finished(1, from / "gone.bin");
    fs::remove(from / "gone.bin");  // deleted behind the program's back
    finished(2, from / "locked.bin");
    finished(3, from / "folder");
    // The helper wrote a file at this path. It is replaced by a folder with something in it, which
    // gives a finished record whose destination is a folder.
    fs::remove(from / "folder");
    fs::create_directories(from / "folder" / "inner");
    write_file(from / "folder" / "inner" / "x.bin", "x");
    unfinished(4, from / "taken.bin");
    write_file(engine::resume_file_path(to / "taken.bin"), "not ours");
    // Unlike "new.bin" in the test before, this download has 4 bytes recorded. When its folder
    // vanishes those bytes can't be reached, and the move has to say so.
    unfinished(5, tmp.path() / "unplugged" / "half.bin");
    fs::remove_all(tmp.path() / "unplugged");
    struct Case {
        std::uint64_t id;
        fs::path to;
        std::string error;
    };
    const Case cases[] = {
        {1, to / "gone.bin", "No such file or directory"},
        {2, read_only.path() / "locked.bin", "Read-only file system"},
        {3, other.path() / "folder", "a folder can't be moved to another drive"},
        {4, to / "taken.bin", "\u2068taken.bin.kzo.json\u2069 is already there"},
        {5, to / "half.bin",
         "its folder \u2066" + (tmp.path() / "unplugged").string() + "\u2069 can't be reached"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.id);
        // Copied before the move, because an unfinished download's dest changes as soon as the
        // move starts and would otherwise be compared with itself.
        const fs::path old_place = item(each.id).dest;
        // Without this a notice left by the case before would satisfy the assertion below even if
        // the current move said nothing.
        c.core->tick.pending_notice.reset();
        move_to(c.core->command_context(), each.id, each.to);
        settle();
        EXPECT_EQ(item(each.id).dest, old_place);
        EXPECT_FALSE(item(each.id).move_from);
        ASSERT_TRUE(c.core->tick.pending_notice);
        EXPECT_EQ(c.core->tick.pending_notice->text.shown().rfind("The file could not be moved: ", 0), 0u);
        // The reason is looked for inside the sentence, as it stands after the common opening and
        // may be wrapped in marks or followed by more text.
        EXPECT_NE(c.core->tick.pending_notice->text.shown().find(each.error), std::string::npos)
            << c.core->tick.pending_notice->text;
    }
    EXPECT_EQ(read(from / "locked.bin"), "finished bytes");
    EXPECT_EQ(read(from / "folder" / "inner" / "x.bin"), "x");
    // The refused folder move must not leave an empty or half-filled folder on the other drive.
    EXPECT_FALSE(fs::exists(other.path() / "folder"));
    EXPECT_EQ(read(engine::part_file_path(from / "taken.bin")), "half");
    EXPECT_EQ(read(engine::resume_file_path(to / "taken.bin")), "not ours");
    // The part file must not have gone ahead on its own when the side file's name turned out to be
    // taken.
    EXPECT_FALSE(fs::exists(engine::part_file_path(to / "taken.bin")));
}

TEST_F(MoveRenameTest, AFinishedTorrentMovesThroughTheTorrentServicesAndSaysWhySharingStopped) {
    // These services replace the core's own below. They record what they are asked and run the
    // move on the spot, so the file has already moved when move_to returns, although the record
    // has not.
    auto services = std::make_shared<testing::FakePorts>();
    testing::FakeTorrentPort& session = services->torrents();
    // Filled by the fake when the first move comes in, so from then on the torrent reports itself
    // as in use.
    std::set<std::string> in_use;
    session.on.torrent_in_use = [&](const model::Item& i) { return in_use.contains(i.torrent->hash); };
    std::vector<std::pair<fs::path, fs::path>> asked;
    session.on.move_torrent_files = [&](std::uint64_t, fs::path a, fs::path b, FileMove move,
                                        FileMoveDone done) {
        asked.emplace_back(a, b);
        in_use.insert("abc");
        // Why sharing stopped, made on the worker while English is active.
        done(move(), engine::RunError::Message{"no data folder for torrents", {}});
        return true;
    };
    use_services(*c.core, services);
    const model::Item& t = finished(1, from / "film.mkv");
    c.core->edit(t.id, [&](model::Item& held) {
        held.torrent = model::TorrentSpec{};
        held.torrent->hash = "abc";
        // The torrent has a folder of its own besides the item's dest. Both must name the new
        // place afterwards, which is why each is checked.
        held.torrent->folder = from;
    });
    move_to(c.core->command_context(), 1, to / "film.mkv");
    // While the torrent work holds it, another move is refused.
    move_to(c.core->command_context(), 1, to / "other.mkv");
    EXPECT_EQ(c.core->tick.pending_notice, (Notice{"Move/Rename", "The download is being moved"}));
    c.core->tick.pending_notice.reset();
    // The download's log line is written as the result is read, in the language of that moment.
    i18n::apply_language_choice("de");
    settle();
    i18n::set_active_language(i18n::kEnglishIndex);
    // A single entry proves that the refused second move never reached the services.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(from / "film.mkv", to / "film.mkv"));
    EXPECT_EQ(item(1).dest, to / "film.mkv");
    EXPECT_EQ(item(1).torrent->folder, to);
    EXPECT_EQ(read(to / "film.mkv"), "finished bytes");
    // The reason was handed over as an untranslated message while English was active. It comes out
    // in German because the log line is put together during settle.
    EXPECT_TRUE(logged(item(1), "Teilen beendet: kein Datenordner f\u00fcr Torrents"));
    EXPECT_FALSE(c.core->tick.pending_notice);

    // The torrent commands go to the session's services.
    std::vector<TorrentAction::Kind> actions;
    session.on.rerun_torrent = [&](std::uint64_t id, TorrentAction action) {
        EXPECT_EQ(id, 1u);
        actions.push_back(action.kind);
    };
    c.core->selection.selected = {1};
    run_command(c.core->command_context(), command(CommandKind::TorrentRecheck));
    run_command(c.core->command_context(), command(CommandKind::TorrentReannounce));
    // The commands must arrive in the order given and with their own kinds, both for the selected
    // download.
    EXPECT_EQ(actions, (std::vector<TorrentAction::Kind>{TorrentAction::Kind::Recheck,
                                                         TorrentAction::Kind::Reannounce}));
}

// Four downloads cover the cases of a batch: one running, two that share the name "a.zip", and one
// already in the chosen folder.
TEST_F(MoveRenameTest, SeveralDownloadsMoveIntoOneFolderUnderFreeNames) {
    fs::path other = tmp.path() / "other";
    c.core->edit(c.add(1, DownloadStatus::Stopped).id,
                 [&](model::Item& held) { held.dest = from / "busy.bin"; });
    c.run(1);
    finished(2, from / "a.zip", "one");
    finished(3, other / "a.zip", "two");
    finished(4, to / "here.bin");  // already in the folder: left alone
    c.core->selection.selected = {1, 2, 3, 4};
    run_command(c.core->command_context(), command(CommandKind::MoveRename));
    // The folder dialog opens where the first download that may move is.
    ASSERT_EQ(c.face->windows.size(), 1u);
    // The request names download 2, because 1 comes first in the selection but is running and
    // can't be moved.
    EXPECT_EQ(c.face->windows[0], (WindowRequest{WindowKind::MoveMany, 2}));
    answer_many(c.core->command_context(), to);
    settle();
    EXPECT_EQ(item(1).dest, from / "busy.bin");
    EXPECT_EQ(item(2).dest, to / "a.zip");
    // Both names are settled while "a.zip" may not have reached the folder yet, so looking at the
    // disk is not enough. The names already given out in the batch count as taken too, and the
    // second file becomes "a (1).zip".
    EXPECT_EQ(item(3).dest, to / "a (1).zip");
    EXPECT_EQ(read(to / "a.zip"), "one");
    EXPECT_EQ(read(to / "a (1).zip"), "two");
    EXPECT_EQ(item(4).dest, to / "here.bin");
    EXPECT_TRUE(item(4).log.empty());
    EXPECT_TRUE(c.core->commands.move_many_ids.empty());
    // One running download does not hold up the others. They move, and the notice still tells the
    // user why one stayed behind.
    EXPECT_EQ(c.core->tick.pending_notice, (Notice{"Move/Rename", "Pause the download first"}));
}

// Just the last extension is split off, so "x.tar.gz" becomes "x.tar (1).gz", and the leading dot
// of ".hidden" does not start an extension.
TEST_F(MoveRenameTest, BatchNamesAreNumberedBeforeTheExtension) {
    const engine::PathTables paths;
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{"a.zip", "a.zip", "a.zip"}, {"a.zip", "a (1).zip", "a (2).zip"}},
        {{".hidden", ".hidden"}, {".hidden", ".hidden (1)"}},
        {{"plain", "plain"}, {"plain", "plain (1)"}},
        {{"x.tar.gz", "x.tar.gz"}, {"x.tar.gz", "x.tar (1).gz"}},
    };
    for (const Case& test : cases) {
        // A new set for each case keeps the numbering from running on. None of these names exists
        // on disk, so the numbers come from the set alone.
        std::set<fs::path> handed_out;
        for (std::size_t i = 0; i < test.names.size(); ++i)
            EXPECT_EQ(batch_destination(paths, to, test.names[i], handed_out), to / test.expected[i])
                << test.names[i];
    }
    // Here the set is empty and the file on disk alone makes the name taken. Both sources have to
    // be asked.
    write_file(to / "taken.bin", "x");
    std::set<fs::path> handed_out;
    EXPECT_EQ(batch_destination(paths, to, "taken.bin", handed_out), to / "taken (1).bin");
    // A stored name with folders or dots in it stays a name inside the chosen folder.
    for (const char* stored : {"../../escape.zip", "sub/dir/x.bin", "..", ".", "a\\..\\b.txt", ""}) {
        // Stored names may hold separators, climb upwards or be empty. Whatever name comes out,
        // its parent has to be the chosen folder itself. The exact name is left open, since it may
        // get a number.
        const fs::path got = batch_destination(paths, to, stored, handed_out);
        EXPECT_EQ(got.parent_path(), to) << stored;
        EXPECT_NE(got.filename(), "..") << stored;
        EXPECT_NE(got.filename(), ".") << stored;
    }
}

// The reasons are ranked, and the user sees the first that applies. The second argument says
// whether the download is running.
TEST_F(MoveRenameTest, BlockerReasonsComeInOrder) {
    model::Item plain;
    plain.status = DownloadStatus::Stopped;
    EXPECT_FALSE(move_blocker(plain, false));
    EXPECT_EQ(move_blocker(plain, true), "Pause the download first");
    model::Item moving = plain;
    moving.move_from = "/old";
    // Running and moving are both true here, and running wins. With the flag off, the next line
    // gets the reason about the move.
    EXPECT_EQ(move_blocker(moving, true), "Pause the download first");
    EXPECT_EQ(move_blocker(moving, false), "The download is being moved");
    model::Item video = plain;
    video.video.emplace();
    EXPECT_FALSE(move_blocker(video, false));  // nothing downloaded yet
    // Any downloaded bytes block an unfinished video, whose files can't be moved half done. At 0
    // bytes, or once complete, nothing stands in the way.
    video.downloaded = 10;
    EXPECT_EQ(move_blocker(video, false)->rfind("A video or a gallery can be moved once it's finished", 0),
              0u);
    video.status = DownloadStatus::Complete;
    EXPECT_FALSE(move_blocker(video, false));
    model::Item zip = plain;
    zip.downloaded = 1;
    zip.zip.emplace();
    EXPECT_EQ(move_blocker(zip, false), "Files taken out of a ZIP can be moved once they're all out");
    model::Item shared = plain;
    shared.dest = "/downloads/t";
    // The destination and the torrent's folder are the same and no subfolder is made, so the
    // torrent's files lie directly among whatever else is in that folder.
    shared.torrent = testing::torrent("h");
    shared.torrent->folder = "/downloads/t";
    shared.torrent->create_subfolder = false;
    EXPECT_EQ(move_blocker(shared, false), "This torrent shares its destination folder");
}

// The torrent services run the move at once, while English is active; why it failed is worded only as
// the outcome is read, in the language of that moment, and the download stays where it was.
TEST_F(MoveRenameTest, WhyAMoveFailedIsWordedWhenItsNoticeIsShown) {
    // The name is free when the move is asked for and taken by the time it runs. The move must
    // then fail without replacing the file; picking another name is left to the step before it.
    testing::fake_torrents(c.core->ports).on.move_torrent_files = [&](std::uint64_t, fs::path, fs::path b,
                                                                      FileMove move, FileMoveDone done) {
        write_file(b, "someone else's");  // the name is taken once the move runs
        done(move(), std::nullopt);
        return true;
    };
    const model::Item& t = finished(1, from / "film.mkv");
    c.core->edit(t.id, [&](model::Item& held) {
        held.torrent = model::TorrentSpec{};
        held.torrent->hash = "abc";
        held.torrent->folder = from;
    });
    move_to(c.core->command_context(), 1, to / "film.mkv");
    i18n::apply_language_choice("de");
    // The outcome is read in German, yet the notice below first reads English. What is kept is the
    // reason, not its wording at this moment.
    settle();
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(item(1).dest, from / "film.mkv");
    EXPECT_EQ(read(from / "film.mkv"), "finished bytes");
    EXPECT_EQ(read(to / "film.mkv"), "someone else's");
    ASSERT_TRUE(c.core->tick.pending_notice);
    // The notice speaks the language active as it is shown, not the one active when the outcome was read.
    const NoticeText& text = c.core->tick.pending_notice->text;
    EXPECT_EQ(text.shown(), "The file could not be moved: a file of that name is already there");
    i18n::apply_language_choice("de");
    // The same notice object is asked again after the switch, so a text stored at the first call
    // would show up here as English.
    const std::string german = text.shown();
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(german,
              "Die Datei konnte nicht verschoben werden: dort gibt es schon eine Datei dieses Namens");
}

TEST_F(MoveRenameTest, RefusalsAndLogLinesFollowTheInterfaceLanguage) {
    i18n::apply_language_choice("de");
    unfinished(1, from / "a.bin");
    c.run(1);
    ask_move_rename(c.core->store(), c.core->tell(), 1);
    ASSERT_TRUE(c.core->tick.pending_notice);
    // The title is kept in English and translated when drawn, while the text of the notice looks
    // up its own language.
    EXPECT_EQ(i18n::translate(c.core->tick.pending_notice->title), "Verschieben/Umbenennen");
    EXPECT_EQ(c.core->tick.pending_notice->text.shown(), "Halten Sie den Download zuerst an");
    // Taking the task away makes the download count as stopped without going through a real stop,
    // so the move below is allowed.
    c.core->jobs.tasks.clear();
    move_to(c.core->command_context(), 1, to / "a.bin");
    settle();
    i18n::set_active_language(i18n::kEnglishIndex);
    // English is active again by now, but the log line was worded when it was written and stays
    // German.
    EXPECT_TRUE(logged(item(1), "Wird verschoben nach "));
}

TEST_F(MoveRenameTest, ARemovedDownloadIsSkippedWhenTheAnswerComes) {
    finished(1, from / "a.bin");
    c.core->selection.selected = {1};
    run_command(c.core->command_context(), command(CommandKind::MoveRename));
    // The list is emptied while the question is still open, so pending_move names a download that
    // no longer exists. The answer has to notice this and start nothing.
    c.core->load({}, c.core->queues(), c.core->next_id());
    answer_move_to(c.core->command_context(), to / "a.bin");
    EXPECT_TRUE(c.core->commands.move_results.empty());
    EXPECT_EQ(read(from / "a.bin"), "finished bytes");
}

TEST_F(MoveRenameTest, ExtractOnAFinishedZipQueuesAndExtractsIt) {
    fs::path archive = from / "pack.zip";
    // Stored means without compression, so the archive is small and the bytes taken out can be
    // compared with the literal.
    fixtures::write_stored_zip(archive, {{"inside.txt", "inside bytes"}});
    const model::Item& zip = c.add(1, DownloadStatus::Complete, "pack.zip");
    c.core->edit(zip.id, [&](model::Item& held) {
        held.dest = archive;
        held.size = fs::file_size(archive);
        held.downloaded = *held.size;
    });
    c.core->selection.selected = {1};
    run_command(c.core->command_context(), command(CommandKind::Extract));
    ASSERT_TRUE(c.core->jobs.extraction);
    // Either state will do: the job may have been started at once or may still be in the queue.
    EXPECT_TRUE(c.core->jobs.extraction->running() || !c.core->jobs.extraction->waiting().empty());
    std::vector<JobLogEntry> log;
    ASSERT_TRUE(eventually([&] {
        // Log entries are handed over by each tick, so they are gathered on every pass. Looking at
        // the last tick alone could miss the earlier ones.
        for (JobLogEntry& entry : c.core->jobs.extraction->tick().log) log.push_back(std::move(entry));
        return !c.core->jobs.extraction->running() && c.core->jobs.extraction->waiting().empty();
    }));
    fs::path found;
    // The whole tree is searched, because the test does not fix which folder the extraction puts
    // the file in.
    for (const auto& entry : fs::recursive_directory_iterator(from))
        if (entry.path().filename() == "inside.txt") found = entry.path();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(read(found), "inside bytes");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().id, 1u);
}

TEST_F(MoveRenameTest, TestArchiveOnADamagedZipReportsTheDamage) {
    fs::path archive = from / "bad.zip";
    fixtures::write_stored_zip(archive, {{"a.txt", std::string(400, 'a')}, {"b.txt", std::string(400, 'b')}});
    std::string bytes = read(archive);
    auto at = bytes.find(std::string(400, 'a'));
    ASSERT_NE(at, std::string::npos);
    // The contents are stored as they are, so the run of 400 letters can be found in the archive.
    // One changed byte inside it keeps every length and offset intact, and just the checksum of
    // "a.txt" no longer fits.
    bytes[at + 5] = 'X';
    write_file(archive, bytes);
    const model::Item& zip = c.add(1, DownloadStatus::Complete, "bad.zip");
    c.core->edit(zip.id, [&](model::Item& held) {
        held.dest = archive;
        held.size = bytes.size();
        held.downloaded = bytes.size();
    });
    c.core->selection.selected = {1};
    run_command(c.core->command_context(), command(CommandKind::TestArchive));
    ASSERT_TRUE(c.core->jobs.archive_tests);
    ASSERT_TRUE(eventually([&] {
        // The tick writes its findings into the records, so it has to be given the list through
        // the core's own edit call.
        c.core->edit_items([&](std::vector<model::Item>& items) {
            return c.core->jobs.archive_tests->tick(items, *c.core->settings, 100).list_changed;
        });
        // All four have to be over. An archive still being looked at is neither waiting nor
        // running yet, so leaving out that part could end the loop before the test has begun.
        return !c.core->jobs.archive_tests->look_pending(1) && !c.core->jobs.archive_tests->running() &&
               c.core->jobs.archive_tests->waiting().empty() && !item(1).testing;
    }));
    // A clean result starts with the same words, "The archive test found ", so lines with "no
    // errors" have to be ruled out before one counts as damage.
    bool damage = false;
    for (const std::string& text : log_texts(item(1)))
        damage |=
            text.rfind("The archive test found ", 0) == 0 && text.find("no errors") == std::string::npos;
    EXPECT_TRUE(damage) << ::testing::PrintToString(log_texts(item(1)));
}

}  // namespace
}  // namespace kzo::app
