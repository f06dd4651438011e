/*
 * Carries out the commands that act on the desktop or on the whole program instead of the list.
 * run_desktop_command picks a branch by the command's kind and reads the payload type that kind
 * expects. Commands about one download pass through single_download first, so with no single
 * listed download they end without effect. Opening files, folders and addresses is left to
 * door.main_window(); the language choice is saved, applied and repainted here.
 */
#include "app/window/main/desktop_commands.hpp"

#include "app/core/view/commands.hpp"
#include "app/core/view/desktop.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/help_pages.hpp"
#include "app/window/main/list/open_requests.hpp"
#include "app/window/main/looks/themes_folder.hpp"
#include "i18n/active_language.hpp"

namespace kzo::window {

namespace {

using K = app::CommandKind;

// The repaint comes last, so the next frame is drawn after the new language is in force. An empty
// code is a choice too: it is stored as no language, and language_asked is set all the same.
void choose_language(WindowModel& door, const std::optional<std::string>& code) {
    door.change_settings([&](model::Settings& s) {
        s.language = code;
        s.language_asked = true;
    });
    i18n::apply_language_choice(code ? std::optional<std::string_view>(*code) : std::nullopt);
    door.repaint()();
}

// The one download a command is about (the row menu's, else the only selected one), when it is in the list.
std::optional<std::uint64_t> single_download(const WindowModel& door, std::optional<std::uint64_t> target) {
    // The id may name a download that has since left the list. The lookup after it lets
    // refresh_download_address use find_item's result without a null check of its own.
    const auto id = app::single_target(door.list().selection, target);
    if (!id || door.find_item(*id) == nullptr) return std::nullopt;
    return id;
}

void run_file_action(WindowModel& door, const app::Command& command, std::optional<std::uint64_t> target) {
    const auto id = single_download(door, target);
    if (!id) return;
    door.main_window().open_download_file(*id, command.kind == K::OpenWith
                                                   ? MainDoor::FileAction::OpenWith
                                                   : MainDoor::FileAction::ShowInFolder);
}

}  // namespace

std::string help_page_address(std::string_view page) {
    return help_page_url(page, i18n::active_language_code());
}

// True means that the kind belongs here, not that something happened: a payload of the wrong type
// or a missing target still gives true.
bool run_desktop_command(WindowModel& door, const app::Command& command,
                         std::optional<std::uint64_t> target) {
    switch (command.kind) {
        case K::HelpPage:
            if (const auto* page = std::get_if<std::string>(&command.payload))
                open_installed_help(door, *page);
            return true;
        case K::Support:
            door.main_window().open_web_address(help_page_address(""));
            return true;
        case K::OpenWith:
        case K::OpenFolder:
            run_file_action(door, command, target);
            return true;
        case K::Browse:
            if (const auto* kind = std::get_if<model::CategoryKind>(&command.payload))
                door.main_window().open_folder(door.main_window().category_folder(*kind));
            return true;
        case K::OpenThemesFolder:
            if (const auto folder = themes_folder()) door.main_window().open_folder(*folder);
            return true;
        case K::DrawWith:
            if (const auto* kind = std::get_if<model::RendererKind>(&command.payload))
                door.draw_next_start_with(*kind, false);
            return true;
        case K::SoftwareRenderer:
            // Its window looks for Mesa's driver first; only one that is there is chosen.
            door.request_window({app::WindowKind::Renderer});
            return true;
        case K::RefreshAddress:
            refresh_download_address(door, target);
            return true;
        case K::Language:
            // Two levels of absence: a null pointer means the payload is no language choice and
            // nothing changes, while a pointer to an empty optional is a real choice of no fixed
            // language.
            if (const auto* code = std::get_if<std::optional<std::string>>(&command.payload))
                choose_language(door, *code);
            return true;
        default:
            return false;
    }
}

std::optional<std::string> download_address(const model::Item& item) {
    // An empty string counts as absent: an item with an empty page and a filled referer gives the
    // referer.
    if (item.page && !item.page->empty()) return *item.page;
    if (item.referer && !item.referer->empty()) return *item.referer;
    if (!item.url.empty()) return item.url;
    return std::nullopt;
}

void refresh_download_address(WindowModel& door, std::optional<std::uint64_t> target) {
    const auto id = single_download(door, target);
    if (!id) return;
    // Copied out before the item is told to wait, so the address opened is the one known before
    // that call.
    const std::optional<std::string> address = download_address(*door.find_item(*id));
    door.main_window().wait_for_new_address(*id);
    if (address) door.main_window().open_web_address(*address);
    // The properties window is asked for even when there was no address to open.
    door.run(app::Command::plain(K::Properties), *id);
}

void open_asked_download(WindowModel& door, Context& ctx, std::uint64_t id) {
    const model::Item* item = door.find_item(id);
    if (item == nullptr) return;
    // Every status but Complete, a stopped or failed download included, goes to open_download.
    if (item->status == model::DownloadStatus::Complete)
        door.main_window().open_download_file(id, MainDoor::FileAction::FollowedOpen);
    else
        open_download(door, ctx, id);
}

}  // namespace kzo::window
