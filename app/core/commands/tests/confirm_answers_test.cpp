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

namespace fs = std::filesystem;
using model::DownloadStatus;
using testing::CommandCore;
using testing::eventually;

bool deletions_done(AppCore& core) {
    poll_deletions(core.command_context());
    std::lock_guard lock(core.jobs.deleter->mutex);
    return core.jobs.deleter->count == 0;
}

// Two finished downloads with their files, and the deletion question about the first.
struct Asked {
    kzo::testing::TempDir dir{"confirm"};
    CommandCore c;
    fs::path first = dir.path() / "a.zip";
    fs::path second = dir.path() / "b.zip";

    Asked() {
        for (const fs::path& p : {first, second}) std::ofstream(p) << "done";
        c.add(1, DownloadStatus::Complete, "a.zip").dest = first;
        c.add(2, DownloadStatus::Complete, "b.zip").dest = second;
        change_settings(*c.core, [](model::Settings& s) { s.confirm_delete = true; });
        run_command(c.core->command_context(), Command::plain(CommandKind::Remove), 1);
    }
    DeleteConfirmation& question() { return *c.core->commands.delete_confirmation; }
};

TEST(ConfirmAnswers, DeletionAnswersTakeTheQuestionAndActOnItsTicks) {
    struct Case {
        const char* what;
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
        Asked a;
        ASSERT_TRUE(a.c.core->commands.delete_confirmation);
        a.question().with_files = k.with_files;
        a.question().dont_show = k.dont_show;
        EXPECT_EQ(answer_delete_confirmation(a.c.core->command_context(), k.yes), k.ask_no_more);
        EXPECT_FALSE(a.c.core->commands.delete_confirmation) << "answered once";
        EXPECT_EQ(a.c.core->find_item(1) == nullptr, k.removed);
        EXPECT_NE(a.c.core->find_item(2), nullptr);
        ASSERT_TRUE(
            eventually([&] { return a.c.core->jobs.deleter == nullptr || deletions_done(*a.c.core); }));
        EXPECT_EQ(!fs::exists(a.first), k.file_gone);
        EXPECT_TRUE(fs::exists(a.second));
        // A second answer finds no question.
        EXPECT_FALSE(answer_delete_confirmation(a.c.core->command_context(), true));
        EXPECT_NE(a.c.core->find_item(2), nullptr);
    }
}

TEST(ConfirmAnswers, RedownloadYesStartsAgainFromTheStartAndNoLeavesIt) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        CommandCore c;
        model::Item& item = c.add(3, DownloadStatus::Complete);
        item.downloaded = 100;
        run_command(c.core->command_context(), Command::plain(CommandKind::Redownload), 3);
        ASSERT_TRUE(c.core->commands.redownload_confirmation);
        EXPECT_EQ(c.core->commands.redownload_confirmation->title, "Redownload")
            << "English: it names the window";
        answer_redownload_confirmation(c.core->command_context(), yes);
        EXPECT_FALSE(c.core->commands.redownload_confirmation);
        const model::Item& now = *c.core->find_item(3);
        EXPECT_EQ(now.downloaded, yes ? 0u : 100u);
        EXPECT_EQ(now.status != DownloadStatus::Complete, yes);
        EXPECT_EQ(std::ranges::any_of(
                      now.log, [](const auto& l) { return l.second == "Downloading again from the start"; }),
                  yes);
    }
}

TEST(ConfirmAnswers, QueueDeletionStopsARunningQueueAndKeepsItsDownloads) {
    CommandCore c;
    c.add(1, DownloadStatus::Queued);
    c.core->queues.push_back(testing::queue("Nightly", {1}));
    c.core->queues.push_back(testing::queue("Weekly"));
    c.core->queue_running = {false, false, true, false};
    run_command(c.core->command_context(), Command::queue(CommandKind::DeleteQueue, 2));
    ASSERT_TRUE(c.core->commands.delete_queue_confirmation);
    EXPECT_EQ(c.core->commands.delete_queue_confirmation->title, "Delete queue");

    answer_delete_queue_confirmation(c.core->command_context(), false);
    EXPECT_EQ(c.core->queues.size(), 4u) << "No keeps it";

    run_command(c.core->command_context(), Command::queue(CommandKind::DeleteQueue, 2));
    const std::uint64_t revision = c.core->list_revision();
    answer_delete_queue_confirmation(c.core->command_context(), true);
    ASSERT_EQ(c.core->queues.size(), 3u);
    EXPECT_EQ(c.core->queues[2].name, "Weekly") << "later queues move up";
    EXPECT_EQ(c.core->queue_running, (std::vector<bool>{false, false, false}));
    EXPECT_NE(c.core->find_item(1), nullptr) << "its downloads stay in the list";
    EXPECT_GT(c.core->list_revision(), revision);

    // A question about a queue gone meanwhile deletes nothing.
    run_command(c.core->command_context(), Command::queue(CommandKind::DeleteQueue, 2));
    c.core->queues.pop_back();
    answer_delete_queue_confirmation(c.core->command_context(), true);
    EXPECT_EQ(c.core->queues.size(), 2u);
    EXPECT_FALSE(c.core->commands.delete_queue_confirmation);
}

}  // namespace
}  // namespace kzo::app
