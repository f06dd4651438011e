// The answers to the confirmations: Yes removes the downloads (and with the tick their files, from the disk),
// downloads one again from its start, or stops and deletes a queue; No, and a second answer, change nothing.

#include "app/core/commands/confirm_answers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/core/commands/deletion.hpp"
#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

using namespace command_names;

// Reads through the deleter without a test, so the caller must have made sure that there is one.
bool deletions_done(const CommandContext& ctx) {
    return ctx.store.jobs.deleter->pending()->count() == 0;
}

// Two finished downloads with their files, and the deletion question about the first.
struct Asked {
    // Declared first because the two paths below are built from it, and members are initialised in
    // the order of their declaration. It is also destroyed last, after the core.
    kzo::testing::TempDir dir{"confirm"};
    CommandCore c;
    fs::path first = dir.path() / "a.zip";
    fs::path second = dir.path() / "b.zip";

    Asked() {
        // Each stream is a temporary that closes at the end of the statement, so both files are
        // complete on the disk before the downloads point to them.
        for (const fs::path& p : {first, second}) std::ofstream(p) << "done";
        // add reloads the whole list with the new item in it, so the destination is set
        // afterwards, through the id.
        c.core->edit(c.add(1, DownloadStatus::Complete, "a.zip").id,
                     [&](model::Item& held) { held.dest = first; });
        c.core->edit(c.add(2, DownloadStatus::Complete, "b.zip").id,
                     [&](model::Item& held) { held.dest = second; });
        // Has to come before the Remove command: the tests need the question to be open, not the
        // download gone at once.
        change_settings(*c.core, [](model::Settings& s) { s.confirm_delete = true; });
        run_command(c.core->command_context(), Command::plain(CommandKind::Remove), 1);
    }
    // Valid only while the question is open; after an answer the optional is empty.
    DeleteConfirmation& question() { return *c.core->commands.delete_confirmation; }
};

TEST(ConfirmAnswers, DeletionAnswersTakeTheQuestionAndActOnItsTicks) {
    struct Case {
        const char* what;
        // The first three are what the user does, the next three what must follow: the item gone
        // from the list, its file gone from the disk, and the value that the answer returns.
        bool yes, with_files, dont_show;
        bool removed, file_gone, ask_no_more;
    } cases[] = {
        {"No leaves all", false, true, true, false, false, false},
        {"Yes removes and keeps the file", true, false, false, true, false, false},
        {"Yes with the tick deletes the file", true, true, false, true, true, false},
        {"Yes with Don't show turns the question off", true, false, true, true, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Fresh files, list and question for each case, since an answer uses them up.
        Asked a;
        ASSERT_TRUE(a.c.core->commands.delete_confirmation);
        // Sets the ticks directly on the open question, in place of the window.
        a.question().with_files = k.with_files;
        a.question().dont_show = k.dont_show;
        // The result is true only for Yes together with "Don't show". The first case ticks it as
        // well, but answers No and must get false.
        EXPECT_EQ(answer_delete_confirmation(a.c.core->store(), *a.c.core->settings, a.c.core->ports,
                                             a.c.core->tell(), k.yes),
                  k.ask_no_more);
        EXPECT_FALSE(a.c.core->commands.delete_confirmation) << "answered once";
        EXPECT_EQ(a.c.core->find_item(1) == nullptr, k.removed);
        EXPECT_NE(a.c.core->find_item(2), nullptr);
        // The file may still be in deletion when the answer returns, so the test waits before it
        // looks at the disk. The deleter can be null, which is tested first because deletions_done
        // reads through it.
        ASSERT_TRUE(eventually([&] {
            return a.c.core->jobs.deleter == nullptr || deletions_done(a.c.core->command_context());
        }));
        EXPECT_EQ(!fs::exists(a.first), k.file_gone);
        EXPECT_TRUE(fs::exists(a.second));
        // A second answer finds no question.
        EXPECT_FALSE(answer_delete_confirmation(a.c.core->store(), *a.c.core->settings, a.c.core->ports,
                                                a.c.core->tell(), true));
        EXPECT_NE(a.c.core->find_item(2), nullptr);
    }
}

TEST(ConfirmAnswers, RedownloadYesStartsAgainFromTheStartAndNoLeavesIt) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        CommandCore c;
        const model::Item& item = c.add(3, DownloadStatus::Complete);
        // A count other than 0 makes the reset visible: Yes must bring it to 0, No must leave 100.
        c.core->edit(item.id, [&](model::Item& held) { held.downloaded = 100; });
        run_command(c.core->command_context(), Command::plain(CommandKind::Redownload), 3);
        ASSERT_TRUE(c.core->commands.redownload_confirmation);
        EXPECT_EQ(c.core->commands.redownload_confirmation->title, "Redownload")
            << "English: it names the window";
        answer_redownload_confirmation(c.core->starter(), c.core->tell(), yes);
        EXPECT_FALSE(c.core->commands.redownload_confirmation);
        // Fetched again by id, because the answer may have changed the list since `item` was
        // taken.
        const model::Item& now = *c.core->find_item(3);
        EXPECT_EQ(now.downloaded, yes ? 0u : 100u);
        // Only leaving Complete is required; which status follows is left open.
        EXPECT_EQ(now.status != DownloadStatus::Complete, yes);
        // Compared with `yes`, so the line must be there after Yes and must be missing after No.
        EXPECT_EQ(std::ranges::any_of(
                      now.log, [](const auto& l) { return l.second == "Downloading again from the start"; }),
                  yes);
    }
}

TEST(ConfirmAnswers, QueueDeletionStopsARunningQueueAndKeepsItsDownloads) {
    CommandCore c;
    c.add(1, DownloadStatus::Queued);
    // The core starts with two queues, so "Nightly" gets index 2 and "Weekly" index 3.
    c.core->edit_queues(
        [&](std::vector<model::Queue>& queues) { queues.push_back(testing::queue("Nightly", {1})); });
    c.core->edit_queues(
        [&](std::vector<model::Queue>& queues) { queues.push_back(testing::queue("Weekly")); });
    // Set once all four queues exist, one flag for each; only "Nightly" is running.
    c.core->queue_running = {false, false, true, false};
    run_command(c.core->command_context(), Command::queue(CommandKind::DeleteQueue, 2));
    ASSERT_TRUE(c.core->commands.delete_queue_confirmation);
    EXPECT_EQ(c.core->commands.delete_queue_confirmation->title, "Delete queue");

    answer_delete_queue_confirmation(c.core->command_context().store, false);
    EXPECT_EQ(c.core->queues().size(), 4u) << "No keeps it";

    // The No above used up the question, so it has to be asked again.
    run_command(c.core->command_context(), Command::queue(CommandKind::DeleteQueue, 2));
    // Read after the question opens, so that the rise checked below comes from the answer itself.
    const std::uint64_t revision = c.core->list_revision();
    answer_delete_queue_confirmation(c.core->command_context().store, true);
    ASSERT_EQ(c.core->queues().size(), 3u);
    EXPECT_EQ(c.core->queues()[2].name, "Weekly") << "later queues move up";
    // The flag of the deleted queue must go with it. {false, false, true, false} without index 2
    // leaves three false; dropping the last flag instead would mark "Weekly" as running.
    EXPECT_EQ(c.core->queue_running, (std::vector<bool>{false, false, false}));
    EXPECT_NE(c.core->find_item(1), nullptr) << "its downloads stay in the list";
    EXPECT_GT(c.core->list_revision(), revision);

    // A question about a queue gone meanwhile deletes nothing.
    run_command(c.core->command_context(), Command::queue(CommandKind::DeleteQueue, 2));
    // The question names index 2, and after this only 0 and 1 exist. The answer must notice that,
    // delete neither of them and still close the question.
    c.core->edit_queues([&](std::vector<model::Queue>& queues) { queues.pop_back(); });
    answer_delete_queue_confirmation(c.core->command_context().store, true);
    EXPECT_EQ(c.core->queues().size(), 2u);
    EXPECT_FALSE(c.core->commands.delete_queue_confirmation);
}

TEST(ConfirmAnswers, CategoryDeletionMovesOrRemovesItsDownloadsAndDeletesTheCategory) {
    struct Case {
        const char* what;
        model::CategoryKind category;
        bool yes, remove_downloads;
        std::vector<std::uint64_t> left;  // the downloads still listed
    } cases[] = {
        {"No changes nothing", model::CategoryKind::custom(7), false, true, {1, 2, 3, 4}},
        {"a user category, its downloads removed but the running one",
         model::CategoryKind::custom(7),
         true,
         true,
         {2, 3, 4}},
        {"a user category, its downloads moved", model::CategoryKind::custom(7), true, false, {1, 2, 3, 4}},
        {"Music, its downloads moved", {model::Category::Music, 0}, true, false, {1, 2, 3, 4}},
    };
    // Each case lists four downloads: 1 stopped and 2 running in the user category 7, 3 in Music,
    // and 4 in the category that a new item has.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CommandCore c;
        change_settings(*c.core, [](model::Settings& s) {
            s.custom_categories.push_back({7, "Work", "", {}});
        });
        c.core->edit(c.add(1, DownloadStatus::Stopped).id,
                     [&](model::Item& held) { held.category = model::CategoryKind::custom(7); });
        c.core->edit(c.add(2, DownloadStatus::Downloading).id,
                     [&](model::Item& held) { held.category = model::CategoryKind::custom(7); });
        c.core->edit(c.add(3, DownloadStatus::Complete).id, [&](model::Item& held) {
            held.category = {model::Category::Music, 0};
        });
        c.add(4, DownloadStatus::Complete);
        // Gives id 2 a run that does not end by itself, so it still counts as running at the
        // answer. That is why it is moved and not removed when the downloads are to go.
        auto run = c.run(2);
        run_command(c.core->command_context(), Command::category(CommandKind::DeleteCategory, k.category));
        ASSERT_TRUE(c.core->commands.delete_category_confirmation);
        c.core->commands.delete_category_confirmation->remove_downloads = k.remove_downloads;
        answer_delete_category_confirmation(c.core->command_context().store,
                                            c.core->command_context().settings, c.core->ports,
                                            c.core->command_context().tell, k.yes);
        EXPECT_FALSE(c.core->commands.delete_category_confirmation);
        std::vector<std::uint64_t> left;
        for (const model::Item& item : c.core->items()) {
            left.push_back(item.id);
            if (k.yes) {
                // Holds for each download still listed, whether it was moved or was in another
                // category from the start.
                EXPECT_NE(item.category, k.category) << item.id << " is in General now";
            }
        }
        // Compares the order too: the downloads that stay keep their places.
        EXPECT_EQ(left, k.left);
        const model::Settings& s = *c.core->settings;
        // The two sorts of category are deleted differently: a user category leaves the settings
        // altogether, while a built-in one gets an entry marked as deleted.
        const bool custom_kept =
            std::ranges::any_of(s.custom_categories, [](const auto& e) { return e.id == 7; });
        const bool music_deleted = std::ranges::any_of(s.builtin_categories, [](const auto& e) {
            return e.category.kind == model::Category::Music && e.deleted;
        });
        // True also in the Music case, where the user category is not the one deleted.
        EXPECT_EQ(custom_kept, !(k.yes && k.category.kind == model::Category::Custom));
        EXPECT_EQ(music_deleted, k.yes && k.category.kind == model::Category::Music);
    }
}

TEST(ConfirmAnswers, GeneralAndTorrentsAreNeverAskedAbout) {
    CommandCore c;
    for (model::Category kind : {model::Category::General, model::Category::Torrents}) {
        run_command(c.core->command_context(), Command::category(CommandKind::DeleteCategory, {kind, 0}));
        EXPECT_FALSE(c.core->commands.delete_category_confirmation);
    }
    // The counterpart to the loop: the same command with Video does open a question, even with no
    // download in the list, so the silence above comes from the two categories themselves.
    run_command(c.core->command_context(),
                Command::category(CommandKind::DeleteCategory, {model::Category::Video, 0}));
    ASSERT_TRUE(c.core->commands.delete_category_confirmation);
    EXPECT_NE(c.core->commands.delete_category_confirmation->question.find("Video"), std::string::npos);
}

}  // namespace
}  // namespace kzo::app
