// The door over the real core: what the window asks through it reaches the application object as the
// core's own commands do, and what it reads is the core's.

#include "app/window/door/core_window_model.hpp"

#include <gtest/gtest.h>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/tests/fake_services.hpp"

namespace kzo::ui {
namespace {

using app::testing::CommandCore;
using S = model::DownloadStatus;

// Two downloads run at once, so that a command meant for 4 can be seen to leave 5 alone; each
// run's `stops` counts the stops that reached it.
TEST(CoreWindowModel, AStopReachesTheRunAndMarksItStoppedByTheUser) {
    CommandCore c;
    c.add(4, S::Downloading);
    c.add(5, S::Downloading);
    const auto four = c.run(4);
    const auto five = c.run(5);
    CoreWindowModel door(*c.core);
    door.run(app::Command::plain(app::CommandKind::Stop), 4);
    EXPECT_EQ(four->stops, 1);
    EXPECT_EQ(five->stops, 0);
    EXPECT_TRUE(c.core->commands.starting.stopped_ids.contains(4));
    // A cancel stops the run without counting it as stopped by the user; one that does not run is left.
    door.cancel(5);
    // No download 6 was added. The count of 5 staying at exactly 1 below shows that this call did
    // not fall through to another run.
    door.cancel(6);
    EXPECT_EQ(five->stops, 1);
    EXPECT_FALSE(c.core->commands.starting.stopped_ids.contains(5));
}

TEST(CoreWindowModel, ReadsAreTheCoresOwn) {
    CommandCore c;
    c.add(1, S::Downloading, "a.iso");
    c.add(2, S::Stopped, "b.iso");
    c.run(1);
    CoreWindowModel door(*c.core);
    // An assertion that ends the test on failure, because the next line indexes the second item.
    ASSERT_EQ(door.list().items.size(), 2u);
    EXPECT_EQ(door.list().items[1].file_name, "b.iso");
    EXPECT_TRUE(door.is_running(1));
    EXPECT_FALSE(door.is_running(2));
    ASSERT_TRUE(door.running(1).has_value());
    // Two kinds of empty are told apart: a run that is no video has figures with an empty `video`,
    // while a download without a run has no figures at all.
    EXPECT_EQ(door.running(1)->video, std::nullopt);
    EXPECT_EQ(door.running(2), std::nullopt);
    EXPECT_EQ(door.settings(), c.core->settings);
}

TEST(CoreWindowModel, ASettingsChangeIsMergedAppliedAndSaved) {
    CommandCore c;
    CoreWindowModel door(*c.core);
    // Keeps hold of the snapshot from before the change, so that both the replacement and the
    // untouched old value can be checked afterwards.
    const auto before = c.core->settings;
    const std::uint64_t revision = c.core->list_revision();
    door.change_settings([](model::Settings& s) { s.speed_limit_kb = 48; });
    EXPECT_NE(c.core->settings, before) << "a new snapshot, the old one unchanged";
    EXPECT_EQ(c.core->settings->speed_limit_kb, 48u);
    EXPECT_NE(before->speed_limit_kb, 48u);
    EXPECT_GT(c.core->list_revision(), revision) << "the list is due for saving";
}

TEST(CoreWindowModel, WindowsShowingAndQuitting) {
    CommandCore c;
    CoreWindowModel door(*c.core);
    door.request_window({app::WindowKind::Grabber});
    EXPECT_EQ(c.face->windows, (std::vector<app::WindowRequest>{{app::WindowKind::Grabber}}));
    c.core->hidden_since = std::chrono::steady_clock::now();
    door.window_shown();
    EXPECT_FALSE(c.core->hidden_since.has_value());
    // Checked before `quit` too, so that the flag found set afterwards can only come from that
    // call.
    EXPECT_FALSE(c.core->commands.exit_requested);
    door.quit();
    EXPECT_TRUE(c.core->commands.exit_requested);
}

// The running downloads are the core's runs, in id order; a run taken off leaves them.
TEST(CoreWindowModel, TheRunningIdsAreTheCoresRuns) {
    CommandCore c;
    c.add(3, S::Downloading);
    c.add(1, S::Downloading);
    c.add(2, S::Stopped);
    // Added and started as 3, then 1, so the expected {1, 3} proves ordering by id and not by
    // start.
    c.run(3);
    c.run(1);
    CoreWindowModel door(*c.core);
    EXPECT_EQ(door.running_ids(), (std::vector<std::uint64_t>{1, 3}));
    // Only the run goes; item 3 stays in the list with its Downloading status, so the ids must
    // come from the runs.
    c.core->jobs.tasks.erase(3);
    EXPECT_EQ(door.running_ids(), (std::vector<std::uint64_t>{1}));
}

TEST(CoreWindowModel, TheMenusReadsAndAsksReachTheCore) {
    CommandCore c;
    auto services = std::make_shared<app::testing::FakeServices>();
    services->on.torrent_in_use = [](const model::Item& item) { return item.id == 2; };
    c.core->services = services;
    c.core->default_download_folder = "/downloads";
    app::change_settings(*c.core, [](model::Settings& s) { s.category_dirs = {{"Music", "/music"}}; });
    c.add(1, S::Downloading);
    c.add(2, S::Downloading);
    CoreWindowModel door(*c.core);
    EXPECT_FALSE(door.torrent_in_use(1));
    EXPECT_TRUE(door.torrent_in_use(2));
    EXPECT_FALSE(door.torrent_in_use(9));
    EXPECT_FALSE(door.extracting(1));
    EXPECT_EQ(door.category_folder({model::Category::Music}), "/music");
    // Only Music has an entry in `category_dirs`, so Video falls back to the default download
    // folder.
    EXPECT_EQ(door.category_folder({model::Category::Video}), "/downloads");
    // The first call makes the window and answers false; the second finds it showing, answers true
    // and adds no second record.
    EXPECT_FALSE(door.show_progress_window(1));
    EXPECT_TRUE(door.show_progress_window(1));
    EXPECT_EQ(c.core->commands.starting.progress_windows.size(), 1u);
    // Both items have the status Downloading but only 1 gets a run, so it is the run that makes
    // the door refuse the wait.
    c.run(1);
    door.wait_for_new_address(1);
    door.wait_for_new_address(2);
    EXPECT_FALSE(c.core->find_item(1)->waits_for_address) << "a running download needs no new address";
    EXPECT_TRUE(c.core->find_item(2)->waits_for_address);
}

}  // namespace
}  // namespace kzo::ui
