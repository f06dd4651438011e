#include "app/core/intake/handoffs/incoming_links.hpp"

#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/handoffs/link_windows.hpp"
#include "app/core/intake/handoffs/new_address.hpp"
#include "app/core/intake/handoffs/window_links.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/links/api_actions.hpp"
#include "app/core/intake/links/drive_view.hpp"
#include "app/core/view/categories/categories.hpp"
#include "app/core/view/links/entered_address.hpp"
#include "app/core/view/links/handed_link.hpp"
#include "app/core/view/links/link_helpers.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/name_for.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ipc/capture_lists.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kLogTarget = "kzo_app::intake";
}  // namespace

bool take_site_list_request(const SettingsDoor& settings, const ipc::IpcRequest& request) {
    auto edit = [&](std::string model::Settings::*list, auto change) {
        change_settings(settings, [&](model::Settings& s) { s.*list = change(s.*list); });
    };
    // The excluded sites lose the entry the extension names; the panel's sites every entry for the host.
    if (request.panel_hide_site)
        edit(&model::Settings::video_panel_sites,
             [&](std::string_view list) { return ipc::add_site_to_list(list, *request.panel_hide_site); });
    else if (request.panel_show_site)
        edit(&model::Settings::video_panel_sites, [&](std::string_view list) {
            return ipc::remove_host_from_list(list, *request.panel_show_site);
        });
    else if (request.exclude_site)
        edit(&model::Settings::excluded_sites,
             [&](std::string_view list) { return ipc::add_site_to_list(list, *request.exclude_site); });
    else if (request.include_site)
        edit(&model::Settings::excluded_sites,
             [&](std::string_view list) { return ipc::remove_entry_from_list(list, *request.include_site); });
    else
        return false;
    return true;
}

std::optional<std::string> take_incoming_links(const LinkParts& links, ipc::IpcRequest request) {
    if (request.exit) {
        // The command runner takes a whole context; the parts make one.
        const CommandContext cmd{links.store, links.settings, links.reach,
                                 links.ports, links.tell,     links.saving};
        run_command(cmd, Command::plain(CommandKind::Exit));
        return std::nullopt;
    }
    // A video of Drive's viewer is the Drive file itself: a link, no longer a video page for a window.
    if (auto drive = drive_view_address(request)) {
        request.url = std::move(*drive);
        request.video_page.reset();
        request.video_direct = false;
    }
    if (!links.headless) return take_window_links(links, std::move(request));
    // Without windows the only window name that counts is a crash test's, which the face serves.
    if (request.show && request.show->starts_with("crash-test:")) {
        if (links.tell.face) links.tell.face->request_window(named_window(*request.show));
        return std::nullopt;
    }
    // The browser's site lists need no window: the choice is kept in the settings.
    if (take_site_list_request(links.settings, request)) return std::nullopt;
    // The face tells what it can of the download asked to be shown.
    if (request.show_download) {
        reveal_download(links.tell.face, links.store.list, *request.show_download);
        return std::nullopt;
    }
    if (request.start_queue)
        start_queue_downloads(links.store, links.settings.now(), links.ports, links.tell, 0);
    if (!request.url) return std::nullopt;
    const HandedLink link = read_handed_link(request);
    if (took_new_address(links.starter(), link, request)) return std::nullopt;
    std::string answer = check_add_request(links.starter(), links.tell, links.folders, std::move(request),
                                           link.address, std::nullopt);
    log::info(kLogTarget, "headless: added: " + answer + " (" + link.source + ")");
    return answer;
}

bool took_new_address(const Starter& st, const HandedLink& link, const ipc::IpcRequest& request) {
    return link.is_web() && take_new_address(st, link.text, request);
}

std::uint64_t add_waiting_link(const Store& store, const SettingsDoor& settings, SystemPort& system,
                               const std::filesystem::path& default_download_folder,
                               const WaitingLink& link) {
    bool named = link.file_name && !link.file_name->empty();
    std::string name = named ? *link.file_name : engine::file_name_for(link.url);
    // A proposed name is cut as the address's name is: the extension stays.
    std::string safe = engine::safe_name_keeping_extension_or_empty(name);
    if (safe.empty()) safe = engine::safe_file_name(name);
    model::CategoryKind category = system.category_for_file_name(safe).value_or(model::CategoryKind{});
    model::CategoryKind folder_of = settings.now().one_folder ? model::CategoryKind{} : category;
    fs::path folder = category_folder(settings.now(), folder_of, default_download_folder);
    std::string fitted = engine::fitted_name(folder, safe);

    // The one add path: a private window's link follows the settings as every other add does, and the
    // request's checksum and answer details stay with the item. Whatever brought it, a link kept at
    // closing is labelled as the browser's.
    ipc::IpcRequest request = link.request;
    request.url = link.url;
    const std::optional<std::uint64_t> size = request.size;
    NewDownload download{link.url, folder / fitted, category,           {},
                         size,     link.login,      std::move(request), SourceLabel::Browser};
    std::uint64_t id = add_to_list(store, settings, std::move(download), [&](model::Item& item) {
        if (!item.referer) item.referer = link.referer;
        if (!item.page) item.page = link.page;
        item.name_from_url = !named;
        item.number_at_start = true;
    });
    store.list.append_to_queue(0, id);
    return id;
}

}  // namespace kzo::app
