// The queue choice's answer: the downloads added for later join the queue picked (once each, in order) and
// the queue starts when asked; Cancel and a queue that went away leave every queue as it was; the choice is
// gone after any answer.

#include "app/core/commands/queue_pick.hpp"

#include <gtest/gtest.h>

#include "app/core/app_core.hpp"
#include "app/core/commands/tests/command_fixture.hpp"

namespace kzo::app {
namespace {

using testing::CommandCore;

TEST(QueuePick, TheAnswerFilesTheDownloadsAsChosen) {
    struct Case {
        const char* what;
        std::optional<QueueChoice> choice;
        std::vector<std::uint64_t> main, second;
        std::vector<bool> running;
        bool changed;
    } cases[] = {
        {"the second queue, started", QueueChoice{1, true}, {7}, {9, 4, 5}, {false, true}, true},
        {"the first queue, not started", QueueChoice{0, false}, {7, 4, 5}, {9, 4}, {}, true},
        {"a queue that went away", QueueChoice{2, true}, {7}, {9, 4}, {}, false},
        {"cancelled", std::nullopt, {7}, {9, 4}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandCore f;
        for (std::uint64_t id : {4, 5, 7, 9}) f.add(id, model::DownloadStatus::Queued);
        f.core->load(f.core->items(), {testing::queue("Main queue", {7}), testing::queue("Night", {9, 4})},
                     f.core->next_id());
        f.core->commands.starting.queue_pick =
            PendingQueuePick{{4, 5}, {"Main queue", "Night"}, {}, 0, false};
        const auto revision = f.core->list_revision();
        answer_queue_pick(f.core->store(), *f.core->settings, f.core->ports, f.core->tell(), c.choice);
        EXPECT_EQ(f.core->queues()[0].items, c.main);
        EXPECT_EQ(f.core->queues()[1].items, c.second) << "4 was there already: not twice";
        EXPECT_EQ(f.core->queue_running, c.running);
        EXPECT_FALSE(f.core->commands.starting.queue_pick);
        EXPECT_EQ(f.core->list_revision() != revision, c.changed) << "the list is saved when a queue changed";
    }
}

TEST(QueuePick, AnAnswerWithoutAnOpenChoiceDoesNothing) {
    CommandCore f;
    const auto before = f.core->queues();
    answer_queue_pick(f.core->store(), *f.core->settings, f.core->ports, f.core->tell(),
                      QueueChoice{0, true});
    EXPECT_EQ(f.core->queues()[0].items, before[0].items);
    EXPECT_TRUE(f.core->queue_running.empty());
}

}  // namespace
}  // namespace kzo::app
