/*
 * Turns the text of a request into an action on the main window. The crash test's prefix is tried
 * first, because it must hide or minimise the window rather than show it. Any other text brings
 * the main window back, is split into name and argument, and goes to the first matching table
 * entry; without one, it is read as a plain command. Entries therefore win over commands of the
 * same name. Text that matches neither leaves the main window shown and does nothing more.
 */
#include "app/window/main/names/window_names.hpp"

#include <utility>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/torrent/add_torrent_window.hpp"
#include "app/window/main/names/window_name_entries.hpp"
#include "app/window/main/samples/window_samples.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/main/window_showing.hpp"
#include "crash/crash_test.hpp"
#include "platform/desktop/open_address.hpp"

namespace kzo::window {

namespace {

using K = app::CommandKind;

// "move-rename", "scheduler" and "options" also have table entries, which open_window_by_name
// takes first. Their rows here answer direct callers of command_for_window_name.
constexpr std::pair<std::string_view, K> kPlain[] = {
    {"addurl", K::AddUrl},
    {"add-url", K::AddUrl},
    {"about", K::About},
    {"batch", K::Batch},
    {"batch-clipboard", K::BatchClipboard},
    {"find", K::Find},
    {"columns", K::ColumnsDialog},
    {"shortcuts", K::Shortcuts},
    {"language", K::ChooseLanguage},
    {"updates", K::CheckUpdates},
    {"tell-friend", K::TellFriend},
    {"speedlimit", K::LimiterSettings},
    {"add-magnet", K::AddMagnet},
    {"torrent-settings", K::TorrentSettings},
    {"software-renderer", K::SoftwareRenderer},
    {"delete-completed", K::DeleteCompleted},
    {"move-rename", K::MoveRename},
    {"scheduler", K::Scheduler},
    {"options", K::Options},
    {"video-page", K::VideoPage},
};

// These act on the first stored download, and on an empty list they do nothing.
constexpr std::pair<std::string_view, K> kOnFirst[] = {
    {"delete", K::Remove},
    {"properties", K::Properties},
    {"checksum", K::VerifyChecksum},
    {"test-archive", K::TestArchive},
    {"add-trackers", K::TorrentAddTrackers},
    {"torrent-files", K::TorrentFiles},
};

// Several words may share a page: "remote" and "pair" both open 11. A word left out of the table
// falls back to page 0.
constexpr std::pair<std::string_view, std::size_t> kOptionsPages[] = {
    {"types", 1},    {"saveto", 2},    {"downloads", 3}, {"progress", 3}, {"connection", 4},
    {"siterule", 4}, {"siterules", 4}, {"proxy", 5},     {"logins", 6},   {"accounts", 7},
    {"sounds", 8},   {"regional", 9},  {"archives", 10}, {"remote", 11},  {"pair", 11},
};

// The crash test's own prefix: the window hidden or minimised first, then only the test. False for any
// other text, and always while the switch is off.
bool crash_test_prefix(MainWindow& window, std::string_view text, Ui& root) {
    constexpr std::string_view kPrefix = "crash-test:";
    if (!crash::crash_test_enabled() || text.size() <= 10 || !text.starts_with(kPrefix)) return false;
    // For "crash-test:hidden-x" the rest is "hidden-x", and the test receives it whole, window
    // word included. A rest with neither window word returns false with the window untouched, and
    // the text then reaches the ordinary "crash-test" entry.
    const std::string_view rest = text.substr(kPrefix.size());
    if (rest.size() < 7) return false;
    if (rest.starts_with("hidden-")) {
        hide_main_to_tray(window, root);
    } else if (rest.size() >= 10 && rest.starts_with("minimized-")) {
        root.ctx().command(Context::root(), window_command(WindowCommand::Minimize));
    } else {
        return false;
    }
    // The window is hidden or minimised before this call, so the test starts with the window
    // already asked into that state.
    crash::run_crash_test(rest);
    // The stall it sets is run by a frame: one comes when it is due, hidden or not.
    root.ctx().request_repaint_after(std::chrono::milliseconds(crash::kStallDelayMs + 1));
    return true;
}

// Names are compared whole and with letter case. The tables are static, so the returned pointer
// stays good after the call.
const NameEntry* find_entry(std::string_view name) {
    for (std::span<const NameEntry> table : {command_name_entries(), prepared_name_entries()})
        for (const NameEntry& e : table)
            if (e.name == name) return &e;
    if (!window_names_test_mode()) return nullptr;
    for (const NameEntry& e : test_mode_name_entries())
        if (e.name == name) return &e;
    return nullptr;
}

}  // namespace

bool window_names_test_mode() {
    return platform::offscreen_test_mode();
}

// An argument counts for two names: "rss:rules" sets the command's flag, which plain "rss" leaves
// false, and "theme" needs one to be a command at all. For the names in the tables above it is
// ignored.
std::optional<NamedCommand> command_for_window_name(std::string_view text) {
    const TwoWords split = split_two_words(text);
    const std::string_view name = split.first, argument = split.second;
    for (const auto& [n, kind] : kPlain)
        if (n == name) return NamedCommand{app::Command::plain(kind), false};
    for (const auto& [n, kind] : kOnFirst)
        if (n == name) return NamedCommand{app::Command::plain(kind), true};
    if (name == "rss") return NamedCommand{app::Command::flag(K::RssFeeds, argument == "rules"), false};
    if (name == "theme" && !argument.empty())
        return NamedCommand{app::Command::theme(std::string(argument)), false};
    return std::nullopt;
}

std::size_t options_page_for(std::string_view word) {
    for (const auto& [w, page] : kOptionsPages)
        if (w == word) return page;
    return 0;
}

void open_window_by_name(WindowModel& door, MainWindow& window, std::string_view text, Ui& root) {
    if (crash_test_prefix(window, text, root)) return;
    show_main_window(door, window, root);
    const TwoWords split = split_two_words(text);
    NameCall call{door, window, root, split.first, split.second};
    if (const std::vector<model::Item>& items = door.list().items(); !items.empty()) {
        // Pointers into the stored list, good only while that list does not change. An entry that
        // alters the list has to take the ids it needs beforehand.
        call.first = &items.front();
        call.last = &items.back();
    }
    if (const NameEntry* entry = find_entry(call.name)) {
        entry->run(call);
        return;
    }
    const std::optional<NamedCommand> named = command_for_window_name(text);
    if (!named) return;
    std::optional<std::uint64_t> target;
    if (named->on_first_download) {
        if (call.first == nullptr) return;
        target = call.first->id;
    }
    // Add magnet link opens Add torrent empty, as its menu entry does (the command alone opens nothing).
    if (named->command.kind == K::AddMagnet) open_add_torrent(door, root, std::nullopt);
    // The target stays empty unless the name is about the first download.
    run_window_command(door, window, named->command, target);
}

}  // namespace kzo::window
