/*
 * Builds the tray's entries once and afterwards changes them in place, turning a chosen entry's id
 * back into a command. Fixed entries take their ids from the command kinds, while downloads get
 * running numbers paired with the download they stand for. The sync calls compare new facts with
 * the last ones shown and touch the entries when they differ, so the caller hands them to the tray
 * item again only after a true. A choice comes back through command_for, and tray_window_command
 * then maps it to a window command where there is one.
 */
#include "app/core/view/desktop/tray_menu.hpp"

#include <array>
#include <limits>

#include "i18n/translate.hpp"

namespace kzo::app {

namespace {

using Entry = platform::TrayMenuEntry;
using Kind = platform::TrayMenuEntry::Kind;

// Indexed by the kind's number, so the order must match TrayCommandKind. The size also bounds the
// ids command_for accepts: a new kind needs its name here too.
constexpr std::array<std::string_view, 14> kKindNames = {
    "Show",       "Click",     "DoubleClick", "AddUrl",    "Batch",   "BatchClipboard", "LimiterOn",
    "LimiterOff", "Scheduler", "StartQueue",  "StopQueue", "Options", "Exit",           "ShowDownload"};

// A command's entry has the kind's number + 1 as its id; submenus, separators and downloads come after.
constexpr std::int32_t kDownloadsMenu = 100;
constexpr std::int32_t kLimiterMenu = 101;
// Separators get 200, 201 and 202. Like the submenus' ids, these lie above the kinds' 14 and below
// the first download's 1000, so command_for gives nothing for them.
constexpr std::int32_t kFirstSeparator = 200;
constexpr std::size_t kNameChars = 48;

// Show, number 0, becomes 1 and Exit, number 12, becomes 13; command_for takes the 1 off again.
std::int32_t id_of(TrayCommandKind kind) {
    return static_cast<std::int32_t>(kind) + 1;
}

Entry item(Kind kind, std::int32_t id, std::string_view english) {
    Entry e;
    e.kind = kind;
    e.id = id;
    e.text = std::string(i18n::translate(english));
    return e;
}
Entry command(TrayCommandKind kind, std::string_view english) {
    return item(Kind::Item, id_of(kind), english);
}
Entry separator(std::int32_t n) {
    return item(Kind::Separator, kFirstSeparator + n, "");
}

}  // namespace

std::string tray_command_text(const TrayCommand& command) {
    std::string out(kKindNames[static_cast<std::size_t>(command.kind)]);
    if (command.kind == TrayCommandKind::Click) {
        // A click at 10, 20 reads "Click(Some((10, 20)))".
        out += command.position ? "(Some((" + std::to_string(command.position->first) + ", " +
                                      std::to_string(command.position->second) + ")))"
                                : "(None)";
    } else if (command.kind == TrayCommandKind::ShowDownload) {
        out += "(" + std::to_string(command.download) + ")";
    }
    return out;
}

std::optional<Command> tray_window_command(const TrayCommand& command) {
    switch (command.kind) {
        case TrayCommandKind::AddUrl:
            return Command::plain(CommandKind::AddUrl);
        case TrayCommandKind::Batch:
            return Command::plain(CommandKind::Batch);
        case TrayCommandKind::BatchClipboard:
            return Command::plain(CommandKind::BatchClipboard);
        case TrayCommandKind::LimiterOn:
            return Command::plain(CommandKind::LimiterOn);
        case TrayCommandKind::LimiterOff:
            return Command::plain(CommandKind::LimiterOff);
        case TrayCommandKind::Scheduler:
            return Command::plain(CommandKind::Scheduler);
        case TrayCommandKind::StartQueue:
            return Command::queue(CommandKind::StartQueue, 0);
        case TrayCommandKind::StopQueue:
            return Command::queue(CommandKind::StopQueue, 0);
        case TrayCommandKind::Options:
            return Command::plain(CommandKind::Options);
        case TrayCommandKind::Exit:
            return Command::plain(CommandKind::Exit);
        // Show, Click, DoubleClick and ShowDownload end here.
        default:
            return std::nullopt;
    }
}

std::string tray_download_text(std::string_view file_name) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < file_name.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and aren't counted, so the limit
        // is in characters and not in bytes.
        if ((static_cast<unsigned char>(file_name[i]) & 0xC0) == 0x80) continue;
        // Reached at the first byte of the 49th character: a name of exactly 48 stays whole, and
        // the cut never splits a character.
        if (chars == kNameChars) return std::string(file_name.substr(0, i)) + "\u2026";
        ++chars;
    }
    return std::string(file_name);
}

TrayMenu::TrayMenu(bool limiter_on) : limiter_shown_(limiter_on) {
    Entry downloads = item(Kind::Submenu, kDownloadsMenu, "Downloads in progress");
    // Nothing is running yet; sync_downloads enables the submenu once it has children.
    downloads.enabled = false;
    Entry limiter = item(Kind::Submenu, kLimiterMenu, "Speed Limiter");
    Entry on = item(Kind::Check, id_of(TrayCommandKind::LimiterOn), "Turn on");
    on.checked = limiter_on;
    Entry off = item(Kind::Check, id_of(TrayCommandKind::LimiterOff), "Turn off");
    off.checked = !limiter_on;
    // Entries are copied by value, so the checks must be set before this line and the submenu
    // filled before it goes into entries_.
    limiter.children = {on, off};
    entries_ = {command(TrayCommandKind::Show, "Open Kivo Download Manager"),
                separator(0),
                command(TrayCommandKind::AddUrl, "Add new download"),
                command(TrayCommandKind::Batch, "Add batch download"),
                command(TrayCommandKind::BatchClipboard, "Add batch download from clipboard"),
                downloads,
                separator(1),
                limiter,
                command(TrayCommandKind::Scheduler, "Scheduler"),
                command(TrayCommandKind::StartQueue, "Start main download queue"),
                command(TrayCommandKind::StopQueue, "Stop main download queue"),
                command(TrayCommandKind::Options, "Options"),
                separator(2),
                command(TrayCommandKind::Exit, "Exit")};
}

// Searches the top entries and one level of children, which is as deep as this menu goes. The sync
// calls use the result without a null check, so the ids they ask for must stay in the
// constructor's list.
Entry* TrayMenu::find(std::int32_t id) {
    for (auto& e : entries_) {
        if (e.id == id) return &e;
        for (auto& c : e.children) {
            if (c.id == id) return &c;
        }
    }
    return nullptr;
}

bool TrayMenu::sync_limiter(bool limiter_on) {
    if (limiter_on == limiter_shown_) return false;
    limiter_shown_ = limiter_on;
    // The two checks are kept opposite, so exactly one of them is set.
    find(id_of(TrayCommandKind::LimiterOn))->checked = limiter_on;
    find(id_of(TrayCommandKind::LimiterOff))->checked = !limiter_on;
    return true;
}

bool TrayMenu::sync_queue(std::optional<bool> main_queue_running) {
    // An unknown state is turned away before the comparison, leaving both the entries and the
    // remembered state alone.
    if (!main_queue_running || *main_queue_running == queue_running_shown_) return false;
    queue_running_shown_ = *main_queue_running;
    find(id_of(TrayCommandKind::StartQueue))->enabled = !queue_running_shown_;
    find(id_of(TrayCommandKind::StopQueue))->enabled = queue_running_shown_;
    return true;
}

bool TrayMenu::sync_downloads(std::vector<TrayDownload> running) {
    // Compares ids and names in order, so a renamed or reordered download also rebuilds the
    // submenu.
    if (running == shown_downloads_) return false;
    shown_downloads_ = std::move(running);
    // The pointer stays good through the loop because only this entry's children change; entries_
    // itself isn't resized.
    Entry* menu = find(kDownloadsMenu);
    menu->children.clear();
    download_ids_.clear();
    // Fresh ids each time, so a choice made in a menu the host showed before this change names nothing.
    for (const auto& d : shown_downloads_) {
        // Starts again at 1000 before the counter could overflow, which also keeps download ids
        // out of the fixed entries' range. Two downloads first get 1000 and 1001; after the next
        // change the numbering goes on at 1002.
        if (next_download_entry_ == std::numeric_limits<std::int32_t>::max())
            next_download_entry_ = kFirstDownload;
        Entry e;
        e.id = next_download_entry_++;
        e.text = tray_download_text(d.file_name);
        download_ids_.emplace_back(e.id, d.id);
        menu->children.push_back(std::move(e));
    }
    menu->enabled = !shown_downloads_.empty();
    return true;
}

std::optional<TrayCommand> TrayMenu::command_for(std::int32_t entry) const {
    if (entry >= kFirstDownload) {
        // Searches only the pairs of the latest list, so an id from an earlier one finds nothing.
        for (const auto& [id, download] : download_ids_) {
            if (id == entry) return TrayCommand{TrayCommandKind::ShowDownload, std::nullopt, download};
        }
        return std::nullopt;
    }
    if (entry < 1 || entry > static_cast<std::int32_t>(kKindNames.size())) return std::nullopt;
    const auto kind = static_cast<TrayCommandKind>(entry - 1);
    // Ids 2, 3 and 14 are within the range but belong to no entry of the menu: a click comes from
    // an event, and a download is chosen by its own id.
    if (kind == TrayCommandKind::Click || kind == TrayCommandKind::DoubleClick ||
        kind == TrayCommandKind::ShowDownload) {
        return std::nullopt;
    }
    return TrayCommand{kind, std::nullopt, 0};
}

std::optional<TrayCommand> TrayMenu::command_for(const platform::TrayEvent& event) const {
    switch (event.kind) {
        case platform::TrayEvent::Kind::Activate:
            return TrayCommand{TrayCommandKind::Click, std::make_pair(event.x, event.y), 0};
        case platform::TrayEvent::Kind::MenuChosen:
            return command_for(event.entry);
        // A secondary click on the icon stands for no command.
        case platform::TrayEvent::Kind::SecondaryActivate:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kzo::app
