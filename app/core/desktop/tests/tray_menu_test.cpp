// The tray's menu model: its entries, how it follows the limiter, the main queue and the running downloads,
// and what a chosen entry or a click on the icon means.

#include "app/core/desktop/tray_downloads.hpp"

#include <gtest/gtest.h>

#include "app/core/jobs/job_state.hpp"
#include "app/core/view/list/list_state.hpp"

namespace kzo::app {
namespace {

using Entry = platform::TrayMenuEntry;
using Kind = platform::TrayMenuEntry::Kind;

// Searches depth first and tests an entry before its children, so the first match in menu order
// wins. The pointer aims into the given vector, so look an entry up again after a sync changes the
// menu. A text that is nowhere gives null, which most callers here dereference unchecked.
const Entry* find(const std::vector<Entry>& entries, std::string_view text) {
    for (const auto& e : entries) {
        if (e.text == text) return &e;
        if (const Entry* c = find(e.children, text)) return c;
    }
    return nullptr;
}

// For kinds that carry neither a click position nor a download id: the position stays empty and
// the id 0.
TrayCommand plain(TrayCommandKind kind) {
    return TrayCommand{kind, std::nullopt, 0};
}

TEST(TrayMenu, ListsTheEntriesInTheirOrder) {
    // The argument is the limiter's state at the start, which is why "Turn on" holds the check
    // below.
    const TrayMenu menu(true);
    std::vector<std::string> texts;
    // Only the top level is gathered, so "Turn on" and "Turn off" are missing from the expected
    // list; they are children, which find reaches by descending.
    for (const auto& e : menu.entries()) texts.push_back(e.kind == Kind::Separator ? "-" : e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Open Kivo Download Manager", "-", "Add new download",
                                               "Add batch download", "Add batch download from clipboard",
                                               "Downloads in progress", "-", "Speed Limiter", "Scheduler",
                                               "Start main download queue", "Stop main download queue",
                                               "Options", "-", "Exit"}));
    // No download has been synced in yet, so the submenu starts disabled.
    EXPECT_FALSE(find(menu.entries(), "Downloads in progress")->enabled);
    EXPECT_TRUE(find(menu.entries(), "Turn on")->checked);
    EXPECT_FALSE(find(menu.entries(), "Turn off")->checked);
}

TEST(TrayMenu, EveryCommandEntryMeansItsCommand) {
    const TrayMenu menu(false);
    // Entry text against the command's log text, so a failure prints readable names.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"Open Kivo Download Manager", "Show"},
        {"Add new download", "AddUrl"},
        {"Add batch download", "Batch"},
        {"Add batch download from clipboard", "BatchClipboard"},
        {"Turn on", "LimiterOn"},
        {"Turn off", "LimiterOff"},
        {"Scheduler", "Scheduler"},
        {"Start main download queue", "StartQueue"},
        {"Stop main download queue", "StopQueue"},
        {"Options", "Options"},
        {"Exit", "Exit"},
    };
    for (const auto& [text, command] : table) {
        // Goes through the entry's id, the same number a chosen entry is resolved by, so a wrong
        // id fails as surely as a wrong command.
        const auto chosen = menu.command_for(find(menu.entries(), text)->id);
        ASSERT_TRUE(chosen.has_value()) << text;
        EXPECT_EQ(tray_command_text(*chosen), command);
    }
    // These two only hold a submenu; choosing them has to mean nothing.
    for (const char* none : {"Downloads in progress", "Speed Limiter"}) {
        EXPECT_FALSE(menu.command_for(find(menu.entries(), none)->id)) << none;
    }
    // Ids arrive as plain numbers, so zero, negatives and values that carry no command must give
    // nothing. No downloads were synced in, so none of them can name one.
    for (std::int32_t id : {0, -1, 2, 3, 14, 999, 1000, 123456}) EXPECT_FALSE(menu.command_for(id)) << id;
}

TEST(TrayMenu, WindowCommandsRunOnTheMainQueue) {
    // The main queue is the one with id 0.
    EXPECT_EQ(tray_window_command(plain(TrayCommandKind::StartQueue)),
              Command::queue(CommandKind::StartQueue, 0));
    EXPECT_EQ(tray_window_command(plain(TrayCommandKind::StopQueue)),
              Command::queue(CommandKind::StopQueue, 0));
    EXPECT_EQ(tray_window_command(plain(TrayCommandKind::Exit)), Command::plain(CommandKind::Exit));
    EXPECT_EQ(tray_window_command(plain(TrayCommandKind::BatchClipboard)),
              Command::plain(CommandKind::BatchClipboard));
    // These kinds have no window command, so a caller has to handle the empty result itself.
    for (auto kind : {TrayCommandKind::Show, TrayCommandKind::Click, TrayCommandKind::DoubleClick,
                      TrayCommandKind::ShowDownload}) {
        EXPECT_FALSE(tray_window_command(plain(kind)));
    }
}

TEST(TrayMenu, CommandTextsForTheLog) {
    // A negative coordinate keeps its sign in the text.
    EXPECT_EQ(tray_command_text({TrayCommandKind::Click, std::make_pair(120, -5), 0}),
              "Click(Some((120, -5)))");
    EXPECT_EQ(tray_command_text(plain(TrayCommandKind::Click)), "Click(None)");
    EXPECT_EQ(tray_command_text({TrayCommandKind::ShowDownload, std::nullopt, 7}), "ShowDownload(7)");
    EXPECT_EQ(tray_command_text(plain(TrayCommandKind::DoubleClick)), "DoubleClick");
}

TEST(TrayMenu, AClickOnTheIconCarriesItsPosition) {
    const TrayMenu menu(false);
    // The position travels from the event into the command: 30 and 40 come out as the pair, with
    // no download id.
    const auto click = menu.command_for(platform::TrayEvent{platform::TrayEvent::Kind::Activate, 30, 40, 0});
    EXPECT_EQ(click, (TrayCommand{TrayCommandKind::Click, std::make_pair(30, 40), 0}));
    EXPECT_FALSE(
        menu.command_for(platform::TrayEvent{platform::TrayEvent::Kind::SecondaryActivate, 1, 2, 0}));
}

TEST(TrayMenu, DownloadNamesAreCutAfterFortyEightCharacters) {
    // The limit itself still fits: 48 characters pass whole, while a 49th is replaced by the
    // ellipsis.
    const std::string forty_eight(48, 'x');
    EXPECT_EQ(tray_download_text(forty_eight), forty_eight);
    EXPECT_EQ(tray_download_text(forty_eight + "y"), forty_eight + "\u2026");
    // Underscore and ampersand pass through unchanged, neither doubled nor dropped.
    EXPECT_EQ(tray_download_text("a_b & c"), "a_b & c");
    std::string wide;
    for (int i = 0; i < 49; ++i) wide += "\u00e9";  // two bytes each: characters count, not bytes
    // 49 characters of two bytes are 98 bytes; the cut keeps 48 of them, which is 96 bytes, and
    // never splits one.
    EXPECT_EQ(tray_download_text(wide), wide.substr(0, 96) + "\u2026");
    // 48 characters in 96 bytes stay whole; a limit counted in bytes would have cut them.
    EXPECT_EQ(tray_download_text(wide.substr(0, 96)), wide.substr(0, 96));
}

TEST(TrayMenu, TheDownloadsSubmenuFollowsTheRunningDownloads) {
    TrayMenu menu(false);
    // The result tells whether the entries changed, and an empty list on a new menu changes
    // nothing.
    EXPECT_FALSE(menu.sync_downloads({}));
    ASSERT_TRUE(menu.sync_downloads({{7, "a_b & c"}, {9, std::string(60, 'n')}}));
    const Entry* sub = find(menu.entries(), "Downloads in progress");
    ASSERT_TRUE(sub->enabled);
    ASSERT_EQ(sub->children.size(), 2u);
    EXPECT_EQ(sub->children[0].text, "a_b & c");
    EXPECT_EQ(sub->children[1].text, std::string(48, 'n') + "\u2026");
    // Copied out as a number, because it is used again after a later sync has replaced the
    // children.
    const auto first = sub->children[0].id;
    EXPECT_EQ(menu.command_for(first), (TrayCommand{TrayCommandKind::ShowDownload, std::nullopt, 7}));
    EXPECT_EQ(menu.command_for(sub->children[1].id),
              (TrayCommand{TrayCommandKind::ShowDownload, std::nullopt, 9}));

    // Equal ids and names again count as no change.
    EXPECT_FALSE(menu.sync_downloads({{7, "a_b & c"}, {9, std::string(60, 'n')}}));
    // Download 7 leaves and 9 moves up to the first place. The old first id must not slide over to
    // 9, or a late click would open the wrong download.
    ASSERT_TRUE(menu.sync_downloads({{9, std::string(60, 'n')}}));
    // A choice from the menu as it was names nothing now.
    EXPECT_FALSE(menu.command_for(first));
    ASSERT_TRUE(menu.sync_downloads({}));
    EXPECT_FALSE(find(menu.entries(), "Downloads in progress")->enabled);
    EXPECT_TRUE(find(menu.entries(), "Downloads in progress")->children.empty());
}

TEST(TrayMenu, TheLimiterChecksAndTheQueueEntriesFollowTheirState) {
    TrayMenu menu(false);
    // The menu was built with the limiter off, so off again is no change.
    EXPECT_FALSE(menu.sync_limiter(false));
    ASSERT_TRUE(menu.sync_limiter(true));
    EXPECT_TRUE(find(menu.entries(), "Turn on")->checked);
    EXPECT_FALSE(find(menu.entries(), "Turn off")->checked);

    // A new menu already takes the main queue as stopped, so false changes nothing; true then
    // swaps which of the two entries is enabled.
    EXPECT_FALSE(menu.sync_queue(false));
    ASSERT_TRUE(menu.sync_queue(true));
    EXPECT_FALSE(find(menu.entries(), "Start main download queue")->enabled);
    EXPECT_TRUE(find(menu.entries(), "Stop main download queue")->enabled);
    // No queue at all: both stay as they are.
    EXPECT_FALSE(menu.sync_queue(std::nullopt));
    EXPECT_TRUE(find(menu.entries(), "Stop main download queue")->enabled);
}

// A run whose ended state is fixed when it is made. It starts no work and stop does nothing, so a
// test can place a running or an ended task in the job state without any timing.
class EndlessRun final : public OtherRun {
  public:
    explicit EndlessRun(bool done) : done_(done) {}
    void stop() override {}
    bool ended() const override { return done_; }

  private:
    bool done_;
};

TEST(TrayMenu, ReadsTheListItsRunsAndTheSettings) {
    ListState list;
    JobState jobs;
    // Three downloads for three cases: 1 has no task at all, 2 has one still running, 3 has one
    // that has ended. Only 2 may show up in the menu.
    for (std::uint64_t id : {1, 2, 3}) {
        model::Item item;
        item.id = id;
        item.file_name = "file" + std::to_string(id);
        list.add_item(item);
    }
    jobs.tasks[2].other = std::make_shared<EndlessRun>(false);
    jobs.tasks[3].other = std::make_shared<EndlessRun>(true);  // ended: no longer in progress
    auto settings = model::default_settings();
    settings.speed_limit_on = true;
    // The queue and its running flag are separate lists matched by index, so both need a first
    // element for the main queue to count as running.
    list.edit_queues([&](std::vector<model::Queue>& queues) { queues.resize(1); });
    list.queue_running = {true};

    EXPECT_EQ(tray_running_downloads(list, jobs), (std::vector<TrayDownload>{{2, "file2"}}));
    TrayMenu menu(false);
    ASSERT_TRUE(sync_tray_menu(menu, list, jobs, settings));
    EXPECT_TRUE(find(menu.entries(), "Turn on")->checked);
    EXPECT_TRUE(find(menu.entries(), "Stop main download queue")->enabled);
    ASSERT_NE(find(menu.entries(), "file2"), nullptr);
    // Nothing moved since the first sync, so all three parts report no change.
    EXPECT_FALSE(sync_tray_menu(menu, list, jobs, settings));
}

}  // namespace
}  // namespace kzo::app
