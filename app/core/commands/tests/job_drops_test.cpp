/*
 * Drops downloads in three ways while their archives are being extracted or tested, and expects
 * the same outcome each time. Of six archives, the first three are queued for extraction and the
 * others for the archive test; the first of each group runs and is held at a gate. The running and
 * the first waiting job of each group are dropped, the stop request is awaited, and then the gates
 * open. The last archive of each group must finish as if nothing had happened.
 */
#include <gtest/gtest.h>

#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/redownload.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/tests/live_jobs.hpp"
#include "app/core/view/commands.hpp"

namespace kzo::app {
namespace {

using testing::LiveJobs;

// Removing, deleting or downloading again takes a download's extraction and archive test with it: waiting
// ones leave their queue, a running one is asked to stop; the jobs of other downloads go on.
TEST(DownloadJobs, RemoveDeleteAndRedownloadDropTheDownloadsJobsAndStopItsRunningOnes) {
    enum class Act { Remove, Delete, Redownload };
    const std::pair<Act, const char*> cases[] = {
        {Act::Remove, "remove"}, {Act::Delete, "delete"}, {Act::Redownload, "redownload"}};
    for (auto [act, label] : cases) {
        SCOPED_TRACE(label);
        LiveJobs jobs({"run.zip", "wait.zip", "keep.zip", "test.zip", "tested.zip", "kepttest.zip"});
        // Ids follow the order of the names, so 1 is "run.zip" and 6 is "kepttest.zip". Jobs 1 and
        // 4 start at once and are therefore missing from the waiting lists.
        jobs.queue({1, 2, 3}, {4, 5, 6});
        ASSERT_EQ(jobs.waiting_extractions(), (std::vector<std::uint64_t>{2, 3}));
        ASSERT_EQ(jobs.waiting_tests(), (std::vector<std::uint64_t>{5, 6}));

        const std::vector<std::uint64_t> chosen{1, 2, 4, 5};
        switch (act) {
            case Act::Remove:
                // With the confirmation switched off the command acts straight away, so this case
                // has no dialog to answer.
                change_settings(*jobs.core, [](model::Settings& s) { s.confirm_delete = false; });
                jobs.core->selection.selected = chosen;
                run_command(jobs.core->command_context(), Command::plain(CommandKind::Remove));
                break;
            case Act::Delete:
                jobs.core->selection.selected = chosen;
                run_command(jobs.core->command_context(), Command::plain(CommandKind::RemoveWithFiles));
                // This command stops at the question first. The call below takes the ids from that
                // question and plays the answer.
                ASSERT_TRUE(jobs.core->commands.delete_confirmation);
                remove_list_downloads(jobs.core->store(), *jobs.core->settings, jobs.core->ports,
                                      jobs.core->tell(), jobs.core->commands.delete_confirmation->ids, true);
                break;
            case Act::Redownload:
                for (std::uint64_t id : chosen)
                    restart_from_start(jobs.core->command_context().starter(),
                                       jobs.core->command_context().tell, id);
                break;
        }

        EXPECT_EQ(jobs.waiting_extractions(), std::vector<std::uint64_t>{3});
        EXPECT_EQ(jobs.waiting_tests(), std::vector<std::uint64_t>{6});
        // The running job notices the request on its own time, so the test polls for up to 5 s.
        // This has to come before the gates open, or a job could finish without having seen it.
        EXPECT_TRUE(
            testing::eventually([&] { return jobs.extraction_gate->stop_seen(); }, std::chrono::seconds(5)));
        EXPECT_TRUE(
            testing::eventually([&] { return jobs.test_gate->stop_seen(); }, std::chrono::seconds(5)));

        jobs.extraction_gate->open();
        jobs.test_gate->open();
        ASSERT_TRUE(jobs.settle());
        EXPECT_TRUE(jobs.extracted("keep.zip"));
        EXPECT_FALSE(jobs.extracted("run.zip"));
        EXPECT_FALSE(jobs.extracted("wait.zip"));
        const model::Item* kept = jobs.core->find_item(6);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->log.back().second, "The archive test found no errors");
    }
}

}  // namespace
}  // namespace kzo::app
