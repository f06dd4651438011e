/*
 * Turns a text such as "theme:classic" into a command and runs it on the main window. The text is
 * split at its first colon, the name is looked up in two fixed tables and then among the names
 * that read an argument, and the result goes to run_window_command. The lookup touches no program
 * state; the opening step alone reads the download list.
 */
#include "app/ui/main/window_names.hpp"

#include <utility>

#include "app/ui/main/window_commands.hpp"

namespace kzo::ui {

namespace {

using K = app::CommandKind;

// An argument after one of these is ignored: "options:x" gives the same command as "options".
constexpr std::pair<std::string_view, K> kPlain[] = {
    {"addurl", K::AddUrl},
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

constexpr std::pair<std::string_view, K> kOnFirst[] = {
    {"delete", K::Remove},
    {"properties", K::Properties},
    {"checksum", K::VerifyChecksum},
    {"test-archive", K::TestArchive},
    {"add-trackers", K::TorrentAddTrackers},
    {"torrent-files", K::TorrentFiles},
};

}  // namespace

std::optional<NamedCommand> command_for_window_name(std::string_view text) {
    // With no colon, find gives npos and substr(0, npos) takes the whole text. Later colons stay
    // in the argument.
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const std::string_view argument =
        colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    for (const auto& [n, kind] : kPlain)
        if (n == name) return NamedCommand{app::Command::plain(kind), false};
    for (const auto& [n, kind] : kOnFirst)
        if (n == name) return NamedCommand{app::Command::plain(kind), true};
    // Any argument but "rules", or none, still gives the command, with its flag false.
    if (name == "rss") return NamedCommand{app::Command::flag(K::RssFeeds, argument == "rules"), false};
    // "theme" and "theme:" both fall through to none.
    if (name == "theme" && !argument.empty())
        return NamedCommand{app::Command::theme(std::string(argument)), false};
    return std::nullopt;
}

void open_window_by_name(app::AppCore& app, MainWindow& window, std::string_view text) {
    const std::optional<NamedCommand> named = command_for_window_name(text);
    if (!named) return;
    std::optional<std::uint64_t> target;
    if (named->on_first_download) {
        // Tested before front(), which is undefined on an empty list.
        if (app.items.empty()) return;
        target = app.items.front().id;
    }
    run_window_command(app, window, named->command, target);
}

}  // namespace kzo::ui
