/*
 * Tests how downloads leave the list and what then becomes of their files. Requests come in
 * through the commands or straight through remove_list_downloads, which takes the items, their
 * queue places and waiting jobs away and hands the files to jobs.deleter. That works on its own
 * thread, so the tests wait for its pending count to reach zero before they look at the disk. The
 * fake system port stands in for file removal to record, refuse, throw or hold it back. The
 * Deletion tests work one level lower, on delete entries and their own path tables.
 */
#include "app/core/commands/remove_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <numeric>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

#include "app/core/commands/deletion.hpp"
#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/deleter.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tests/refused_thread.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/paths/claims.hpp"
#include "engine/paths/saving.hpp"
#include "i18n/message_format.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

using namespace command_names;

// Makes the parent folders first, so a test can name a path in a folder that does not exist yet.
// The stream is a temporary, so the file is written and closed before the function returns.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// The tests take zero to mean that the requests made so far have been carried out, not merely
// picked up, so the disk may be looked at afterwards.
bool deletions_done(const CommandContext& ctx) {
    return ctx.store.jobs.deleter->pending()->count() == 0;
}

// Keeps the list's order, so comparing the result checks the order of the remaining downloads as
// well.
std::vector<std::uint64_t> ids_of(const ListState& list) {
    std::vector<std::uint64_t> out;
    for (const auto& item : list.items()) out.push_back(item.id);
    return out;
}

ExtractJob job_of(std::vector<std::uint64_t> ids) {
    ExtractJob job;
    job.ids = std::move(ids);
    return job;
}

ArchiveTestJob test_of(std::uint64_t id) {
    ArchiveTestJob job;
    job.ids = {id};
    job.id = id;
    return job;
}

// One finished download in a folder full of look-alike names, and the files each of them has on disk.
struct Neighbours {
    // The folders are declared before the core, and members are destroyed in reverse order, so the
    // core goes first and the folders are removed after it. The paths below are built from them
    // and have to follow them too.
    kzo::testing::TempDir dir{"remove"};
    kzo::testing::TempDir elsewhere{"remove-out"};
    CommandCore c;
    fs::path folder = dir.path() / "dl";
    fs::path dest = folder / "name.bin";
    fs::path recorded = folder / "name.bin.srt";
    fs::path outside = elsewhere.path() / "not-ours.txt";
    std::vector<fs::path> own;
    std::vector<fs::path> survivors;

    // The status decides which side the file at dest is on: a finished download owns it, an
    // unfinished one does not, and then it counts among the survivors.
    explicit Neighbours(DownloadStatus status = DownloadStatus::Complete) {
        const model::Item& item = c.add(1, status, "name.bin");
        c.core->edit(item.id, [&](model::Item& held) {
            held.dest = dest;
            // The record alone does not make a file deletable. The first path lies in the
            // download's folder and goes. The second lies in another folder and stays. The third
            // begins with the folder's path but resolves to one level above it, so it stays as
            // well; comparing the text of the paths would get that wrong.
            held.written_files = std::vector<fs::path>{recorded, outside, folder / ".." / "escape.txt"};
        });
        const model::Item& other = c.add(2, DownloadStatus::Stopped, "name (1).bin");
        c.core->edit(other.id, [&](model::Item& held) { held.dest = folder / "name (1).bin"; });
        const model::Item& same_record = c.add(3, DownloadStatus::Complete, "shared.bin");
        c.core->edit(same_record.id, [&](model::Item& held) { held.dest = folder / "shared.bin"; });
        // Download 1 stands in two queues, so a removal has to clear it from both, and download 2
        // has to keep its place in the first.
        c.core->edit_queues([&](std::vector<model::Queue>& queues) { queues[0].items = {2, 1}; });
        c.core->edit_queues([&](std::vector<model::Queue>& queues) { queues[1].items = {1}; });
        // another download's own file
        c.core->edit(c.core->items()[0].id,
                     [&](model::Item& held) { held.written_files->push_back(folder / "shared.bin"); });

        // Side files are made for a finished download too; removal has to take them whatever the
        // status.
        own = {engine::part_file_path(dest), engine::resume_file_path(dest), recorded};
        if (status == DownloadStatus::Complete) own.push_back(dest);
        // Near misses on purpose: name.binary and name.bin.bak begin with the download's name, and
        // name.bin.kzo.part.old begins with its part file's name. Deleting by prefix or pattern
        // would take them.
        survivors = {folder / "name.bin.bak",
                     folder / "name (1).bin",
                     engine::part_file_path(folder / "name (1).bin"),
                     folder / "name.bin.kzo.part.old",
                     folder / "name.binary",
                     folder / "shared.bin",
                     outside,
                     dir.path() / "escape.txt"};
        if (status != DownloadStatus::Complete) survivors.push_back(dest);  // not the download's own yet
        for (const auto& p : own) touch(p);
        for (const auto& p : survivors) touch(p);
    }
};

// The command is run without an id, so it works on the selection. With the question switched off,
// the download leaves during the call and nothing has to be waited for.
TEST(RemoveCommands, RemoveTakesTheDownloadOffTheListAndKeepsItsFiles) {
    Neighbours n;
    change_settings(*n.c.core, [&](model::Settings& s) { s.confirm_delete = false; });
    n.c.core->selection.selected = {1};
    n.c.core->selection.focus = 1;
    n.c.core->selection.anchor = 1;
    // Waiting jobs of the live queues: an extraction of another download, then this one's, and its test.
    n.c.core->jobs.extraction = std::make_unique<ExtractionQueue>(archive_runner({}));
    // Each call puts its job at the head, so the one pushed second comes first: the queue reads
    // {4}, {1}.
    n.c.core->jobs.extraction->requeue_front(job_of({1}));
    n.c.core->jobs.extraction->requeue_front(job_of({4}));
    n.c.core->jobs.archive_tests = std::make_unique<ArchiveTests>(builtin_tester(std::nullopt), false);
    n.c.core->edit_items([&](std::vector<model::Item>& items) {
        n.c.core->jobs.archive_tests->queue_archive_test(test_of(1), items);
        return true;
    });
    // A mark for a download that is no longer listed would be left over for good, so it has to go
    // with the item.
    n.c.core->commands.starting.stopped_ids = {1};

    run_command(n.c.core->command_context(), Command::plain(CommandKind::Remove));

    EXPECT_EQ(ids_of(*n.c.core), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(n.c.core->queues()[0].items, std::vector<std::uint64_t>{2});
    EXPECT_TRUE(n.c.core->queues()[1].items.empty());
    // Asserted, because the next line reads the front of the queue.
    ASSERT_EQ(n.c.core->jobs.extraction->waiting().size(), 1u);
    EXPECT_EQ(n.c.core->jobs.extraction->waiting().front().ids, std::vector<std::uint64_t>{4});
    EXPECT_TRUE(n.c.core->jobs.archive_tests->waiting().empty());
    EXPECT_FALSE(n.c.core->commands.starting.stopped_ids.contains(1));
    EXPECT_GT(n.c.core->list_revision(), 0u);
    EXPECT_FALSE(n.c.core->commands.delete_confirmation);
    // The row below the removed one is selected now.
    EXPECT_EQ(n.c.core->selection.selected, std::vector<std::uint64_t>{2});
    EXPECT_EQ(n.c.core->selection.focus, std::optional<std::uint64_t>(2));
    // The counter starts at 1 and moves on by one for each request, so 1 means that none was made.
    EXPECT_EQ(n.c.core->commands.next_delete_request, 1u);  // no deletion asked
    for (const auto& p : n.own) EXPECT_TRUE(fs::exists(p)) << p;
    for (const auto& p : n.survivors) EXPECT_TRUE(fs::exists(p)) << p;
}

// Run once for a finished and once for a stopped download, because they differ in who owns the
// file at dest: it is deleted for the first and has to survive for the second.
TEST(RemoveCommands, RemoveWithFilesAsksThenDeletesExactlyTheDownloadsOwnFiles) {
    for (DownloadStatus status : {DownloadStatus::Complete, DownloadStatus::Stopped}) {
        SCOPED_TRACE(static_cast<int>(status));
        Neighbours n(status);
        change_settings(*n.c.core, [&](model::Settings& s) {
            s.confirm_delete = false;
        });  // with files it asks all the same

        // The id is passed along here; nothing is selected in this test.
        run_command(n.c.core->command_context(), Command::plain(CommandKind::RemoveWithFiles), 1);
        ASSERT_TRUE(n.c.core->commands.delete_confirmation);
        // A reference into the pending question, so the question has to stay set until asked.ids
        // has been handed on further down.
        const DeleteConfirmation& asked = *n.c.core->commands.delete_confirmation;
        EXPECT_EQ(asked.ids, std::vector<std::uint64_t>{1});
        EXPECT_EQ(asked.first_name, "name.bin");
        EXPECT_TRUE(asked.with_files);
        // For the finished download this gives false and one finished file, for the stopped one
        // true and none.
        EXPECT_EQ(asked.single_unfinished, status != DownloadStatus::Complete);
        EXPECT_EQ(asked.finished_files, status == DownloadStatus::Complete ? 1u : 0u);
        EXPECT_EQ(n.c.core->items().size(), 3u);  // nothing goes before the answer

        // Plays the part of the answer "yes": the call below the question, with the ids it asked
        // about and the files included.
        remove_list_downloads(n.c.core->store(), *n.c.core->settings, n.c.core->ports, n.c.core->tell(),
                              asked.ids, true);
        EXPECT_EQ(ids_of(*n.c.core), (std::vector<std::uint64_t>{2, 3}));
        // The list has changed by the time the call returns, but the files go on another thread.
        ASSERT_TRUE(eventually([&] { return deletions_done(n.c.core->command_context()); }));
        for (const auto& p : n.own) EXPECT_FALSE(fs::exists(p)) << p;
        for (const auto& p : n.survivors) EXPECT_TRUE(fs::exists(p)) << p;
        EXPECT_TRUE(n.c.face->notices_now().empty());
        EXPECT_FALSE(engine::is_file_name_claimed(*n.c.core->jobs.paths, n.dest));  // released once done
    }
}

// With no thread to delete files on, that is said once and every request is carried out at once on the
// thread that asks for it: nothing waits, nothing is left for later.
TEST(RemoveCommands, ADeleterWithoutAThreadSaysSoOnceAndDeletesOnTheCallersThread) {
    Neighbours n;
    log::Capture capture;
    // Put in place before the request, so the request meets a deleter whose thread could not be
    // started.
    n.c.core->jobs.deleter = std::make_unique<Deleter>(refusing_start());
    std::set<std::thread::id> threads;
    testing::fake_system(n.c.core->ports).on.remove_file =
        [&](const fs::path& path) -> std::optional<platform::IoError> {
        // No lock here: the removals are expected on this very thread, and the recorded ids are
        // compared with it below.
        threads.insert(std::this_thread::get_id());
        return remove_one_file(path);
    };

    remove_list_downloads(n.c.core->store(), *n.c.core->settings, n.c.core->ports, n.c.core->tell(), {1},
                          true);
    // No waiting from here on. The files have to be gone as soon as the call returns, which is
    // what the test is about.
    EXPECT_EQ(n.c.core->items().size(), 2u);
    for (const auto& p : n.own) EXPECT_FALSE(fs::exists(p)) << p;
    for (const auto& p : n.survivors) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(n.c.core->jobs.deleter->pending()->count(), 0u);
    EXPECT_FALSE(engine::is_file_name_claimed(*n.c.core->jobs.paths, n.dest));
    EXPECT_TRUE(n.c.face->notices_now().empty());
    std::vector<std::string> warned;
    // Only warnings are compared, and as a whole list, so saying it twice would fail as much as
    // not saying it. The reason is taken from the system's own error text, whose wording differs
    // between platforms.
    for (const log::Capture::Record& r : capture.records())
        if (r.level == log::Level::Warn) warned.push_back(r.message);
    EXPECT_EQ(warned, std::vector<std::string>{
                          "delete: no thread to delete files on (" +
                          std::make_error_code(std::errc::resource_unavailable_try_again).message() +
                          "); they go at once"});
}

// Only the download's own file is told, once, by the download's name; its side and other files go first
// and what becomes of them is not told.
TEST(RemoveCommands, FilesThatCannotBeDeletedAreReported) {
    struct Case {
        const char* what;
        // `reported` follows refuse_dest alone. In the second case the side and recorded files
        // stay on the disk and still nothing is told.
        bool refuse_dest, refuse_others;
        bool reported;
    } cases[] = {
        {"its own file refused", true, false, true},
        {"its other files refused", false, true, false},
        {"all refused", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Neighbours n;
        // The two callbacks run on the deleter's thread while the test owns the vectors, so both
        // sides go through this mutex.
        std::mutex mutex;
        std::vector<DeletionFailure> reported;
        std::vector<fs::path> asked;
        const platform::IoError refused{platform::IoErrorKind::PermissionDenied, "Permission denied", EACCES};
        testing::fake_system(n.c.core->ports).on.remove_file =
            [&](const fs::path& path) -> std::optional<platform::IoError> {
            {
                std::lock_guard lock(mutex);
                asked.push_back(path);
            }
            // Splits the answers by path: the download's own file gets one, its other files the
            // other. What is not refused is really removed, so the disk can be checked afterwards.
            if (path == n.dest ? c.refuse_dest : c.refuse_others) return refused;
            return remove_one_file(path);
        };
        // Takes the place of the notice, so the test gets the failures themselves. No call and an
        // empty list look the same here; both leave `reported` empty.
        testing::fake_system(n.c.core->ports).on.report_deletion_failures =
            [&](const std::vector<DeletionFailure>& failures) {
                std::lock_guard lock(mutex);
                reported = failures;
            };
        remove_list_downloads(n.c.core->store(), *n.c.core->settings, n.c.core->ports, n.c.core->tell(), {1},
                              true);
        ASSERT_TRUE(eventually([&] { return deletions_done(n.c.core->command_context()); }));
        std::lock_guard lock(mutex);
        // One entry even when everything was refused: the refusals of the other files add none.
        ASSERT_EQ(reported.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(reported[0].name, "name.bin");
            EXPECT_EQ(reported[0].error.os_code, EACCES);
            EXPECT_EQ(deletion_failures_text(reported), "\u2068" + n.dest.string() +
                                                            "\u2069 could not be deleted from the disk: "
                                                            "\u2068Permission denied\u2069");
        }
        // Three is the least that the indexed checks need: the resume file, the part file and the
        // file itself. The recorded file comes between them.
        ASSERT_GE(asked.size(), 3u);
        EXPECT_EQ(asked[0], engine::resume_file_path(n.dest));
        EXPECT_EQ(asked[1], engine::part_file_path(n.dest));
        EXPECT_EQ(asked.back(), n.dest);
        // A refused file is still there, an accepted one is gone, so existence has to equal the
        // refusal flag.
        EXPECT_EQ(fs::exists(n.dest), c.refuse_dest);
        EXPECT_EQ(fs::exists(n.recorded), c.refuse_others);
    }
}

TEST(RemoveCommands, ADeletionThatThrowsIsStillCountedDone) {
    Neighbours n;
    // Throws before touching anything, so the file has to be on the disk afterwards, while the
    // count of pending requests still has to come down.
    testing::fake_system(n.c.core->ports).on.remove_file =
        [](const fs::path&) -> std::optional<platform::IoError> { throw std::runtime_error("no memory"); };
    remove_list_downloads(n.c.core->store(), *n.c.core->settings, n.c.core->ports, n.c.core->tell(), {1},
                          true);
    // Nothing waits for a job that is gone: the shutdown's wait for deletions ends at once.
    EXPECT_TRUE(eventually([&] { return deletions_done(n.c.core->command_context()); }));
    EXPECT_TRUE(fs::exists(n.dest));
}

// A deletion tells its own failures; one whose work threw has said nothing, so the deleter tells it the same
// way, once, and logs it. Neither is told twice.
TEST(RemoveCommands, ADeletionThatThrowsIsToldOnceAsItsFilesNotDeleted) {
    struct Case {
        const char* what;
        bool throws;
        // What the notice gives as the reason. For a throw it is a fixed sentence and the
        // exception's own "no memory" does not appear; for a refusal it is the text of the error.
        std::string notice;
    };
    const Case cases[] = {
        {"the removal throws", true, "the look at the disk ended without an answer"},
        {"the removal is refused", false, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Neighbours n;
        testing::fake_system(n.c.core->ports).on.remove_file =
            [&c](const fs::path&) -> std::optional<platform::IoError> {
            if (c.throws) throw std::runtime_error("no memory");
            return platform::IoError{platform::IoErrorKind::PermissionDenied, "Permission denied", EACCES};
        };
        log::Capture capture;
        remove_list_downloads(n.c.core->store(), *n.c.core->settings, n.c.core->ports, n.c.core->tell(), {1},
                              true);
        // Waits for both the count and the notice, since the test relies on no order between them.
        ASSERT_TRUE(eventually(
            [&] { return deletions_done(n.c.core->command_context()) && !n.c.face->notices_now().empty(); }));
        const std::vector<Notice> notices = n.c.face->notices_now();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].title, "Delete");
        // Compares the first line only. Without a line break find gives npos, and substr then
        // returns the whole text.
        EXPECT_EQ(notices[0].text.shown().substr(0, notices[0].text.shown().find('\n')),
                  "\u2068" + n.dest.string() + "\u2069 could not be deleted from the disk: \u2068" +
                      c.notice + "\u2069");
        // Counts the log lines for a removal that ended without an answer: one after a throw,
        // naming the file, and none after a refusal, which is an answer.
        std::size_t logged = 0;
        for (const log::Capture::Record& r : capture.records())
            if (r.message.find("ended without an answer") != std::string::npos) {
                ++logged;
                EXPECT_EQ(r.level, log::Level::Warn);
                EXPECT_NE(r.message.find(n.dest.string()), std::string::npos) << r.message;
            }
        EXPECT_EQ(logged, c.throws ? 1u : 0u) << capture.text();
        EXPECT_TRUE(fs::exists(n.dest));
    }
}

// Several downloads deleted at once, none of whose files go: one notice names the first finished download
// and counts the other finished ones (an unfinished one's own file is not deleted).
TEST(RemoveCommands, SeveralDownloadsWhoseFilesStayGiveOneNotice) {
    Neighbours n;
    // Raised on the deleter's thread and read here, hence atomic.
    std::atomic<int> refused{0};
    testing::fake_system(n.c.core->ports).on.remove_file =
        [&](const fs::path&) -> std::optional<platform::IoError> {
        ++refused;
        return platform::IoError{platform::IoErrorKind::PermissionDenied, "Operation not permitted", EPERM};
    };
    // Downloads 1 and 3 are finished, 2 is stopped. The notice therefore names name.bin, counts
    // shared.bin as the "1 more file" and leaves out name (1).bin.
    remove_list_downloads(n.c.core->store(), *n.c.core->settings, n.c.core->ports, n.c.core->tell(),
                          {1, 2, 3}, true);
    ASSERT_TRUE(eventually(
        [&] { return deletions_done(n.c.core->command_context()) && !n.c.face->notices_now().empty(); }));
    // The list does not wait for the disk: the downloads are gone from it although their files
    // were refused.
    EXPECT_TRUE(n.c.core->items().empty());
    const std::vector<Notice> notices = n.c.face->notices_now();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "Delete");
    // More refusals than the two files the notice speaks of, so side files were refused as well
    // without being counted in it.
    ASSERT_GT(refused.load(), 2);
    // The isolate marks are stripped, so the sentence can be compared as plain text.
    EXPECT_EQ(i18n::strip_isolates(notices[0].text.shown()),
              n.dest.string() +
                  " could not be deleted from the disk: Operation not permitted\n"
                  "1 more file could not be deleted either.");
    EXPECT_TRUE(fs::exists(n.dest));
    EXPECT_TRUE(fs::exists(n.folder / "shared.bin"));
}

// One item for each reason to be treated differently: 1 runs, 2 is being moved, 3 is a gallery, 4
// is an idle torrent and 5 is a torrent in use. Of these only 3 and 4 may leave the list.
TEST(RemoveCommands, WhatRemovalLeavesAlone) {
    CommandCore c;
    change_settings(*c.core, [&](model::Settings& s) { s.confirm_delete = false; });
    c.add(1, DownloadStatus::Downloading);
    c.run(1);
    c.core->edit(c.add(2).id, [&](model::Item& held) { held.move_from = "/old/file2.bin"; });
    c.core->edit(c.add(3, DownloadStatus::Complete).id,
                 [&](model::Item& held) { held.gallery = model::GallerySpec{}; });
    c.core->edit(c.add(4, DownloadStatus::Complete).id,
                 [&](model::Item& held) { held.torrent = testing::torrent("abc"); });
    c.core->edit(c.add(5, DownloadStatus::Complete).id,
                 [&](model::Item& held) { held.torrent = testing::torrent("busy"); });
    c.core->jobs.extraction = std::make_unique<ExtractionQueue>(archive_runner({}));
    c.core->jobs.extraction->requeue_front(job_of({1}));
    c.core->jobs.extraction->requeue_front(job_of({2}));
    std::vector<std::pair<std::string, bool>> torrents;
    testing::FakeTorrentPort& session = testing::fake_torrents(c.core->ports);
    // Tells the two torrents apart by hash, so that one is busy and the other free to go.
    session.on.torrent_in_use = [](const model::Item& item) { return item.torrent->hash == "busy"; };
    session.on.remove_torrent = [&](const model::Item& item, bool with_files, std::vector<fs::path>) {
        torrents.emplace_back(item.torrent->hash, with_files);
    };

    // The window's commands never take a running download, not even to ask.
    remove_downloads_command(c.core->store(), *c.core->settings, c.core->ports, c.core->tell(), {1}, true);
    EXPECT_FALSE(c.core->commands.delete_confirmation);

    // The layer below the question has to hold the same line by itself: it passes over 1, 2 and 5,
    // and over 99, which is not in the list.
    remove_list_downloads(c.core->store(), *c.core->settings, c.core->ports, c.core->tell(),
                          {1, 2, 3, 4, 5, 99}, true);
    EXPECT_EQ(ids_of(*c.core), (std::vector<std::uint64_t>{1, 2, 5}));
    // Downloads 1 and 2 stay listed, yet the extractions waiting for them are dropped.
    EXPECT_TRUE(c.core->jobs.extraction->waiting().empty());  // their jobs go all the same
    // The session is asked once, for the torrent that left, and is told that the files go too. The
    // busy one is not passed to it.
    EXPECT_EQ(torrents, (std::vector<std::pair<std::string, bool>>{{"abc", true}}));
    // A gallery keeps its files and a torrent's are the session's: no deletion request.
    EXPECT_EQ(c.core->commands.next_delete_request, 1u);
}

// A removal that stops first (the automation and phone requests): a running download leaves once its run
// has ended, with the rest of its batch; nothing starts it again meanwhile.
TEST(RemoveCommands, ARunningDownloadIsStoppedAndLeavesOnceItsRunHasEnded) {
    CommandCore c;
    change_settings(*c.core, [&](model::Settings& s) { s.confirm_delete = false; });
    c.add(1, DownloadStatus::Downloading);
    c.add(2, DownloadStatus::Stopped);
    c.add(3, DownloadStatus::Stopped);
    // Keeps hold of the run, so that the stops asked of it can be counted.
    auto run = c.run(1);
    (void)remove_after_stopping(c.core->store(), *c.core->settings, c.core->ports, c.core->tell(), {1, 2},
                                false);
    EXPECT_EQ(run->stops, 1);
    EXPECT_TRUE(c.core->commands.starting.stopped_ids.contains(1));
    // The task is still listed, so this changes nothing. Download 2 is at rest and could go, but
    // it waits for the rest of its batch.
    finish_stopped_removals(c.core->store(), *c.core->settings, c.core->ports, c.core->tell());
    EXPECT_EQ(ids_of(*c.core), (std::vector<std::uint64_t>{1, 2, 3}));

    c.core->jobs.tasks.erase(1);  // the run has ended
    finish_stopped_removals(c.core->store(), *c.core->settings, c.core->ports, c.core->tell());
    // Downloads 1 and 2 leave together now; 3 was not in the batch.
    EXPECT_EQ(ids_of(*c.core), std::vector<std::uint64_t>{3});
    EXPECT_TRUE(c.core->commands.removals_after_stop.empty());
    // The mark that kept download 1 from starting is taken back along with the item.
    EXPECT_FALSE(c.core->commands.starting.stopped_ids.contains(1));
}

TEST(RemoveCommands, ServiceListRemovalOfPlainLinks) {
    CommandCore c;
    change_settings(*c.core, [&](model::Settings& s) {
        s.confirm_delete = false;
        s.debrid_on = true;
    });
    // A plain link and a direct download, both removed without their files. The service is told
    // about the first only, by its url.
    c.core->edit(c.add(1).id, [&](model::Item& held) { held.url = "http://host.test/a"; });
    c.core->edit(c.add(2).id, [&](model::Item& held) { held.direct = true; });
    std::vector<std::string> asked;
    testing::fake_debrid(c.core->ports).on.remove_from_service_list = [&](const std::string& url) {
        asked.push_back(url);
    };
    remove_list_downloads(c.core->store(), *c.core->settings, c.core->ports, c.core->tell(), {1, 2}, false);
    EXPECT_EQ(asked, std::vector<std::string>{"http://host.test/a"});
}

TEST(RemoveCommands, ConfirmationAndDeleteCompleted) {
    CommandCore c;
    change_settings(*c.core, [&](model::Settings& s) { s.confirm_delete = true; });
    c.add(1, DownloadStatus::Complete);
    c.add(2, DownloadStatus::Error);
    c.core->edit(c.add(3, DownloadStatus::Complete).id,
                 [&](model::Item& held) { held.zip = model::ZipPick{}; });

    // With the question switched on it is asked even though no files are to go.
    remove_downloads_command(c.core->store(), *c.core->settings, c.core->ports, c.core->tell(), {2}, false);
    ASSERT_TRUE(c.core->commands.delete_confirmation);
    EXPECT_TRUE(c.core->commands.delete_confirmation->single_unfinished);
    remove_downloads_command(c.core->store(), *c.core->settings, c.core->ports, c.core->tell(), {1},
                             false);  // replaces the pending question
    EXPECT_EQ(c.core->commands.delete_confirmation->ids, std::vector<std::uint64_t>{1});
    EXPECT_FALSE(c.core->commands.delete_confirmation->single_unfinished);
    EXPECT_EQ(c.core->items().size(), 3u);

    // Cleared first, so that the question found next can only come from DeleteCompleted.
    c.core->commands.delete_confirmation.reset();
    run_command(c.core->command_context(), Command::plain(CommandKind::DeleteCompleted));
    ASSERT_TRUE(c.core->commands.delete_confirmation);
    // Finished downloads are gathered in list order; 2 ended with an error and is not among them.
    EXPECT_EQ(c.core->commands.delete_confirmation->ids, (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(c.core->commands.delete_confirmation->finished_files,
              1u);  // the remote-ZIP entry is not a plain file
    EXPECT_FALSE(c.core->commands.delete_confirmation->with_files);

    change_settings(*c.core, [&](model::Settings& s) { s.confirm_delete = false; });
    c.core->commands.delete_confirmation.reset();
    run_command(c.core->command_context(), Command::plain(CommandKind::DeleteCompleted));
    EXPECT_EQ(ids_of(*c.core), std::vector<std::uint64_t>{2});
    EXPECT_FALSE(c.core->commands.delete_confirmation);
    // With nothing finished left, the command must not count as a change to the list, so the
    // revision stays the same.
    const std::uint64_t revision = c.core->list_revision();
    run_command(c.core->command_context(), Command::plain(CommandKind::DeleteCompleted));
    EXPECT_EQ(ids_of(*c.core), std::vector<std::uint64_t>{2});
    EXPECT_EQ(c.core->list_revision(), revision);
}

TEST(RemoveCommands, SelectionRepair) {
    struct Case {
        const char* name;
        // Both lists hold the shown rows from top to bottom; the choice of the new row depends on
        // that order. In the first case 2 and 3 vanish from 1, 2, 3, 4, and the first row left
        // below the gap is 4. In the second 3 and 4 vanish, nothing is left below, and 2 is the
        // nearest above.
        std::vector<std::uint64_t> before;
        std::vector<std::uint64_t> after;
        std::vector<std::uint64_t> selected_before;
        std::vector<std::uint64_t> selected;
    };
    const Case cases[] = {
        {"the first shown row below the first vanished one", {1, 2, 3, 4}, {1, 4}, {}, {4}},
        {"the nearest row above when the bottom went", {1, 2, 3, 4}, {1, 2}, {}, {2}},
        {"nothing left", {1, 2}, {}, {}, {}},
        {"nothing vanished", {1, 2}, {1, 2}, {}, {}},
        {"a surviving selection stays", {1, 2, 3}, {1, 3}, {3}, {3}},
        {"empty before", {}, {}, {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Selection selection;
        selection.selected = test.selected_before;
        repair_selection(selection, test.before, test.after);
        EXPECT_EQ(selection.selected, test.selected);
        // Focus and anchor are checked where the repair picked the row itself. When the selection
        // survived, the test gave them no starting value to compare with.
        if (!test.selected.empty() && test.selected_before.empty()) {
            EXPECT_EQ(selection.focus, std::optional<std::uint64_t>(test.selected.front()));
            EXPECT_EQ(selection.anchor, std::optional<std::uint64_t>(test.selected.front()));
        }
    }
}

// The deletion runs beside the window, on its own thread.
TEST(RemoveCommands, TheFilesAreDeletedOnTheDeleteFilesThread) {
    Neighbours n;
    std::mutex mutex;
    std::set<std::string> threads;
    testing::fake_system(n.c.core->ports).on.remove_file =
        [&](const fs::path& path) -> std::optional<platform::IoError> {
        std::lock_guard lock(mutex);
        // Read inside the callback, because that is the code that runs on the deleting thread.
        threads.insert(platform::current_thread_name());
        return remove_one_file(path);
    };
    remove_list_downloads(n.c.core->store(), *n.c.core->settings, n.c.core->ports, n.c.core->tell(), {1},
                          true);
    ASSERT_TRUE(eventually([&] { return deletions_done(n.c.core->command_context()); }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(threads, std::set<std::string>{"delete files"});
}

// "Select all finished and remove" on a long list: one pass over it, with the files or without. Each
// download that stays is read once for the whole batch, and only when files go; a file a staying download
// also owns stays on the disk.
TEST(RemoveCommands, HalfOfALongListLeavesInOnePassKeepingWhatTheOthersOwn) {
    // Even ids are finished and odd ones stay, so 20,000 leave and 20,000 remain. At this length,
    // going over the list again for each removed download would make hundreds of millions of
    // reads.
    constexpr std::uint64_t kListed = 40'000;
    for (bool with_files : {false, true}) {
        SCOPED_TRACE(with_files ? "with the files" : "files kept");
        kzo::testing::TempDir dir("long-list");
        testing::CommandCore c;
        const fs::path shared = dir.path() / "shared.bin";
        std::vector<model::Item> items;
        std::vector<std::uint64_t> finished, staying;
        for (std::uint64_t id = 1; id <= kListed; ++id) {
            // The reference is good until the next emplace_back, which may move the vector's
            // items.
            model::Item& item = items.emplace_back();
            item.id = id;
            item.file_name = "file" + std::to_string(id) + ".bin";
            item.url = "http://example.test/" + item.file_name;
            item.dest = dir.path() / item.file_name;
            item.status = id % 2 == 0 ? DownloadStatus::Complete : DownloadStatus::Stopped;
            (id % 2 == 0 ? finished : staying).push_back(id);
        }
        // A finished download's file that a staying one recorded as its own too.
        items[1].dest = shared;
        // Ids start at 1 and indexes at 0: index 1 is download 2, which is finished, and index 2
        // is download 3, which stays. Both now lay claim to the shared file.
        items[2].written_files = std::vector<fs::path>{shared};
        touch(shared);
        // Only a few of the files are really made: 3 and 5 belong to staying downloads, 4 and 6 to
        // finished ones. The others have nothing on the disk to remove.
        for (std::uint64_t id : {3, 4, 5, 6}) touch(items[id - 1].dest);
        std::vector<std::uint64_t> all(kListed);
        std::iota(all.begin(), all.end(), 1);
        // The list is loaded whole instead of item by item, with all ids in the first queue, so
        // the removal has to thin out a queue of the same length.
        c.core->load(std::move(items), {testing::queue("Main queue", all), testing::queue("Synchronisation")},
                     kListed + 1);

        const RemovedDownloads removed = remove_list_downloads(
            c.core->store(), *c.core->settings, c.core->ports, c.core->tell(), finished, with_files);
        EXPECT_EQ(removed.ids, finished);
        // 20,000 with the files and 0 without: ownership matters only when something may be
        // deleted, and one look at each staying download serves the whole batch.
        EXPECT_EQ(removed.others_read, with_files ? staying.size() : 0u);
        EXPECT_EQ(ids_of(*c.core), staying);
        EXPECT_EQ(c.core->queues().front().items, staying);
        ASSERT_TRUE(eventually([&] { return deletions_done(c.core->command_context()); }));
        EXPECT_TRUE(fs::exists(shared)) << "a staying download owns it";
        // Download 4 left the list in both rounds; its file goes only in the round that takes the
        // files.
        EXPECT_EQ(fs::exists(dir.path() / "file4.bin"), !with_files);
        EXPECT_EQ(fs::exists(dir.path() / "file6.bin"), !with_files);
        EXPECT_TRUE(fs::exists(dir.path() / "file3.bin"));
        EXPECT_TRUE(fs::exists(dir.path() / "file5.bin"));
    }
}

// Requests go one after the other on the one thread "delete files", in the order they were asked: a later
// one waits behind a slow one, and the thread stays the same from request to request.
TEST(RemoveCommands, RequestsAreCarriedOutInOrderOnTheOneDeleteFilesThread) {
    kzo::testing::TempDir dir("in-order");
    testing::CommandCore c;
    for (std::uint64_t id : {1, 2, 3, 4}) {
        const model::Item& item = c.add(id, DownloadStatus::Complete);
        // The items get a place in the test's folder under their own names, so the recorded file
        // names tell which download is being deleted.
        c.core->edit(item.id, [&](model::Item& held) { held.dest = dir.path() / held.file_name; });
        touch(dir.path() / item.file_name);
    }
    std::mutex mutex;
    std::vector<std::string> removed;
    std::set<std::thread::id> threads;
    std::set<std::string> names;
    std::promise<void> release;
    // The removal of the first file waits on this until the test lets it go, which holds up the
    // deleter's thread for as long as the test needs.
    const std::shared_future<void> go = release.get_future().share();
    testing::fake_system(c.core->ports).on.remove_file =
        [&](const fs::path& path) -> std::optional<platform::IoError> {
        {
            // Recorded before the wait below, and the lock is given up by then, so the test can
            // read the lists while the first file is held back.
            std::lock_guard lock(mutex);
            removed.push_back(path.filename().string());
            threads.insert(std::this_thread::get_id());
            names.insert(platform::current_thread_name());
        }
        if (path.filename() == "file1.bin") go.wait();
        return remove_one_file(path);
    };
    const auto remove = [&](std::vector<std::uint64_t> ids) {
        remove_list_downloads(c.core->store(), *c.core->settings, c.core->ports, c.core->tell(), ids, true);
    };
    // Two requests while the first file is held: 2 has to wait within its own request, 3 behind
    // the whole of it.
    remove({1, 2});
    remove({3});
    // Time for a later request to go ahead, if anything let it; without the pause the check below
    // could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard lock(mutex);
        // One name and no more. The download has no side files on the disk, and none is passed to
        // remove_file.
        EXPECT_EQ(removed, std::vector<std::string>{"file1.bin"}) << "a later request went ahead";
    }
    release.set_value();
    ASSERT_TRUE(eventually([&] { return deletions_done(c.core->command_context()); }));
    // Asked after the deleter has run dry, to show that the same thread serves it after an idle
    // spell.
    remove({4});
    ASSERT_TRUE(eventually([&] { return deletions_done(c.core->command_context()); }));
    std::lock_guard lock(mutex);
    // The order of asking, across requests and within them.
    EXPECT_EQ(removed, (std::vector<std::string>{"file1.bin", "file2.bin", "file3.bin", "file4.bin"}));
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(names, std::set<std::string>{"delete files"});
}

// A download that holds its own name may still be writing its file as it is removed (its run is ending):
// nothing of it goes until that write is over.
TEST(Deletion, AnEntryHoldingItsOwnClaimWaitsWhileItsPlaceIsWritten) {
    using namespace std::chrono_literals;
    kzo::testing::TempDir dir("delete-own-claim");
    const engine::PathTables paths;
    model::Item item;
    item.id = 1;
    item.file_name = "own.bin";
    item.dest = dir.path() / "own.bin";
    item.status = DownloadStatus::Complete;
    touch(item.dest);
    std::vector<DeleteEntry> entries;
    // Making the entry also claims the file's name in the tables, which succeeds here because
    // nobody else holds it.
    entries.push_back(new_delete_entry(paths, item));
    ASSERT_TRUE(entries[0].claim);
    // Marks the place as being written. The claim alone does not hold the deletion back; this
    // reservation has to.
    engine::SavingReservation saving = engine::reserve_saving_path(paths, item.dest);
    std::atomic<bool> saved{false};
    std::thread writer([&] {
        std::this_thread::sleep_for(300ms);
        // Set before the reservation is given back, so a removal that was rightly held up finds it
        // true.
        saved = true;
        engine::release_reserved_name(saving);
    });
    // Runs on the calling thread and returns when the request is done, so the reservation has to
    // be released from another thread or the wait would not end that way.
    const auto failures = run_delete_request(entries, [&](const FileToRemove& file) {
        EXPECT_TRUE(saved.load()) << "a file went while its download still wrote it";
        return remove_one_file(file);
    });
    writer.join();
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(fs::exists(item.dest));
    // The entries are still alive here, so the claim was given up by the request itself and not by
    // their destruction.
    EXPECT_FALSE(engine::is_file_name_claimed(paths, item.dest));
}

// Another download holds the deleted one's name (it saves there now): the deletion waits while that
// download saves, then tries the name for two seconds; still held, nothing of the deleted download goes,
// and the request's next download is deleted all the same.
TEST(Deletion, ANameAnotherDownloadKeepsPastTwoSecondsKeepsTheDeletedOnesFiles) {
    using namespace std::chrono_literals;
    const struct {
        const char* what;
        // Both times count from the start of the holder thread. The name is kept for `named` minus
        // `saving` after the save: 300 - 300 = 0 ms in the first case and 500 - 0 = 500 ms in the
        // second, both within the two seconds.
        std::chrono::milliseconds saving;
        std::optional<std::chrono::milliseconds> named;  // none: past the two seconds
        bool deleted;
    } cases[] = {
        {"gives the name back as it stops saving", 300ms, 300ms, true},
        {"keeps the name a moment", 0ms, 500ms, true},
        {"keeps the name after it saved", 300ms, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kzo::testing::TempDir dir("delete-claim");
        const engine::PathTables paths;
        // Makes the finished file and a part file beside it, so the test can see that either both
        // stay or both go.
        const auto item = [&](std::uint64_t id, const char* name) {
            model::Item made;
            made.id = id;
            made.file_name = name;
            made.dest = dir.path() / name;
            made.status = DownloadStatus::Complete;
            touch(made.dest);
            touch(engine::part_file_path(made.dest));
            return made;
        };
        const model::Item held = item(1, "held.bin"), free = item(2, "free.bin");
        // Taken before the entries are made, so the entry for the same path comes out without a
        // claim and has to try for the name later.
        std::optional<engine::NameClaim> other = engine::claim_file_name(paths, held.dest);
        engine::SavingReservation saving = engine::reserve_saving_path(paths, held.dest);
        std::vector<DeleteEntry> entries;
        entries.push_back(new_delete_entry(paths, held));
        // The second entry has its name to itself. It shows that a download passed over does not
        // hold up the next one.
        entries.push_back(new_delete_entry(paths, free));
        ASSERT_FALSE(entries[0].claim);
        std::atomic<bool> saved{false};
        std::thread holder([&] {
            std::this_thread::sleep_for(c.saving);
            saved = true;
            engine::release_reserved_name(saving);
            // The name stays held after the save and is given back at the end of the test, well
            // after the deletion has stopped trying.
            if (!c.named) return;
            std::this_thread::sleep_for(*c.named - c.saving);
            // `other` is touched here and, in the test's own thread, only after the join, so the
            // two do not meet.
            other.reset();
        });
        log::Capture capture;
        std::vector<fs::path> removed;
        const auto failures = run_delete_request(entries, [&](const FileToRemove& file) {
            EXPECT_TRUE(saved.load()) << "nothing goes while another download saves there";
            removed.push_back(file.path);
            return remove_one_file(file);
        });
        holder.join();
        // Files that stay because of the name are no failure to delete: the list is empty in the
        // third case too, and only the log tells of it.
        EXPECT_TRUE(failures.empty());
        EXPECT_EQ(fs::exists(held.dest), !c.deleted);
        EXPECT_EQ(fs::exists(engine::part_file_path(held.dest)), !c.deleted);
        EXPECT_FALSE(fs::exists(free.dest));
        std::vector<std::string> warned;
        for (const log::Capture::Record& r : capture.records())
            if (r.level == log::Level::Warn) warned.push_back(r.message);
        EXPECT_EQ(warned, c.deleted ? std::vector<std::string>{}
                                    : std::vector<std::string>{"delete: another download is saving as " +
                                                               held.dest.string() +
                                                               " now; the deleted one's files stay"});
        EXPECT_FALSE(engine::is_file_name_claimed(paths, free.dest)) << "released once done";
        // Frees the name in the third case and does nothing in the others, where the holder has
        // done it. Afterwards the name has to be free, so the request left no claim of its own
        // behind.
        other.reset();
        EXPECT_FALSE(engine::is_file_name_claimed(paths, held.dest));
    }
}

TEST(Deletion, EntryFilesAreTheDownloadsOwnInOrder) {
    model::Item item;
    item.id = 1;
    item.file_name = "talk.mp4";
    item.dest = "/dl/talk.mp4";
    item.status = model::DownloadStatus::Complete;
    item.video = model::VideoSpec{};
    item.video->parts = {"/dl/talk.f137.mp4", "/other/talk.f140.m4a"};
    item.video->chapter_files = {"/dl/talk - 01.mp4"};
    // The first path leaves the folder and comes back, so it belongs to the download once
    // resolved. The second is relative and is left out.
    item.written_files = std::vector<fs::path>{"/dl/sub/../talk.en.srt", "relative.txt"};
    const engine::PathTables paths;
    DeleteEntry entry = new_delete_entry(paths, item);
    // Gathered in the order written files, video parts, chapter files, with the paths resolved.
    // /other/talk.f140.m4a is dropped because it lies outside the folder of dest.
    EXPECT_EQ(entry.recorded,
              (std::vector<fs::path>{"/dl/talk.en.srt", "/dl/talk.f137.mp4", "/dl/talk - 01.mp4"}));
    // A path in `keep` is taken out of the list, although the download recorded it.
    entry.keep = {"/dl/talk.en.srt"};
    // Resume file, part file, recorded files and last the finished file.
    EXPECT_EQ(entry_files(entry),
              (std::vector<fs::path>{"/dl/talk.mp4.kzo.json", "/dl/talk.mp4.kzo.part", "/dl/talk.f137.mp4",
                                     "/dl/talk - 01.mp4", "/dl/talk.mp4"}));
    // Without a finished file the dest drops off the end, and the chapter file becomes the last
    // entry.
    entry.complete = false;
    EXPECT_EQ(entry_files(entry).back(), fs::path("/dl/talk - 01.mp4"));
    ASSERT_TRUE(entry.claim);
    EXPECT_FALSE(new_delete_entry(paths, item).claim);  // held already
}

// The old file and its part file go in both rounds. The flag decides about the other recorded
// files: with it the German subtitle goes, without it that file stays. The shared one stays either
// way, since download 3 recorded it too.
TEST(RemoveCommands, ReplacingADuplicateKeepsEveryFileAnotherDownloadOwns) {
    for (bool companions : {true, false}) {
        SCOPED_TRACE(companions);
        kzo::testing::TempDir dir("replace");
        CommandCore c;
        fs::path old_dest = dir.path() / "clip.mp4";
        fs::path shared = dir.path() / "clip.mp4.en.srt";
        fs::path own_extra = dir.path() / "clip.mp4.de.srt";
        c.add(1, DownloadStatus::Queued);  // no place yet: the gathering does not end here
        {
            const model::Item& old = c.add(2, DownloadStatus::Complete, "clip.mp4");
            c.core->edit(old.id, [&](model::Item& held) {
                // No download but this one owns own_extra, while the shared file turns up again in
                // the record of the later download.
                held.dest = old_dest;
                held.written_files = std::vector<fs::path>{shared, own_extra};
            });
        }
        {
            const model::Item& later = c.add(3, DownloadStatus::Stopped, "clip (1).mp4");
            c.core->edit(later.id, [&](model::Item& held) {
                held.dest = dir.path() / "clip (1).mp4";
                held.written_files = std::vector<fs::path>{shared};
            });
        }
        for (const auto& p : {old_dest, engine::part_file_path(old_dest), shared, own_extra}) {
            std::ofstream(p) << "x";
        }
        c.run(4);  // another download runs: not a reason to keep this one
        replace_existing_download(c.core->store(), *c.core->settings, c.core->ports, c.core->tell(), 2,
                                  companions);
        // Downloads 1 and 3 remain. The run started for id 4 added no item to the list.
        EXPECT_EQ(c.core->items().size(), 2u);
        EXPECT_FALSE(c.core->find_item(2));
        ASSERT_TRUE(eventually([&] { return c.core->jobs.deleter->pending()->count() == 0; }));
        EXPECT_FALSE(fs::exists(old_dest));
        EXPECT_FALSE(fs::exists(engine::part_file_path(old_dest)));
        EXPECT_TRUE(fs::exists(shared));
        EXPECT_EQ(fs::exists(own_extra), !companions);
    }

    // A fresh core for the opposite case: here the download to be replaced is the one that runs.
    CommandCore c;
    c.add(5, DownloadStatus::Stopped);
    c.run(5);
    replace_existing_download(c.core->store(), *c.core->settings, c.core->ports, c.core->tell(), 5, true);
    EXPECT_TRUE(c.core->find_item(5));  // running: left alone
}

}  // namespace
}  // namespace kzo::app

namespace kzo::app {
namespace {

// Two downloads out of three, given in reverse list order, share one request and one log line, and
// the one between them keeps its file.
TEST(RemoveCommands, SeveralDownloadsGoAsOneRequest) {
    namespace fs = std::filesystem;
    kzo::testing::TempDir dir("several");
    testing::CommandCore c;
    std::vector<fs::path> files;
    for (std::uint64_t id : {1, 2, 3}) {
        const model::Item& item = c.add(id, model::DownloadStatus::Complete);
        c.core->edit(item.id, [&](model::Item& held) { held.dest = dir.path() / held.file_name; });
        files.push_back(item.dest);
        std::ofstream(item.dest) << "x";
    }
    // Starts before the request, so that the line about it is caught.
    log::Capture capture;
    remove_list_downloads(c.core->store(), *c.core->settings, c.core->ports, c.core->tell(), {3, 1}, true);
    EXPECT_EQ(c.core->commands.next_delete_request, 2u);  // one request for both
    ASSERT_TRUE(testing::eventually([&] { return c.core->jobs.deleter->pending()->count() == 0; }));
    EXPECT_FALSE(fs::exists(files[0]));
    EXPECT_TRUE(fs::exists(files[1]));
    EXPECT_FALSE(fs::exists(files[2]));
    // The log tells of the request once, with how many downloads it took.
    std::vector<std::string> lines;
    // Read after the pending count has reached zero, since the line tells how long the deletion
    // took.
    for (const log::Capture::Record& r : capture.records())
        if (r.message.starts_with("delete: ")) lines.push_back(r.message);
    ASSERT_EQ(lines.size(), 1u) << capture.text();
    // A pattern, because the time differs from run to run; the count has to be 2.
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex("delete: 2 deleted download\\(s\\)' files took [0-9]+ ms, "
                                              "beside the window")))
        << lines[0];

    // Nothing to delete: no request at all.
    remove_list_downloads(c.core->store(), *c.core->settings, c.core->ports, c.core->tell(), {2}, false);
    EXPECT_EQ(c.core->commands.next_delete_request, 2u);
    EXPECT_TRUE(c.core->items().empty());
}

// A run that never ends until told.
class HeldRun final : public OtherRun {
  public:
    // Ignores the request, so the run counts as running however often it is asked to stop.
    void stop() override {}
    bool ended() const override { return false; }
};

// Remove and Remove with files never take a running download: with every chosen one running they do nothing
// and ask nothing, with or without the question; the others are asked about or removed alone.
TEST(RemoveCommands, ARunningDownloadIsNeverTaken) {
    struct Case {
        bool confirm;
        bool with_files;
        std::vector<std::uint64_t> chosen;
        // Download 1 runs in all cases and is not part of a question. With both chosen, the
        // question names 2 alone.
        std::optional<std::vector<std::uint64_t>> asked;  // none: no question
        std::size_t left;
    };
    // The first three cases choose only the running download and leave both items. In the fourth,
    // 2 goes at once and one item is left; in the fifth, 2 is asked about, so both are still
    // listed until the answer.
    const std::vector<Case> cases{
        {false, false, {1}, std::nullopt, 2},
        {true, false, {1}, std::nullopt, 2},
        {false, true, {1}, std::nullopt, 2},
        {false, false, {1, 2}, std::nullopt, 1},
        {true, false, {1, 2}, std::vector<std::uint64_t>{2}, 2},
    };
    for (const Case& t : cases) {
        CommandCore c;
        change_settings(*c.core, [&](model::Settings& s) { s.confirm_delete = t.confirm; });
        c.add(1, DownloadStatus::Downloading);
        c.add(2, DownloadStatus::Stopped);
        c.core->jobs.tasks[1] = RunningTask{std::nullopt, std::make_shared<HeldRun>(), nullptr};
        remove_downloads_command(c.core->store(), *c.core->settings, c.core->ports, c.core->tell(), t.chosen,
                                 t.with_files);
        if (t.asked) {
            ASSERT_TRUE(c.core->commands.delete_confirmation);
            EXPECT_EQ(c.core->commands.delete_confirmation->ids, *t.asked);
        } else {
            EXPECT_FALSE(c.core->commands.delete_confirmation) << "asked about a running download";
        }
        EXPECT_EQ(c.core->items().size(), t.left);
        EXPECT_TRUE(c.core->find_item(1)) << "the running download went";
        // These commands do not put the running download aside to be removed later, either, as
        // remove_after_stopping would.
        EXPECT_TRUE(c.core->commands.removals_after_stop.empty());
        // The run does not end by itself, so its task is taken out by hand before the core is
        // destroyed.
        c.core->jobs.tasks.clear();
    }
}

}  // namespace
}  // namespace kzo::app
