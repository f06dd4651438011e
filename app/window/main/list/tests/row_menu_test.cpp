// The row menu by what is under the click, the Arrange menu, the queue entries and the shortcut texts.

#include "app/window/main/list/row_menu.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/menu_commands.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window {
namespace {

using menu::EntryKind;
using menu::MenuEntry;
using model::DownloadStatus;

// The fake door with the two queues a list starts with.
struct MenuDoor {
    testing::FakeWindowModel door;
    // The door's own state under a shorter name: an edit through it is what the menu then reads
    // from the door. A copied MenuDoor would still refer to the first one's state, so the helpers
    // take it by reference.
    app::ListState& list = door.state;
    MenuDoor() {
        // The queues' places matter to the tests below: "Main queue" is 0 and "Synchronisation" is
        // 1, and a queue pushed later becomes 2.
        list.load({}, {app::testing::queue("Main queue"), app::testing::queue("Synchronisation")}, 1);
    }
    // Without a name, id 1 becomes "file1.bin", which is no archive. The item comes back const; a
    // test that needs more than a status and a name changes it through list.edit with the returned
    // id.
    const model::Item& add(std::uint64_t id, DownloadStatus status = DownloadStatus::Stopped,
                           std::string name = {}) {
        return door.add(id, status, name.empty() ? "file" + std::to_string(id) + ".bin" : std::move(name));
    }
    // operator[] makes an empty entry for the id, and the entry is what counts as running. The
    // Downloading status alone doesn't do it, so a case that needs a running download sets both.
    void run(std::uint64_t id) { door.figures[id]; }
};

// Compares whole labels, with shortcut text and doubled "&" included, and doesn't look into
// submenus. The result points into the menu passed in, so that menu must outlive it; a label that
// isn't there gives null.
const MenuEntry* find_entry(const std::vector<MenuEntry>& menu, std::string_view label) {
    for (const MenuEntry& e : menu)
        if (e.label == label) return &e;
    return nullptr;
}

// One click and what the menu must offer for it. A label in either set must be in the menu, as a
// greyed entry is still an entry; a label in neither set goes unchecked. The sets hold views,
// which is fine for the string literals used here.
struct MenuCase {
    const char* name;
    std::function<void(MenuDoor&)> setup;
    bool on_row;
    std::uint64_t clicked;
    std::set<std::string_view> enabled;
    std::set<std::string_view> disabled;
    bool torrent_menu = false;
};

class RowMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(RowMenu, EntriesFollowTheTargets) {
    const MenuCase& c = GetParam();
    MenuDoor core;
    c.setup(core);
    const auto menu = row_context_menu(core.door, c.on_row, c.clicked);
    // The number of entries doesn't depend on the click: what can't be done is greyed, not left
    // out. A torrent adds its one submenu, 25 + 1 = 26.
    EXPECT_EQ(menu.size(), c.torrent_menu ? 26u : 25u);
    for (std::string_view label : c.enabled) {
        const MenuEntry* e = find_entry(menu, label);
        // Stops the test here, as the next line reads through the pointer.
        ASSERT_NE(e, nullptr) << label;
        EXPECT_TRUE(e->enabled) << label;
    }
    for (std::string_view label : c.disabled) {
        const MenuEntry* e = find_entry(menu, label);
        ASSERT_NE(e, nullptr) << label;
        EXPECT_FALSE(e->enabled) << label;
    }
    if (c.torrent_menu) {
        EXPECT_EQ(menu[13].label, "Torrent") << "right after Verify checksum...";
    }
}

// Selects the ids and puts the focus on the first one, so the list must not be empty.
void select(MenuDoor& c, std::vector<std::uint64_t> ids) {
    c.list.selection.selected = ids;
    c.list.selection.focus = ids.front();
}

// The last argument turns a case's name into part of the test's name, where GoogleTest takes
// letters, digits and underscores, so a new case's name must keep to these. The archive case is
// written "Backup.ZIP" to show that the ending's case doesn't matter.
INSTANTIATE_TEST_SUITE_P(
    Table, RowMenu,
    ::testing::Values(
        MenuCase{
            "empty_space",
            [](MenuDoor& c) { c.add(1); },
            false,
            0,
            {"On Double click"},
            {"Open", "Open with...", "Open folder", "Move/Rename (Ctrl-M)", "Redownload", "Resume Download",
             "Stop Download", "Refresh download address", "Verify checksum...", "Extract", "Test archive",
             "Remove", "Remove with files", "Add to queue", "Delete from queue", "Properties"}},
        MenuCase{"complete_plain",
                 [](MenuDoor& c) { c.add(1, DownloadStatus::Complete); },
                 true,
                 1,
                 {"Open", "Open with...", "Open folder", "Verify checksum...", "Properties", "Remove",
                  "Remove with files", "Redownload"},
                 {"Stop Download", "Refresh download address", "Resume Download", "Delete from queue"}},
        MenuCase{"running_torrent",
                 [](MenuDoor& c) {
                     // The torrent is set by an edit after the add, as add makes a plain download.
                     c.list.edit(c.add(1, DownloadStatus::Downloading).id,
                                 [&](model::Item& held) { held.torrent = app::testing::torrent("abc"); });
                     c.run(1);
                 },
                 true,
                 1,
                 {"Open folder", "Stop Download", "Torrent"},
                 {"Open", "Remove", "Remove with files", "Resume Download"},
                 true},
        MenuCase{"one_running_one_stopped",
                 [](MenuDoor& c) {
                     c.add(1, DownloadStatus::Downloading);
                     c.add(2, DownloadStatus::Stopped);
                     c.run(1);
                     // The click falls on 2, which is part of the selection, so the menu speaks
                     // for both: 1 can be stopped and 2 resumed, while the entries for a single
                     // download are grey.
                     select(c, {1, 2});
                 },
                 true,
                 2,
                 {"Stop Download", "Resume Download", "Remove", "Remove with files"},
                 {"Open", "Properties", "Verify checksum..."}},
        MenuCase{"complete_archive",
                 [](MenuDoor& c) { c.add(1, DownloadStatus::Complete, "Backup.ZIP"); },
                 true,
                 1,
                 {"Extract", "Test archive"},
                 {}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(RowMenuQueues, FinishedDownloadsAreOfferedOnlySynchronisingQueues) {
    MenuDoor c;
    // Only the queue at place 1 synchronises; the main queue must then be missing from the submenu
    // of a finished download.
    c.list.edit_queues([&](std::vector<model::Queue>& queues) { queues[1].sync = true; });
    c.add(1, DownloadStatus::Complete);
    const auto menu = row_context_menu(c.door, true, 1);
    const MenuEntry* sub = find_entry(menu, "Add to queue");
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->children.size(), 2u);
    EXPECT_EQ(sub->children[0].label, "Synchronisation");
    // The command carries the queue's place among all queues, 1, and not its place in the submenu,
    // 0. Mixing them up would add the download to the main queue.
    EXPECT_EQ(action_command(sub->children[0].action), app::Command::queue(app::CommandKind::AddToQueue, 1));
    EXPECT_EQ(sub->children[1].label, "Create new queue");
}

TEST(RowMenuQueues, EmptySpaceListsEveryQueueInADisabledSubmenu) {
    MenuDoor c;
    // The third queue holds download 1, which the second half of the test needs; its "&" tests the
    // label.
    c.list.edit_queues(
        [&](std::vector<model::Queue>& queues) { queues.push_back(app::testing::queue("R&D", {1})); });
    c.add(1);
    const auto menu = row_context_menu(c.door, false, 0);
    const MenuEntry* sub = find_entry(menu, "Add to queue");
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(sub->enabled);
    // Three queues and "Create new queue". The children are filled although the submenu itself is
    // disabled.
    ASSERT_EQ(sub->children.size(), 4u);
    EXPECT_EQ(sub->children[2].label, "R&&D") << "shown as written, no access letter";
    // The same door, now clicked on the download: being in a queue changes the label from "Add to
    // queue" to "Move to queue".
    const auto on_row = row_context_menu(c.door, true, 1);
    EXPECT_NE(find_entry(on_row, "Move to queue"), nullptr) << "a download in a queue is moved";
    EXPECT_TRUE(find_entry(on_row, "Delete from queue")->enabled);
}

TEST(RowMenuTorrent, EndsFirstIsGreyWhileDownloadInOrderIsOff) {
    MenuDoor c;
    // ends_first is on while in_order is off. The menu then shows the entry grey and unchecked,
    // though the item keeps the value.
    c.list.edit(c.add(1, DownloadStatus::Stopped).id, [](model::Item& held) {
        held.torrent = app::testing::torrent("abc");
        held.torrent->ends_first = true;
    });
    // The entry is copied out, as the menu is a temporary that is gone at the end of this
    // statement.
    auto sub = *find_entry(row_context_menu(c.door, true, 1), "Torrent");
    const MenuEntry* ends = find_entry(sub.children, "First and last pieces first");
    ASSERT_NE(ends, nullptr);
    EXPECT_FALSE(ends->enabled);
    EXPECT_FALSE(ends->checked);
    // With in_order on, the kept ends_first shows as checked without being set again.
    c.list.edit(c.list.items()[0].id, [&](model::Item& held) { held.torrent->in_order = true; });
    sub = *find_entry(row_context_menu(c.door, true, 1), "Torrent");
    EXPECT_TRUE(find_entry(sub.children, "First and last pieces first")->checked);
    EXPECT_TRUE(find_entry(sub.children, "Download in order")->checked);
}

TEST(RowMenuTorrent, FilesHeldByTheSessionGreyTheEntriesThatWouldClash) {
    MenuDoor c;
    c.list.edit(c.add(1, DownloadStatus::Downloading).id,
                [&](model::Item& held) { held.torrent = app::testing::torrent("abc"); });
    c.run(1);
    // State 1 is one in which Reannounce is offered (see the table in the next test), so what
    // greys it further down can only be the files being in use.
    c.door.torrent_states[1] = 1;
    // Makes the menu anew at each call, so it follows the door's changes between the checks. The
    // label must exist, as the found entry is read without a check.
    const auto enabled = [&](std::string_view label) {
        const auto sub = *find_entry(row_context_menu(c.door, true, 1), "Torrent");
        return find_entry(sub.children, label)->enabled;
    };
    EXPECT_TRUE(enabled("Recheck files"));
    EXPECT_TRUE(enabled("Reannounce"));
    EXPECT_TRUE(enabled("Add trackers..."));
    c.door.torrents_in_use.insert(1);
    EXPECT_FALSE(enabled("Recheck files"));
    EXPECT_FALSE(enabled("Reannounce"));
    EXPECT_FALSE(enabled("Add trackers..."));
    EXPECT_TRUE(enabled("Files...")) << "the files can still be looked at";
}

// Reannounce follows the session's own state of the torrent, not the download's status: a finished torrent
// the session shares is announced, a running download the session still checks or holds paused is not.
TEST(RowMenuTorrent, ReannounceFollowsTheSessionsStateOfTheTorrent) {
    // States 1 and 2 allow the entry; 0, 3, 4 and no state at all grey it. The finished row is the
    // telling one: it isn't running, yet its state 2 turns the entry on.
    const struct {
        const char* what;
        DownloadStatus status;
        std::optional<std::uint8_t> state;
        bool enabled;
    } cases[] = {
        {"no session", DownloadStatus::Downloading, std::nullopt, false},
        {"checking", DownloadStatus::Downloading, 0, false},
        {"downloading", DownloadStatus::Downloading, 1, true},
        {"finished, shared", DownloadStatus::Complete, 2, true},
        {"paused", DownloadStatus::Downloading, 3, false},
        {"failed", DownloadStatus::Downloading, 4, false},
        {"stopped, unknown to the session", DownloadStatus::Stopped, std::nullopt, false},
    };
    for (const auto& k : cases) {
        MenuDoor c;
        c.list.edit(c.add(1, k.status).id,
                    [&](model::Item& held) { held.torrent = app::testing::torrent("abc"); });
        if (k.status == DownloadStatus::Downloading) c.run(1);
        // Without a state the door gets no entry for the torrent, which differs from an entry of
        // 0.
        if (k.state) c.door.torrent_states[1] = *k.state;
        const auto sub = *find_entry(row_context_menu(c.door, true, 1), "Torrent");
        EXPECT_EQ(find_entry(sub.children, "Reannounce")->enabled, k.enabled) << k.what;
    }
}

TEST(RowMenuArchive, AnArchiveBeingExtractedIsNotTested) {
    MenuDoor c;
    c.add(1, DownloadStatus::Complete, "Backup.zip");
    EXPECT_TRUE(find_entry(row_context_menu(c.door, true, 1), "Test archive")->enabled);
    // The extraction greys the test of the archive but leaves Extract itself on.
    c.door.extractions.insert(1);
    EXPECT_FALSE(find_entry(row_context_menu(c.door, true, 1), "Test archive")->enabled);
    EXPECT_TRUE(find_entry(row_context_menu(c.door, true, 1), "Extract")->enabled);
}

TEST(RowMenuDoubleClick, TheRadioFollowsTheSetting) {
    MenuDoor c;
    c.add(1);
    const auto menu = row_context_menu(c.door, true, 1);
    const MenuEntry* sub = find_entry(menu, "On Double click");
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->children.size(), 2u);
    EXPECT_EQ(sub->children[0].kind, EntryKind::Radio);
    // Compared with the door's setting and not with a fixed value, so the test holds whatever the
    // default is.
    EXPECT_EQ(sub->children[0].checked, c.door.settings()->double_click_open);
    EXPECT_EQ(action_command(sub->children[1].action),
              app::Command::flag(app::CommandKind::DoubleClickOpen, false));
}

TEST(ArrangeMenu, ChecksTheSortInForce) {
    const MenuEntry none = arrange_menu(std::nullopt);
    ASSERT_EQ(none.children.size(), 12u);
    // Entry 0 stands for no sort and is the one checked when none is in force.
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(none.children[i].checked, i == 0) << i;
    const MenuEntry size = arrange_menu(app::SortSpec{app::kSizeColumn, false});
    // Size is entry 2: one entry is checked at a time, and entry 0 loses its mark.
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(size.children[i].checked, i == 2) << i;
    EXPECT_EQ(action_command(size.children[7].action), app::Command::arrange(app::kAddedColumn))
        << "Date Added sorts the Added column";
    EXPECT_EQ(action_command(size.children[8].action), app::Command::arrange(app::kDescriptionColumn));
    EXPECT_FALSE(size.children[10].enabled);
    // An entry without a command gives an empty value here, not some default command.
    EXPECT_FALSE(action_command(size.children[11].action));
}

TEST(QueueMenuEntries, StartAndStopByTheQueuesRunningFlag) {
    MenuDoor c;
    c.list.edit_queues(
        [&](std::vector<model::Queue>& queues) { queues.push_back(app::testing::queue("R&D")); });
    // One flag per queue, by the queue's place: the main queue runs, the other two don't.
    c.list.queue_running = {true, false, false};
    const auto start = queue_menu_entries(c.door, true, 0, 3);
    ASSERT_EQ(start.size(), 3u);
    EXPECT_FALSE(start[0].enabled);
    EXPECT_TRUE(start[1].enabled);
    EXPECT_EQ(start[2].label, "Start R&&D");
    // The same flags read the other way round: the running queue can be stopped, the idle one
    // can't.
    const auto stop = queue_menu_entries(c.door, false, 0, 2);
    EXPECT_TRUE(stop[0].enabled);
    EXPECT_FALSE(stop[1].enabled);
    EXPECT_EQ(action_command(stop[0].action), app::Command::queue(app::CommandKind::StopQueue, 0));
    // The two numbers are the first place and the one past the last, so 2 to 2 is empty although a
    // queue stands at place 2.
    EXPECT_TRUE(queue_menu_entries(c.door, true, 2, 2).empty());
}

TEST(ShortcutLabel, Table) {
    using K = app::CommandKind;
    EXPECT_EQ(shortcut_label(app::Command::plain(K::FindNext)), "F3");
    EXPECT_EQ(shortcut_label(app::Command::plain(K::RemoveWithFiles)), "Shift+Delete");
    EXPECT_EQ(shortcut_label(app::Command::size(K::InterfaceSize, 100)), "Ctrl+0");
    // The key belongs to the command with its value: size 100 has one, size 125 of the same kind
    // has none.
    EXPECT_EQ(shortcut_label(app::Command::size(K::InterfaceSize, 125)), std::nullopt);
    EXPECT_EQ(shortcut_label(app::Command::plain(K::TogglePreview)), "Alt+P") << "English leaves P free";
    EXPECT_EQ(shortcut_label(app::Command::plain(K::Stop)), std::nullopt);
}

TEST(MenuCommands, PackAndUnpack) {
    using K = app::CommandKind;
    // Each command must come back equal from its number. The small values are the hard ones:
    // column 0 has to stay apart from no column, and 13 is the last of the 14 columns.
    for (const app::Command& c :
         {app::Command::plain(K::Stop), app::Command::queue(K::AddToQueue, 7),
          app::Command::arrange(std::nullopt), app::Command::arrange(13),
          app::Command::flag(K::DoubleClickOpen, true), app::Command::toggle_column(0)})
        EXPECT_EQ(action_command(command_action(c)), c) << app::describe(c);
    // A theme's name doesn't fit the number, so it packs to 0, and 0 unpacks to no command. A
    // command that can be packed must therefore not give 0.
    EXPECT_EQ(command_action(app::Command::theme("dark")), 0u);
    EXPECT_FALSE(action_command(0));
}

}  // namespace
}  // namespace kzo::window
