#include "app/core/commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <functional>

#include "app/core/commands/tests/command_fixture.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::app {
namespace {

using model::DownloadStatus;
using testing::CommandCore;

TEST(Dispatcher, LogsEachCommandInItsTextualForm) {
    CommandCore c;
    log::Capture logs;
    run_command(c.core->command_context(), Command::plain(CommandKind::Stop));
    run_command(c.core->command_context(), Command::queue(CommandKind::StartQueue, 0));
    run_command(c.core->command_context(), Command::arrange(std::nullopt));
    run_command(c.core->command_context(), Command::plain(CommandKind::Exit));
    auto records = logs.records();
    std::vector<std::string> lines;
    for (const auto& r : records)
        if (r.target == "kzo_app::app" && r.level == log::Level::Info) lines.push_back(r.message);
    EXPECT_EQ(lines, (std::vector<std::string>{"command Stop", "command StartQueue(0)",
                                               "command Arrange(None)", "command Exit", "quitting"}));
}

TEST(Dispatcher, TargetsAreTheSelectionUnlessTheRowMenusDownloadIsOutsideIt) {
    CommandCore c;
    c.core->selection.selected = {3, 1, 2};
    EXPECT_EQ(command_targets(*c.core, std::nullopt), (std::vector<std::uint64_t>{3, 1, 2}));
    EXPECT_EQ(command_targets(*c.core, 1), (std::vector<std::uint64_t>{3, 1, 2}));
    EXPECT_EQ(command_targets(*c.core, 4), std::vector<std::uint64_t>{4});
    EXPECT_EQ(single_target(*c.core, std::nullopt), std::nullopt);
    EXPECT_EQ(single_target(*c.core, 4), std::optional<std::uint64_t>(4));
    c.core->selection.selected = {2};
    EXPECT_EQ(single_target(*c.core, std::nullopt), std::optional<std::uint64_t>(2));
}

TEST(Dispatcher, StopOnTheRowMenusDownloadOutsideTheSelectionStopsOnlyThatOne) {
    CommandCore c;
    std::vector<std::shared_ptr<testing::FakeRun>> runs;
    for (std::uint64_t id = 1; id <= 4; ++id) {
        c.add(id, DownloadStatus::Downloading);
        runs.push_back(c.run(id));
    }
    c.core->selection.selected = {1, 2, 3};
    run_command(c.core->command_context(), Command::plain(CommandKind::Stop), 4);
    EXPECT_EQ(runs[0]->stops + runs[1]->stops + runs[2]->stops, 0);
    EXPECT_EQ(runs[3]->stops, 1);
    run_command(c.core->command_context(), Command::plain(CommandKind::Stop), 2);
    EXPECT_EQ(runs[0]->stops + runs[1]->stops + runs[2]->stops, 3);
    EXPECT_EQ(c.core->commands.starting.stopped_ids, (std::set<std::uint64_t>{1, 2, 3, 4}));
}

TEST(Dispatcher, ResumeStartsByStatusAndClearsTheUsersStop) {
    struct Case {
        DownloadStatus status;
        bool gallery;
        bool running;
        bool starts;
    };
    const Case cases[] = {
        {DownloadStatus::Queued, false, false, true},    {DownloadStatus::Stopped, false, false, true},
        {DownloadStatus::Error, false, false, true},     {DownloadStatus::Downloading, false, false, false},
        {DownloadStatus::Complete, false, false, false}, {DownloadStatus::Complete, true, false, true},
        {DownloadStatus::Stopped, false, true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.status));
        CommandCore c;
        c.core->runtime = std::make_shared<platform::Runtime>("dispatcher-test", 1);
        const model::Item& item = c.add(5, test.status);
        // A gallery's start reaches the helper runs, a torrent's the torrent component: both record it.
        c.core->edit(item.id, [&](model::Item& held) {
            if (test.gallery)
                held.gallery = model::GallerySpec{};
            else
                held.torrent = model::TorrentSpec{};
        });
        if (test.running) c.run(5);
        c.core->commands.starting.stopped_ids = {5};
        std::vector<std::pair<std::uint64_t, bool>> started;
        const auto record = [&](std::uint64_t id, bool show) { started.emplace_back(id, show); };
        testing::fake_helpers(c.core->ports).on.start_gallery = record;
        testing::fake_torrents(c.core->ports).on.start_torrent = record;
        run_command(c.core->command_context(), Command::plain(CommandKind::Resume), 5);
        EXPECT_EQ(started.size(), test.starts ? 1u : 0u);
        if (test.starts) {
            // The user's start: its progress window may show (the default settings show it).
            EXPECT_EQ(started[0], (std::pair<std::uint64_t, bool>{5, true}));
        }
        EXPECT_EQ(c.core->commands.starting.stopped_ids.contains(5), !test.starts);
    }
}

// A command on the same list each time: queues Main, a synchronising one and Mine (holding 1); downloads 1
// Stopped, 2 Queued (in Main), 3 Complete and 4 a complete video; 1 and 2 selected; the list shows 3, 1.
struct RouteCase {
    const char* name;
    Command command;
    std::optional<std::uint64_t> target;
    std::function<void(CommandCore&)> check;
};

void check_routes(const std::vector<RouteCase>& cases) {
    for (const RouteCase& test : cases) {
        SCOPED_TRACE(test.name);
        CommandCore c;
        std::vector<model::Queue> queues = c.core->queues();
        queues.push_back(testing::queue("Mine", {1}));
        queues[1].sync = true;
        queues[0].items = {2};
        c.core->load({}, std::move(queues), 1);
        c.add(1, DownloadStatus::Stopped);
        c.add(2, DownloadStatus::Queued);
        c.add(3, DownloadStatus::Complete);
        c.add(4, DownloadStatus::Complete, {}, [](model::Item& held) { held.video = model::VideoSpec{}; });
        c.core->selection.selected = {1, 2};
        testing::fake_views(c.core->ports).on.visible_ids = [] { return std::vector<std::uint64_t>{3, 1}; };
        ASSERT_TRUE(handled_here(test.command.kind));
        run_command(c.core->command_context(), test.command, test.target);
        test.check(c);
    }
}

TEST(Dispatcher, RoutesTheQueueCommands) {
    check_routes({
        {"AddToQueue moves an unfinished download out of its other queues",
         Command::queue(CommandKind::AddToQueue, 2), 2,
         [](CommandCore& c) {
             EXPECT_EQ(c.core->queues()[2].items, (std::vector<std::uint64_t>{1, 2}));
             EXPECT_TRUE(c.core->queues()[0].items.empty());
             EXPECT_GT(c.core->list_revision(), 0u);
         }},
        {"AddToQueue leaves a complete download unless the queue synchronises",
         Command::queue(CommandKind::AddToQueue, 2), 3,
         [](CommandCore& c) { EXPECT_EQ(c.core->queues()[2].items, std::vector<std::uint64_t>{1}); }},
        {"AddToQueue takes a complete download into a synchronising queue",
         Command::queue(CommandKind::AddToQueue, 1), 3,
         [](CommandCore& c) { EXPECT_EQ(c.core->queues()[1].items, std::vector<std::uint64_t>{3}); }},
        {"RemoveFromQueue", Command::plain(CommandKind::RemoveFromQueue), 1,
         [](CommandCore& c) {
             EXPECT_TRUE(c.core->queues()[2].items.empty());
             EXPECT_GT(c.core->list_revision(), 0u);
         }},
    });
}

TEST(Dispatcher, AsksBeforeDeletingAQueueOrDownloadingAgain) {
    check_routes({
        {"DeleteQueue asks for a queue of the user's", Command::queue(CommandKind::DeleteQueue, 2),
         std::nullopt,
         [](CommandCore& c) {
             ASSERT_TRUE(c.core->commands.delete_queue_confirmation);
             EXPECT_EQ(c.core->commands.delete_queue_confirmation->queue, 2u);
             EXPECT_EQ(c.core->commands.delete_queue_confirmation->title, "Delete queue");
             EXPECT_NE(c.core->commands.delete_queue_confirmation->question.find("Mine"), std::string::npos);
         }},
        {"DeleteQueue never for the program's own queues", Command::queue(CommandKind::DeleteQueue, 1),
         std::nullopt, [](CommandCore& c) { EXPECT_FALSE(c.core->commands.delete_queue_confirmation); }},
        {"DeleteQueue beyond the queues", Command::queue(CommandKind::DeleteQueue, 3), std::nullopt,
         [](CommandCore& c) { EXPECT_FALSE(c.core->commands.delete_queue_confirmation); }},
        {"Redownload asks for a plain download", Command::plain(CommandKind::Redownload), 3,
         [](CommandCore& c) {
             ASSERT_TRUE(c.core->commands.redownload_confirmation);
             EXPECT_EQ(c.core->commands.redownload_confirmation->id, 3u);
             EXPECT_EQ(c.core->commands.redownload_confirmation->title, "Redownload");
             EXPECT_NE(c.core->commands.redownload_confirmation->question.find("file3.bin"),
                       std::string::npos);
         }},
        {"Redownload never for a video", Command::plain(CommandKind::Redownload), 4,
         [](CommandCore& c) { EXPECT_FALSE(c.core->commands.redownload_confirmation); }},
        {"Redownload without a single target", Command::plain(CommandKind::Redownload), std::nullopt,
         [](CommandCore& c) { EXPECT_FALSE(c.core->commands.redownload_confirmation); }},
    });
}

TEST(Dispatcher, FlipsTheListSwitches) {
    check_routes({
        {"ToggleDropTarget", Command::plain(CommandKind::ToggleDropTarget), std::nullopt,
         [](CommandCore& c) {
             EXPECT_TRUE(c.core->settings->drop_target);
             EXPECT_GT(c.core->list_revision(), 0u);
         }},
        {"DoubleClickOpen", Command::flag(CommandKind::DoubleClickOpen, true), std::nullopt,
         [](CommandCore& c) { EXPECT_TRUE(c.core->settings->double_click_open); }},
        {"TogglePreview", Command::plain(CommandKind::TogglePreview), std::nullopt,
         [](CommandCore& c) { EXPECT_TRUE(c.core->settings->preview_pane); }},
        {"ToggleDarkMode", Command::plain(CommandKind::ToggleDarkMode), std::nullopt,
         [](CommandCore& c) { EXPECT_FALSE(c.core->settings->dark_mode_support); }},
        {"ToggleAlwaysDark", Command::plain(CommandKind::ToggleAlwaysDark), std::nullopt,
         [](CommandCore& c) { EXPECT_TRUE(c.core->settings->always_dark); }},
        {"SelectAll selects what the list shows", Command::plain(CommandKind::SelectAll), std::nullopt,
         [](CommandCore& c) {
             EXPECT_EQ(c.core->selection.selected, (std::vector<std::uint64_t>{3, 1}));
             EXPECT_EQ(c.core->list_revision(), 0u);
         }},
        {"a malformed command does nothing", Command{CommandKind::DoubleClickOpen, std::string("x")},
         std::nullopt, [](CommandCore& c) { EXPECT_FALSE(c.core->settings->double_click_open); }},
    });
}

TEST(Dispatcher, OpensTheWindowsAndExits) {
    check_routes({
        {"Scheduler opens its window", Command::plain(CommandKind::Scheduler), std::nullopt,
         [](CommandCore& c) {
             EXPECT_EQ(c.face->windows, (std::vector<WindowRequest>{{WindowKind::Scheduler}}));
         }},
        {"EditQueue opens the Scheduler on the last row when beyond them",
         Command::queue(CommandKind::EditQueue, 7), std::nullopt,
         [](CommandCore& c) {
             EXPECT_EQ(c.face->windows, (std::vector<WindowRequest>{{WindowKind::Scheduler, 2, "files"}}));
         }},
        {"RSS feeds opens on its Feeds tab", Command::flag(CommandKind::RssFeeds, false), std::nullopt,
         [](CommandCore& c) { EXPECT_EQ(c.face->windows, (std::vector<WindowRequest>{{WindowKind::Rss}})); }},
        {"RSS feeds asked for its rules carries the tab in the request",
         Command::flag(CommandKind::RssFeeds, true), std::nullopt,
         [](CommandCore& c) {
             EXPECT_EQ(c.face->windows,
                       (std::vector<WindowRequest>{{WindowKind::Rss, std::nullopt, "rules"}}));
         }},
        {"Batch from the clipboard asks the Batch window to read the clipboard",
         Command::plain(CommandKind::BatchClipboard), std::nullopt,
         [](CommandCore& c) {
             EXPECT_EQ(c.face->windows,
                       (std::vector<WindowRequest>{{WindowKind::Batch, std::nullopt, "clipboard"}}));
         }},
        {"Properties of the row menu's download", Command::plain(CommandKind::Properties), 2,
         [](CommandCore& c) {
             EXPECT_EQ(c.face->windows, (std::vector<WindowRequest>{{WindowKind::Properties, 2}}));
         }},
        {"Properties of no download", Command::plain(CommandKind::Properties), 42,
         [](CommandCore& c) { EXPECT_TRUE(c.face->windows.empty()); }},
        {"Open with two selected and no target does nothing", Command::plain(CommandKind::Open), std::nullopt,
         [](CommandCore& c) { EXPECT_TRUE(c.face->windows.empty()); }},
        {"Options", Command::plain(CommandKind::Options), std::nullopt,
         [](CommandCore& c) {
             EXPECT_EQ(c.face->windows, (std::vector<WindowRequest>{{WindowKind::Options}}));
         }},
        {"Exit", Command::plain(CommandKind::Exit), std::nullopt,
         [](CommandCore& c) { EXPECT_TRUE(c.core->commands.exit_requested); }},
        {"AddUrl asks for the Add URL window", Command::plain(CommandKind::AddUrl), std::nullopt,
         [](CommandCore& c) {
             EXPECT_EQ(c.face->windows, (std::vector<WindowRequest>{{WindowKind::AddUrl}}));
         }},
    });
}

}  // namespace
}  // namespace kzo::app
