/*
 * Builds the list's menus from the current state of the downloads and queues. For the row menu,
 * facts_of first reduces the targets of the click to a few flags, and row_context_menu then
 * enables or disables its entries by them. Entries carry packed commands, so nothing is run here;
 * queue commands carry the queue's position in the list, not its name. The label helpers translate
 * names and intern texts put together at run time.
 */
#include "app/window/main/list/row_menu.hpp"

#include <algorithm>

#include "app/core/view/commands.hpp"
#include "app/core/view/jobs.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/shortcuts_window.hpp"
#include "app/window/main/list/menu_commands.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/menu/menu_labels.hpp"

namespace kzo::window {

namespace {

using K = app::CommandKind;
using menu::MenuEntry;
using model::DownloadStatus;

// Only for commands without a payload; entries that need a queue, column or flag pack their
// command themselves.
MenuEntry entry(std::string_view label, K kind, bool enabled) {
    return MenuEntry::item(label, command_action(app::Command::plain(kind)), enabled);
}

// "&" doubled so that a queue's name shows as written, kept for the run.
std::string_view shown_name(std::string_view name) {
    // The translation comes first and the doubling second, so an "&" brought in by the translation
    // is doubled too: "R&D" becomes "R&&D". The result is interned because the view returned would
    // otherwise point into this local string.
    std::string out;
    for (char c : i18n::translate(name)) {
        out += c;
        if (c == '&') out += '&';
    }
    return menu::intern_str(out);
}

// What the targets have in common, gathered once per menu. The some_, can_ and in_queue flags grow
// by "or" from false, while the all_ flags shrink by "and". all_running starts true and stays so
// without targets, which leaves both Remove entries disabled on an empty click.
struct Facts {
    std::vector<const model::Item*> targets;
    bool single = false, single_complete = false, some_running = false, all_running = true;
    bool can_resume = false, all_complete = false, in_queue = false, can_move = false;
    bool can_redownload = false, can_extract = false, can_test = false;
};

// Walks the item lists of the queues until the id turns up, so an id in no queue costs a full
// walk.
bool in_some_queue(const WindowModel& door, std::uint64_t id) {
    for (const model::Queue& q : door.list().queues())
        if (std::find(q.items.begin(), q.items.end(), id) != q.items.end()) return true;
    return false;
}

// Folds one target into the flags and is called once for each. With one running and one stopped
// download, some_running and can_resume are both true and all_running is false, so Resume, Stop
// and Remove are all enabled.
void item_facts(const WindowModel& door, const model::Item& item, Facts& f) {
    const bool running = door.is_running(item.id);
    const auto s = item.status;
    f.some_running = f.some_running || running;
    f.all_running = f.all_running && running;
    // One resumable target is enough. A complete download counts only when it is a gallery.
    f.can_resume = f.can_resume || (!running && (s == DownloadStatus::Queued ||
                                                 s == DownloadStatus::Stopped || s == DownloadStatus::Error ||
                                                 (s == DownloadStatus::Complete && item.gallery)));
    f.all_complete = f.all_complete && s == DownloadStatus::Complete;
    // The flag is tested first, so the queues are no longer searched once one target was found in
    // them.
    f.in_queue = f.in_queue || in_some_queue(door, item.id);
    f.can_move = f.can_move || !app::move_blocker(item, running);
    f.can_extract = f.can_extract || (s == DownloadStatus::Complete && !item.torrent && !item.video &&
                                      !item.testing && app::has_archive_extension(item.file_name));
    // Unlike can_extract, this also asks the main window whether the download is being extracted
    // at the moment.
    f.can_test = f.can_test ||
                 (app::is_complete_archive(item) && !item.testing && !door.main_window().extracting(item.id));
}

// Ids from the selection that no longer lead to a download are skipped, so single counts the
// downloads found, not the ids selected.
Facts facts_of(const WindowModel& door, bool on_row, std::uint64_t clicked_id) {
    Facts f;
    if (on_row) {
        for (std::uint64_t id : app::command_targets(door.list().selection, clicked_id))
            if (const model::Item* item = door.find_item(id)) f.targets.push_back(item);
    }
    // Has to be set before the loop, which can only turn it off. Without targets it is false,
    // where a plain "and" over nothing would give true.
    f.all_complete = !f.targets.empty();
    for (const model::Item* item : f.targets) item_facts(door, *item, f);
    f.single = f.targets.size() == 1;
    if (f.single) {
        const model::Item& one = *f.targets.front();
        f.single_complete = one.status == DownloadStatus::Complete;
        f.can_redownload = app::is_plain_download(one, door.is_running(one.id));
    }
    return f;
}

std::vector<MenuEntry> queue_entries(const WindowModel& door, const Facts& f) {
    const std::vector<model::Queue>& queues = door.list().queues();
    std::vector<MenuEntry> out;
    for (std::size_t q = 0; q < queues.size(); ++q) {
        const model::Queue& queue = queues[q];
        // The test for no targets is needed because all_of is true for an empty range, which would
        // leave out every queue.
        const bool holds_all =
            !f.targets.empty() && std::all_of(f.targets.begin(), f.targets.end(), [&](const model::Item* i) {
                return std::find(queue.items.begin(), queue.items.end(), i->id) != queue.items.end();
            });
        // A queue is left out only when it holds all the targets: with two selected and one of
        // them in it, it is still offered. When all targets are complete, only queues with sync
        // set remain.
        if (holds_all || (f.all_complete && !queue.sync)) continue;
        // The command carries q, the position among all queues, not among the entries shown. With
        // queue 0 left out, the first entry still carries 1.
        out.push_back(
            MenuEntry::item(shown_name(queue.name), command_action(app::Command::queue(K::AddToQueue, q))));
    }
    out.push_back(entry("Create new queue", K::NewQueue, true));
    return out;
}

// The item must have its torrent set, as it is dereferenced without a test; row_context_menu
// checks this before the call.
MenuEntry torrent_menu(const WindowModel& door, const model::Item& item) {
    const bool in_use = door.torrents().torrent_in_use(item.id);
    const model::TorrentSpec& t = *item.torrent;
    std::vector<MenuEntry> e;
    e.push_back(entry("Files...", K::TorrentFiles, true));
    e.push_back(MenuEntry::separator());
    e.push_back(entry("Recheck files", K::TorrentRecheck, !in_use && item.status != DownloadStatus::Queued));
    // Announced only while the session downloads or shares it: not while it checks, pauses or failed.
    const std::optional<std::uint8_t> state = door.torrents().torrent_state_byte(item.id);
    // An absent state compares unequal to both numbers, so the entry is then disabled.
    e.push_back(entry("Reannounce", K::TorrentReannounce, !in_use && (state == 1 || state == 2)));
    e.push_back(entry("Add trackers...", K::TorrentAddTrackers, !in_use));
    e.push_back(MenuEntry::separator());
    e.push_back(MenuEntry::item("Download in order", command_action(app::Command::plain(K::TorrentInOrder)),
                                true, t.in_order));
    // Depends on the entry above: with in_order off it is disabled and shown unchecked, even if
    // ends_first is still set.
    e.push_back(MenuEntry::item("First and last pieces first",
                                command_action(app::Command::plain(K::TorrentEndsFirst)), t.in_order,
                                t.in_order && t.ends_first));
    e.push_back(MenuEntry::separator());
    e.push_back(entry("Copy magnet link", K::TorrentCopyMagnet, true));
    return MenuEntry::submenu("Torrent", std::move(e));
}

}  // namespace

std::vector<MenuEntry> row_context_menu(const WindowModel& door, bool on_row, std::uint64_t clicked_id) {
    const Facts f = facts_of(door, on_row, clicked_id);
    // Null unless there is exactly one target, so the conditions below test it before they read
    // the download.
    const model::Item* one = f.single ? f.targets.front() : nullptr;
    std::vector<MenuEntry> m;
    m.push_back(entry("Open", K::Open, f.single_complete));
    m.push_back(entry("Open with...", K::OpenWith, f.single_complete));
    // A torrent's folder can be opened before the download is complete; any other download has to
    // be finished.
    m.push_back(entry("Open folder", K::OpenFolder, one && (f.single_complete || one->torrent)));
    m.push_back(MenuEntry::separator());
    m.push_back(entry("Move/Rename (Ctrl-M)", K::MoveRename, f.can_move));
    m.push_back(MenuEntry::separator());
    m.push_back(entry("Redownload", K::Redownload, f.can_redownload));
    m.push_back(MenuEntry::separator());
    m.push_back(entry("Resume Download", K::Resume, f.can_resume));
    m.push_back(entry("Stop Download", K::Stop, f.some_running));
    m.push_back(MenuEntry::separator());
    m.push_back(entry("Refresh download address", K::RefreshAddress,
                      one && !f.single_complete && !door.is_running(one->id)));
    m.push_back(entry("Verify checksum...", K::VerifyChecksum, f.single));
    if (one && one->torrent) m.push_back(torrent_menu(door, *one));
    m.push_back(entry("Extract", K::Extract, f.can_extract));
    m.push_back(entry("Test archive", K::TestArchive, f.can_test));
    m.push_back(MenuEntry::separator());
    // One target that isn't running is enough to enable both Remove entries, even if others in the
    // selection are running.
    m.push_back(entry("Remove", K::Remove, !f.all_running));
    m.push_back(entry("Remove with files", K::RemoveWithFiles, !f.all_running));
    m.push_back(MenuEntry::separator());
    m.push_back(MenuEntry::submenu(f.in_queue ? "Move to queue" : "Add to queue", queue_entries(door, f),
                                   !f.targets.empty()));
    m.push_back(entry("Delete from queue", K::RemoveFromQueue, f.in_queue));
    m.push_back(MenuEntry::separator());
    const bool open = door.settings()->double_click_open;
    // Both entries carry the same command with opposite flags, and the marks come from one
    // setting, so exactly one is marked.
    m.push_back(MenuEntry::submenu(
        "On Double click",
        {MenuEntry::radio("Open", command_action(app::Command::flag(K::DoubleClickOpen, true)), open),
         MenuEntry::radio("Properties", command_action(app::Command::flag(K::DoubleClickOpen, false)),
                          !open)}));
    m.push_back(MenuEntry::separator());
    m.push_back(entry("Properties", K::Properties, f.single));
    return m;
}

MenuEntry arrange_menu(const std::optional<app::SortSpec>& sort) {
    struct ArrangeRow {
        std::string_view label;
        std::optional<std::size_t> column;
    };
    // The numbers are list columns, not places in this menu, and have to follow the column order
    // if it changes.
    static constexpr ArrangeRow kRows[] = {
        {"By &File Name", 0},  {"By &Size", 2},          {"By Stat&us", 3},
        {"By &Time Left", 4},  {"By Transfer &Rate", 5}, {"By &Last Try Date", 6},
        {"By Date &Added", 8}, {"By &Description", 7},   {"By Save &Path", 13},
    };
    std::vector<MenuEntry> e;
    e.push_back(MenuEntry::item("By &Order Of Addition", command_action(app::Command::arrange(std::nullopt)),
                                true, !sort));
    for (const ArrangeRow& r : kRows)
        e.push_back(MenuEntry::item(r.label, command_action(app::Command::arrange(r.column)), true,
                                    sort && sort->column == r.column));
    // Action 0 is no command, so these two entries do nothing and stay disabled.
    e.push_back(MenuEntry::item("By R&eferer", 0, false));
    e.push_back(MenuEntry::item("By Parent &Web Page", 0, false));
    return MenuEntry::submenu("Arrange files", std::move(e));
}

std::vector<MenuEntry> queue_menu_entries(const WindowModel& door, bool start, std::size_t first,
                                          std::size_t end) {
    const app::ListState& list = door.list();
    std::vector<MenuEntry> out;
    // Clamped so that a caller may pass an end beyond the last queue; a first at or past the end
    // gives no entries.
    end = std::min(end, list.queues().size());
    for (std::size_t i = first; i < end; ++i) {
        const std::string label =
            i18n::format_named(i18n::translate(start ? "Start {queue}" : "Stop {queue}"),
                               {{"queue", shown_name(list.queues()[i].name)}});
        // A queue beyond the end of queue_running counts as not running.
        const bool running = i < list.queue_running.size() && list.queue_running[i];
        // Start is enabled for a stopped queue and Stop for a running one: with start true and
        // running false, running != start is true.
        out.push_back(MenuEntry::item(
            menu::intern_str(label),
            command_action(app::Command::queue(start ? K::StartQueue : K::StopQueue, i)), running != start));
    }
    return out;
}

// The preview's shortcut is held back while a menu of the menu bar answers to Alt+P, so the entry
// doesn't show a key that opens something else.
std::optional<std::string> shortcut_label(const app::Command& command) {
    if (command.kind == K::TogglePreview && !alt_p_free()) return std::nullopt;
    const std::optional<std::string_view> key = menu_shortcut(command);
    return key ? std::optional<std::string>(*key) : std::nullopt;
}

// The answer depends on the translated captions, so it can change with the language. In English
// the marked letters are T, F, D, V and H, which leaves P free.
bool alt_p_free() {
    for (std::string_view caption : {"&Tasks", "&File", "&Downloads", "&View", "&Help"})
        if (access_key_of(menu::tr_ctx("menubar", caption)) == "p") return false;
    return true;
}

}  // namespace kzo::window
