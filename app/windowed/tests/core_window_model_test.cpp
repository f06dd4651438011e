// The door over the real core: what the window asks through it reaches the application object as the
// core's own commands do, and what it reads is the core's.

#include "app/windowed/core_window_model.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/tests/fakes/fake_ports.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "app/core/view/list/list_export.hpp"
#include "app/core/view/rss/rss_store_edit.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "ipc/request.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::window {
namespace {

using app::testing::CommandCore;
using S = model::DownloadStatus;

// Stop and cancel both reach the run's own stop; what tells them apart is stopped_ids, where the
// Stop command records the id and cancel does not. The second run shows that a stop aimed at one
// id leaves the others alone.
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
    // Id 6 has no task, so cancel returns before it asks for a stop.
    door.cancel(6);
    EXPECT_EQ(five->stops, 1);
    EXPECT_FALSE(c.core->commands.starting.stopped_ids.contains(5));
}

// The Status cell's percentage moves with the count the refresh noted at its quarter-second mark.
TEST(CoreWindowModel, ARunsFactsCarryTheCountNotedAtTheQuarterMark) {
    CommandCore c;
    // The item's own count is 500 and the count noted below is 400, so the test can tell which of
    // the two run_facts hands out.
    c.core->edit(c.add(3, S::Downloading).id, [&](model::Item& held) { held.downloaded = 500; });
    const auto three = c.run(3);
    CoreWindowModel door(*c.core);
    EXPECT_TRUE(door.progress().run_facts(3).live_run);
    EXPECT_FALSE(door.progress().run_facts(3).tick_bytes) << "no mark yet: the list's own count";
    // The mark and its count are written straight into the tick's record, in place of a refresh.
    // From here tick_bytes must be 400, not the 500 the list holds.
    c.core->tick.runs[3].quarter_mark = 8;
    c.core->tick.runs[3].quarter_downloaded = 400;
    EXPECT_EQ(door.progress().run_facts(3).tick_bytes, std::optional<std::uint64_t>(400));
    // There is neither a download nor a run with id 4; the facts still come back, with live_run
    // false.
    EXPECT_FALSE(door.progress().run_facts(4).live_run);
}

// The feeds window reads the store and the failures of this run that the feeds' services keep.
TEST(CoreWindowModel, TheFeedsWindowReadsTheFeedsFailuresOfThisRun) {
    CommandCore c;
    CoreWindowModel core_door(*c.core);
    // Read through the base type, so that feeds() has to find the door by the pointer the
    // constructor set.
    WindowModel& door = core_door;
    EXPECT_TRUE(door.feeds().feed_failures().empty()) << "no feeds served";
    auto services = std::make_shared<app::TorrentServices>(nullptr, std::make_shared<app::TorrentContext>());
    // Puts the services behind the core's ports. The door was built earlier and still finds them,
    // because it looks them up at each call.
    services->fill_ports(c.core->core_parts(), c.core->ports);
    model::LoadedRss loaded;
    model::Feed feed;
    feed.id = 7;
    feed.url = "https://example.org/rss";
    loaded.store.feeds = {feed};
    // The next test passes the path of a file here; without one this store lives in memory.
    services->rss().load(std::move(loaded), std::nullopt);
    const app::JobFailure busy = engine::DownloadFailure(net::fail::Throttled{429, std::nullopt});
    // The event waits in the queue until handle_rss_events takes it up. Its id 7 is that of the
    // feed loaded above, which ties the failure to feeds[0].
    app::push_rss_event(*services->rss().events(), app::FeedRead{7, busy});
    const app::CoreParts parts = c.core->core_parts();
    const app::RssPass pass{
        parts.list, parts.settings, parts.downloads_folder_override, parts.default_download_folder, {}};
    services->rss().handle_rss_events(pass, 1704067200);
    // Compares addresses, not contents: the window must read the services' own store and not a
    // copy that could fall behind.
    ASSERT_EQ(door.feeds().rss_store(), &services->rss().store());
    EXPECT_TRUE(door.feeds().rss_store()->feeds[0].error);
    const auto failures = door.feeds().feed_failures();
    // The store's feed carries an error, and the failure itself is kept apart from it, keyed by
    // the feed's id, with the details the window may want to show.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures.at(7), busy);
    services->shutdown();
}

// The feeds window's edits are carried out on the feeds' own store and saved by the core: rss.json holds
// them, and a removed feed's rule is switched off there too.
TEST(CoreWindowModel, TheFeedsWindowsEditsReachRssJson) {
    CommandCore c;
    CoreWindowModel core_door(*c.core);
    RssDoor& door = core_door.feeds();
    // With no services there is no store to change: the edit is answered with an empty answer, not
    // a crash or a refusal.
    EXPECT_EQ(door.edit_rss({app::AddFeedEdit{"https://example.org/rss"}}), app::RssEditAnswer{})
        << "no feeds served";
    kzo::testing::TempDir dir("rss-edits");
    const std::filesystem::path file = dir.path() / "rss.json";
    auto services = std::make_shared<app::TorrentServices>(nullptr, std::make_shared<app::TorrentContext>());
    services->fill_ports(c.core->core_parts(), c.core->ports);
    services->rss().load(model::LoadedRss{}, file);
    // The save has to be waited for before the file is read, or the read could find the state
    // before the edit. Each caller asserts the parsed result before looking inside it.
    const auto saved = [&] {
        EXPECT_TRUE(services->rss().wait_saved());
        return model::read_rss_store(platform::read_file(file).value_or(""));
    };

    // The spaces around the address must be gone in the stored feed. The answer gives both the
    // row, 0 for the first feed, and the feed's id, which the rule below needs.
    const app::RssEditAnswer added = door.edit_rss({app::AddFeedEdit{"  https://example.org/rss "}});
    EXPECT_TRUE(added.changed);
    EXPECT_EQ(added.row, std::optional<std::size_t>(0));
    EXPECT_EQ(door.edit_rss({app::NewRuleEdit{"Shows"}}).row, std::optional<std::size_t>(0));
    // A rule is edited as a whole: copied from the store, changed and handed back. The id it keeps
    // tells the store which rule is meant, and serves again for the deletion at the end.
    model::RssRule rule = door.rss_store()->rules.at(0);
    rule.must = "show 1080p";
    rule.feeds = {added.feed};
    rule.later = true;
    EXPECT_TRUE(door.edit_rss({app::RuleEdit{rule}}).changed);
    // The minutes arrive as the text of a field and are stored as a number, 45.
    EXPECT_TRUE(door.edit_rss({app::MinutesEdit{"45"}}).changed);
    auto written = saved();
    ASSERT_TRUE(written);
    ASSERT_EQ(written->feeds.size(), 1u);
    EXPECT_EQ(written->feeds[0].url, "https://example.org/rss");
    ASSERT_EQ(written->rules.size(), 1u);
    EXPECT_EQ(written->rules[0].name, "Shows");
    EXPECT_EQ(written->rules[0].must, "show 1080p");
    EXPECT_EQ(written->rules[0].feeds, std::vector<std::uint64_t>{added.feed});
    EXPECT_TRUE(written->rules[0].later);
    EXPECT_EQ(written->minutes, 45u);

    // A refused address must leave nothing behind: once the one accepted feed is removed, the
    // saved list of feeds is empty.
    EXPECT_EQ(door.edit_rss({app::AddFeedEdit{"ftp://example.org/rss"}}).refused, app::FeedRefusal::NotWeb);
    EXPECT_TRUE(door.edit_rss({app::RemoveFeedEdit{added.feed}}).changed);
    written = saved();
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->feeds.empty());
    // The rule outlives its feed. It named no other, so it is switched off and marked with
    // feeds_gone instead of being deleted.
    ASSERT_EQ(written->rules.size(), 1u);
    EXPECT_FALSE(written->rules[0].enabled);
    EXPECT_TRUE(written->rules[0].feeds_gone);
    EXPECT_TRUE(door.edit_rss({app::DeleteRuleEdit{rule.id}}).changed);
    written = saved();
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->rules.empty());
    services->shutdown();
}

TEST(CoreWindowModel, ReadsAreTheCoresOwn) {
    CommandCore c;
    // Both downloads are on the list but just the first gets a run, so the reads below can tell
    // being listed from being at work.
    c.add(1, S::Downloading, "a.iso");
    c.add(2, S::Stopped, "b.iso");
    c.run(1);
    CoreWindowModel door(*c.core);
    ASSERT_EQ(door.list().items().size(), 2u);
    EXPECT_EQ(door.list().items()[1].file_name, "b.iso");
    EXPECT_TRUE(door.is_running(1));
    EXPECT_FALSE(door.is_running(2));
    ASSERT_TRUE(door.running(1).has_value());
    EXPECT_EQ(door.running(1)->video, std::nullopt);
    // Download 2 is on the list without a task, and that alone makes running answer with nothing.
    EXPECT_EQ(door.running(2), std::nullopt);
    // The pointers are compared: the door hands out the core's snapshot itself, not an equal copy.
    EXPECT_EQ(door.settings(), c.core->settings);
}

TEST(CoreWindowModel, ASettingsChangeIsMergedAppliedAndSaved) {
    CommandCore c;
    CoreWindowModel door(*c.core);
    // Holding this share keeps the old record alive after the swap, so the test can look at both.
    const auto before = c.core->settings;
    const std::uint64_t revision = c.core->list_revision();
    door.change_settings([](model::Settings& s) { s.speed_limit_kb = 48; });
    EXPECT_NE(c.core->settings, before) << "a new snapshot, the old one unchanged";
    EXPECT_EQ(c.core->settings->speed_limit_kb, 48u);
    // The edit ran on a copy. Had it written into the shared record, whoever still holds the old
    // snapshot would see it change underneath.
    EXPECT_NE(before->speed_limit_kb, 48u);
    // Asks for a higher revision, not for an exact step, since the number of revisions one change
    // takes is not part of the promise.
    EXPECT_GT(c.core->list_revision(), revision) << "the list is due for saving";
}

TEST(CoreWindowModel, WindowsShowingAndQuitting) {
    CommandCore c;
    CoreWindowModel door(*c.core);
    // The door was built without a face of its own, yet the request arrives: request_window goes
    // to the core's face, not to the one the constructor takes.
    door.request_window({app::WindowKind::Grabber});
    EXPECT_EQ(c.face->windows, (std::vector<app::WindowRequest>{{app::WindowKind::Grabber}}));
    // Set by hand so that there is something to clear; window_shown resets it.
    c.core->hidden_since = std::chrono::steady_clock::now();
    door.window_shown();
    EXPECT_FALSE(c.core->hidden_since.has_value());
    EXPECT_FALSE(c.core->commands.exit_requested);
    // Quitting here sets a flag and returns, which is why the test can go on and read it.
    door.quit();
    EXPECT_TRUE(c.core->commands.exit_requested);
}

// The names' samples set up the core's own window states, as the windows read them.
TEST(CoreWindowModel, TheSamplesSetUpTheCoresWindowStates) {
    CommandCore c;
    c.add(4, S::Complete);
    c.add(5, S::Error);
    // Marking the last queue as a synchronisation queue gives the picker two kinds to show: its
    // icon is folder_link where the main queue's is folder.
    c.core->edit_queues([&](std::vector<model::Queue>& queues) { queues.back().sync = true; });
    CoreWindowModel door(*c.core);
    // Asked for twice on purpose: the second call must find the record for download 4 and not add
    // another, which leaves two records after three calls.
    door.main_window().sample_progress_window(4);
    door.main_window().sample_progress_window(4);
    door.main_window().sample_progress_window(5);
    const auto& windows = c.core->commands.starting.progress_windows;
    ASSERT_EQ(windows.size(), 2u) << "one progress window per download";
    EXPECT_EQ(windows[0].id, 4u);
    // Download 4 was added as complete, so its window is set up to show the completion.
    EXPECT_TRUE(windows[0].show_complete);
    EXPECT_EQ(windows[1].id, 5u);
    door.main_window().sample_queue_pick({5});
    const auto& pick = c.core->commands.starting.queue_pick;
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->ids, (std::vector<std::uint64_t>{5}));
    EXPECT_EQ(pick->names, (std::vector<std::string>{"Main queue", "Synchronisation"}));
    EXPECT_EQ(pick->icons, (std::vector<std::string>{"folder", "folder_link"}));
    EXPECT_FALSE(pick->opened);
    door.main_window().sample_group_report({4}, {5});
    ASSERT_EQ(c.core->completion.summaries.size(), 1u);
    const app::CompleteSummaryState& report = c.core->completion.summaries.front();
    // The ids run through both groups in the order given, 4 and then 5. The completed ones are
    // otherwise just counted, while each failed one keeps an entry of its own.
    EXPECT_EQ(report.ids, (std::vector<std::uint64_t>{4, 5})) << "completed first, then failed";
    EXPECT_EQ(report.completed, 1u);
    ASSERT_EQ(report.failed.size(), 1u);
    // The download was added without a name; file5.bin is what the fixture calls it.
    EXPECT_EQ(report.failed.front().file_name, "file5.bin");
}

TEST(CoreWindowModel, WhatIsDroppedOrCopiedIsTakenIn) {
    kzo::testing::TempDir downloads;
    CommandCore c;
    c.core->default_download_folder = downloads.path();
    // With the start dialog off, a link that is taken in goes straight to the list, where the test
    // counts it.
    app::change_settings(*c.core, [](model::Settings& s) { s.show_start_dialog = false; });
    CoreWindowModel door(*c.core);
    // A dropped address gets back the escape the toolkit decoded, as a link handed over does.
    door.main_window().add_dropped_link("https://a.test/two words.zip");
    ASSERT_EQ(c.core->items().size(), 1u);
    EXPECT_EQ(c.core->items()[0].url, "https://a.test/two%20words.zip");
    // This address has nothing to escape and must arrive unchanged, as a second item beside the
    // dropped one.
    door.main_window().offer_copied_link("http://127.0.0.1:9/copied.zip");
    ASSERT_EQ(c.core->items().size(), 2u);
    EXPECT_EQ(c.core->items()[1].url, "http://127.0.0.1:9/copied.zip");
}

TEST(CoreWindowModel, TheListIsExportedAsTheCoreHasIt) {
    kzo::testing::TempDir dir;
    CommandCore c;
    // The referer gives the export something beyond the address to write, which the last check on
    // the text looks for.
    c.core->edit(c.add(1).id, [&](model::Item& held) { held.referer = "https://example.test/page"; });
    c.add(2);
    CoreWindowModel door(*c.core);
    const auto path = dir.path() / "downloads.ef2";
    // No value means the export succeeded; a value is the reason it failed.
    ASSERT_EQ(door.main_window().export_list(path, true), std::nullopt);
    // Opened as binary so that the line ends are compared as they were written; text mode on
    // Windows would turn each CR LF into LF.
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, app::export_text(c.core->items(), true));
    // The comparison above would also hold if both texts lacked the referer, so it is looked for
    // by itself.
    EXPECT_NE(written.find("referer: https://example.test/page"), std::string::npos);
    // A folder that is not there: the reason, and no file.
    const auto missing = dir.path() / "missing" / "downloads.txt";
    EXPECT_TRUE(door.main_window().export_list(missing, false).has_value());
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A browser's or an imported list's cookie header and user agent go with the download's requests, though the
// list file keeps neither: the .ef2 export writes them, and the download's own settings win over them.
TEST(CoreWindowModel, TheExportWritesTheCookieAndAgentADownloadWasHandedWith) {
    kzo::testing::TempDir dir;
    CommandCore c;
    c.add(1);
    // Download 2 has a cookie and an agent of its own and is handed the same request as download 1
    // below, so whichever values reach the file show which side wins.
    c.core->edit(c.add(2).id, [&](model::Item& held) {
        held.own.headers = {{"Cookie", "own=1"}};
        held.own.user_agent = "Own/2";
    });
    c.add(3);
    for (const std::uint64_t id : {1, 2}) {
        ipc::IpcRequest handed;
        handed.cookies = "session=abc";
        handed.user_agent = "Browser/1";
        c.core->commands.starting.memory[id].request = handed;
    }
    // Download 3 has a remembered request too, but one that carries neither value: having an entry
    // must not by itself add lines.
    c.core->commands.starting.memory[3].request = ipc::IpcRequest{};
    CoreWindowModel door(*c.core);
    const auto path = dir.path() / "downloads.ef2";
    ASSERT_EQ(door.main_window().export_list(path, true), std::nullopt);
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto& items = c.core->items();
    // The whole file is compared, so order and line ends count as well. Download 1 writes what it
    // was handed, 2 its own values in their place, and 3 just its address. The header named Cookie
    // comes out as cookie, like the handed one.
    EXPECT_EQ(written, "<\r\n" + items[0].url + "\r\ncookie: session=abc\r\nUser-Agent: Browser/1\r\n>\r\n" +
                           "<\r\n" + items[1].url + "\r\ncookie: own=1\r\nUser-Agent: Own/2\r\n>\r\n" +
                           "<\r\n" + items[2].url + "\r\n>\r\n");
}

// The running downloads are the core's runs, in id order; a run taken off leaves them.
TEST(CoreWindowModel, TheRunningIdsAreTheCoresRuns) {
    CommandCore c;
    // Added and started as 3 before 1, yet expected as 1, 3: the order comes from the ids.
    // Download 2 has no run and must stay out.
    c.add(3, S::Downloading);
    c.add(1, S::Downloading);
    c.add(2, S::Stopped);
    c.run(3);
    c.run(1);
    CoreWindowModel door(*c.core);
    EXPECT_EQ(door.main_window().running_ids(), (std::vector<std::uint64_t>{1, 3}));
    // The run is taken off behind the door's back; the next call sees it because the ids are read
    // afresh.
    c.core->jobs.tasks.erase(3);
    EXPECT_EQ(door.main_window().running_ids(), (std::vector<std::uint64_t>{1}));
}

TEST(CoreWindowModel, TheMenusReadsAndAsksReachTheCore) {
    CommandCore c;
    auto services = std::make_shared<app::testing::FakePorts>();
    // The ports' questions take an item, while the door is asked by id. It has to find the item
    // first, and for id 9, which is not on the list, it answers without one.
    services->torrents().on.torrent_in_use = [](const model::Item& item) { return item.id == 2; };
    services->torrents().on.torrent_state_byte = [](const model::Item& item) -> std::optional<std::uint8_t> {
        if (item.id == 1) return 2;
        return std::nullopt;
    };
    use_services(*c.core, services);
    c.core->default_download_folder = "/downloads";
    // Music gets a folder of its own and Video does not, so one test covers both ways a category's
    // folder is found.
    app::change_settings(*c.core, [](model::Settings& s) { s.category_dirs = {{"Music", "/music"}}; });
    c.add(1, S::Downloading);
    c.add(2, S::Downloading);
    CoreWindowModel door(*c.core);
    EXPECT_FALSE(door.torrents().torrent_in_use(1));
    EXPECT_TRUE(door.torrents().torrent_in_use(2));
    EXPECT_FALSE(door.torrents().torrent_in_use(9));
    EXPECT_EQ(door.torrents().torrent_state_byte(1), std::optional<std::uint8_t>(2));
    EXPECT_EQ(door.torrents().torrent_state_byte(2), std::nullopt);
    EXPECT_EQ(door.torrents().torrent_state_byte(9), std::nullopt) << "no such download";
    EXPECT_FALSE(door.main_window().extracting(1));
    EXPECT_EQ(door.main_window().category_folder({model::Category::Music}), "/music");
    EXPECT_EQ(door.main_window().category_folder({model::Category::Video}),
              "/downloads/Video");  // under the General folder
    // The answer tells whether a window was there already: false the first time, when the record
    // is made, and true the second, when it is found. The count stays at one.
    EXPECT_FALSE(door.main_window().show_progress_window(1));
    EXPECT_TRUE(door.main_window().show_progress_window(1));
    EXPECT_EQ(c.core->commands.starting.progress_windows.size(), 1u);
    // Both downloads have the status Downloading, but from here just the first has a run. The wait
    // for an address goes by the run and not by the status, so it takes hold on download 2 alone.
    c.run(1);
    door.main_window().wait_for_new_address(1);
    door.main_window().wait_for_new_address(2);
    EXPECT_FALSE(c.core->find_item(1)->waits_for_address) << "a running download needs no new address";
    EXPECT_TRUE(c.core->find_item(2)->waits_for_address);
}

// A run that has ended but is not yet taken off the core's tasks.
class EndedRun final : public app::OtherRun {
  public:
    // Stopping does nothing and ended is true from the start, which holds the task in the short
    // state between a run's end and the tick that removes it.
    void stop() override {}
    bool ended() const override { return true; }
};

TEST(CoreWindowModel, TransfersRunningLeaveOutARunThatEnded) {
    CommandCore c;
    c.add(1, S::Downloading);
    c.add(2, S::Downloading);
    c.run(1);
    // Written straight into the task table, since the ended run has to stand there in place of a
    // working one.
    c.core->jobs.tasks[2].other = std::make_shared<EndedRun>();
    c.run(9);  // its download has left the list
    CoreWindowModel door(*c.core);
    // Run 9 counts although no item with that id is listed, and run 2 does not although its task
    // is still there: what matters is a run that has not ended.
    EXPECT_EQ(door.tray().transfers_running(), (std::vector<std::uint64_t>{1, 9}));
    EXPECT_TRUE(door.is_running(2)) << "an ended run still counts until the tick takes it off";
    EXPECT_EQ(door.tray().tick_due_in(), std::nullopt);
    // Until this is set there is no tick to wait for and tick_due_in has no value; afterwards it
    // gives the same 700 ms.
    c.core->tick.frame_after = std::chrono::milliseconds(700);
    EXPECT_EQ(door.tray().tick_due_in(), std::chrono::steady_clock::duration(std::chrono::milliseconds(700)));
}

TEST(CoreWindowModel, TheNoticesAndDuplicateQuestionsAreTakenOnce) {
    CommandCore c;
    CoreWindowModel door(*c.core);
    door.notify(app::Notice{"Export", "disk full"});
    // The intake holds two notices in slots of their own. Each call takes one, current_notice
    // before cnl_notice, so both reach the window in turn and neither replaces the other.
    c.core->intake.current_notice = app::WorkerNotice{"Open folder", "no such folder"};
    c.core->intake.cnl_notice = app::Notice{"Click'n'Load", "port 9666 is taken"};
    ipc::IpcRequest first, second;
    first.url = "http://example.test/a.iso";
    second.url = "http://example.test/b.iso";
    c.core->intake.duplicates.prompts.push_back({first, 4, "a.iso"});
    c.core->intake.duplicates.prompts.push_back({second, 5, "b.iso"});
    EXPECT_EQ(door.tray().take_posted_notice(), (app::Notice{"Export", "disk full"}));
    EXPECT_EQ(door.tray().take_intake_notice(), (app::Notice{"Open folder", "no such folder"}));
    EXPECT_EQ(door.tray().take_intake_notice(), (app::Notice{"Click'n'Load", "port 9666 is taken"}));
    // Unlike the notices, the questions are taken all at once, in the order they were put in.
    const std::vector<app::DuplicatePrompt> prompts = door.tray().take_duplicate_prompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].existing, 4u);
    // The request is held as one of several types; std::get throws if it is not an IpcRequest, so
    // this checks the type as well as the address.
    EXPECT_EQ(std::get<ipc::IpcRequest>(prompts[1].request).url, "http://example.test/b.iso");
    EXPECT_EQ(prompts[1].file_name, "b.iso");
    // Each was taken: the core's slots are empty and a second look finds nothing.
    EXPECT_FALSE(c.core->tick.pending_notice.has_value());
    EXPECT_FALSE(c.core->intake.current_notice.has_value());
    EXPECT_FALSE(c.core->intake.cnl_notice.has_value());
    EXPECT_TRUE(c.core->intake.duplicates.prompts.empty());
    EXPECT_EQ(door.tray().take_posted_notice(), std::nullopt);
    EXPECT_EQ(door.tray().take_intake_notice(), std::nullopt);
    EXPECT_TRUE(door.tray().take_duplicate_prompts().empty());
}

// A checksum's notice waits in the intake as what the check found; the window words it in the language
// active as it shows it, not the one active as it was made.
TEST(CoreWindowModel, AnIntakeNoticeIsWordedAsTheWindowShowsIt) {
    CommandCore c;
    CoreWindowModel door(*c.core);
    c.core->intake.current_notice = app::WorkerNotice{
        "Verify checksum",
        app::checksum_notice(app::ChecksumFinding{"/dl/file.iso", model::HashAlgo::Md5, false})};
    // Taken while English is still active. The language changes after this, so German text below
    // can come just from wording done in shown().
    const std::optional<app::Notice> taken = door.tray().take_intake_notice();
    ASSERT_TRUE(taken);
    i18n::apply_language_choice("de");
    const std::string shown = taken->text.shown();
    // The active language is shared by the whole process, so it is put back before later tests
    // read English text.
    i18n::set_active_language(i18n::kEnglishIndex);
    // The notice shows the file's name without its folder. The isolation marks around the name are
    // part of the text, so the expected string needs them too.
    const std::string name = i18n::isolate_text(i18n::kFsi, "file.iso");
    EXPECT_EQ(taken->title, "Verify checksum");
    EXPECT_EQ(shown, name + ": Die Datei stimmt NICHT mit ihrer Prüfsumme überein (" +
                         i18n::isolate_text(i18n::kFsi, "MD5") + ")");
}

TEST(CoreWindowModel, TheStartModeIsTheCores) {
    CommandCore c;
    CoreWindowModel door(*c.core);
    EXPECT_EQ(door.tray().start_mode(), app::StartMode::Shown);
    c.core->start_mode = app::StartMode::FromHost;
    // The second answer follows the core's change, so the door reads the mode at each call and did
    // not keep the one it was built with.
    EXPECT_EQ(door.tray().start_mode(), app::StartMode::FromHost);
}

// -- prog: progress window --
TEST(CoreWindowModel, AProgressWindowsRenameCheckAnswersOffTheWindowThreadOncePerListState) {
    CommandCore c;
    kzo::testing::TempDir dir("rename-check");
    c.add(1, S::Downloading, "movie.part1.rar",
          [&](model::Item& volume) { volume.dest = dir.path() / "movie.part1.rar"; });
    c.add(2, S::Downloading, "plain.bin", [&](model::Item& held) { held.dest = dir.path() / "plain.bin"; });
    CoreWindowModel door(*c.core);
    // Two layers of optional: the outer is empty until the check has answered, the inner holds the
    // reason a rename is blocked, or nothing if it is allowed.
    std::optional<std::optional<std::string>> one, two;
    // The first calls may come back without an answer, so they are repeated until both outer
    // layers are filled. An answer of no reason, as for plain.bin, counts as filled.
    ASSERT_TRUE(kzo::testing::eventually([&] {
        one = door.progress().rename_blocker(1, {});
        two = door.progress().rename_blocker(2, {});
        return one && two;
    }));
    EXPECT_EQ(*one, std::optional<std::string>("Split archive volumes keep their names for extraction"));
    EXPECT_EQ(*two, std::nullopt) << "a plain file may get another name";
    // Just the listed name changes and dest stays plain.bin, yet the answer must turn into a
    // refusal.
    c.core->edit(2, [](model::Item& item) { item.file_name = "movie.part2.rar"; });
    ASSERT_TRUE(kzo::testing::eventually([&] {
        two = door.progress().rename_blocker(2, {});
        // Waits for a reason and not for an answer alone, as the earlier answer of no reason must
        // not end the wait.
        return two && two->has_value();
    })) << "a changed list is checked again";
}

TEST(CoreWindowModel, AProgressWindowsCloseDropsItsRecordsAndStoresItsWaitingName) {
    CommandCore c;
    c.add(3);
    CoreWindowModel door(*c.core);
    door.main_window().sample_progress_window(3);
    // The new name waits in the window's record, which closing removes. It has to move to the
    // item's rename_on_complete first, or the chosen name would be lost with the record.
    door.progress().progress_windows().front().rename_request = std::optional<std::string>("kept.bin");
    app::ProgressAction closed;
    closed.kind = app::ProgressActionKind::Closed;
    // Actions are handed over as a list, each with the id of the download it is for.
    door.progress().apply_progress_actions({{3, closed}});
    EXPECT_TRUE(door.progress().progress_windows().empty());
    EXPECT_EQ(c.core->find_item(3)->rename_on_complete, std::optional<std::string>("kept.bin"));
    // The facts can still be asked for after the window's record is gone; this download never had
    // a run.
    EXPECT_FALSE(door.progress().progress_facts(3).live_run);
}

}  // namespace
}  // namespace kzo::window
