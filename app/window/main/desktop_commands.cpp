#include "app/window/main/desktop_commands.hpp"

#include <system_error>

#include "app/core/commands/dispatcher.hpp"
#include "app/core/desktop_files.hpp"
#include "app/core/intake/incoming_links.hpp"
#include "app/core/list/event_log.hpp"
#include "app/core/update/report.hpp"
#include "app/window/door/core_window_model.hpp"
#include "app/window/main/start/renderer_choice.hpp"
#include "app/window/main/themes_folder.hpp"
#include "i18n/active_language.hpp"
#include "i18n/translate.hpp"
#include "ipc/data_folder.hpp"
#include "platform/desktop_open.hpp"
#include "platform/log.hpp"
#include "platform/open_address.hpp"
#include "platform/text.hpp"
#include "platform/thread.hpp"
#include "ui/theme/theme_loader.hpp"

namespace kzo::ui {

namespace {

namespace fs = std::filesystem;
using K = app::CommandKind;

constexpr std::string_view kTarget = "kzo_app::app";

// The folder is made first (a failure is left to the desktop's own message), then opened on a "launch"
// thread: the desktop may take a while to answer.
void open_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    platform::spawn_named("launch", [folder] {
        const auto result = platform::open_with_desktop(folder);
        if (result.outcome != platform::FileActionOutcome::Done)
            log::warn(kTarget, "open folder " + platform::lossy_utf8(folder.string()) + ": " + result.error);
    });
}

// The file of the one download a command is about, when it is in the list.
const model::Item* single_item(app::AppCore& app, std::optional<std::uint64_t> target) {
    const auto id = app::single_target(app.command_context(), target);
    return id ? app.find_item(*id) : nullptr;
}

void choose_language(WindowModel& door, const std::optional<std::string>& code) {
    door.change_settings([&](model::Settings& s) {
        s.language = code;
        s.language_asked = true;
    });
    i18n::apply_language_choice(code ? std::optional<std::string_view>(*code) : std::nullopt);
    door.repaint()();
}

bool run_file_action(app::AppCore& app, const app::Command& command, std::optional<std::uint64_t> target) {
    const model::Item* item = single_item(app, target);
    if (item == nullptr) return true;
    if (command.kind == K::OpenWith)
        app::open_with_on_thread(item->dest, item->moved_away);
    else
        app::show_in_folder_on_thread(item->dest, item->moved_away);
    return true;
}

}  // namespace

std::string help_page_address(std::string_view page) {
    std::string address = app::report_facts().repository;
    while (address.ends_with("/")) address.pop_back();
    if (page.empty()) return address;
    return address + "/blob/main/docs/" + std::string(page);
}

bool run_desktop_command(app::AppCore& app, const app::Command& command,
                         std::optional<std::uint64_t> target) {
    switch (command.kind) {
        case K::HelpPage:
            if (const auto* page = std::get_if<std::string>(&command.payload))
                (void)platform::open_address(help_page_address(*page));
            return true;
        case K::Support:
            (void)platform::open_address(help_page_address(""));
            return true;
        case K::OpenWith:
        case K::OpenFolder:
            return run_file_action(app, command, target);
        case K::Browse:
            if (const auto* kind = std::get_if<model::CategoryKind>(&command.payload))
                open_folder(app::category_save_folder(*app.settings, *kind, app.default_download_folder));
            return true;
        case K::OpenThemesFolder:
            if (const auto folder = theme::themes_folder()) open_folder(*folder);
            return true;
        case K::DrawWith:
            if (const auto* kind = std::get_if<model::RendererKind>(&command.payload))
                CoreWindowModel(app).draw_next_start_with(*kind, false);
            return true;
        case K::SoftwareRenderer:
            // Mesa's llvmpipe comes with the system's OpenGL: there is nothing to fetch first.
            CoreWindowModel(app).draw_next_start_with(model::RendererKind::OpenGl, true);
            return true;
        case K::RefreshAddress:
            refresh_download_address(app, target);
            return true;
        case K::Language:
            if (const auto* code = std::get_if<std::optional<std::string>>(&command.payload)) {
                CoreWindowModel door(app);
                choose_language(door, *code);
            }
            return true;
        default:
            return false;
    }
}

std::optional<std::string> download_address(const model::Item& item) {
    if (item.page && !item.page->empty()) return *item.page;
    if (item.referer && !item.referer->empty()) return *item.referer;
    if (!item.url.empty()) return item.url;
    return std::nullopt;
}

void refresh_download_address(app::AppCore& app, std::optional<std::uint64_t> target) {
    const app::CommandContext ctx = app.command_context();
    const std::optional<std::uint64_t> id = app::single_target(ctx, target);
    model::Item* item = id ? app.find_item(*id) : nullptr;
    if (item == nullptr) return;
    const std::optional<std::string> address = download_address(*item);
    if (!app.jobs.has_task(*id) && item->status != model::DownloadStatus::Complete &&
        !item->waits_for_address) {
        app::add_log_line(*item, i18n::translate("Waiting for a new address from the browser"));
        item->waits_for_address = true;
        app.mark_list_changed();
    }
    if (address) (void)platform::open_address(*address);
    app::run_command(ctx, app::Command::plain(K::Properties), *id);
}

void open_download_file(app::AppCore& app, std::uint64_t id) {
    const model::Item* item = app.find_item(id);
    if (item == nullptr || item->status != model::DownloadStatus::Complete) return;
    (void)app.services->open_file(item->dest, item->moved_away);
}

}  // namespace kzo::ui
