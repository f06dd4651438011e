#include "app/core/intake/handoffs/window_links.hpp"

#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/handoffs/file_info_links.hpp"
#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/intake/handoffs/link_windows.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/links/api_actions.hpp"
#include "app/core/intake/links/download_rows.hpp"
#include "app/core/intake/links/link_duplicate.hpp"
#include "app/core/intake/links/page_links.hpp"
#include "app/core/view/categories/categories.hpp"
#include "app/core/view/links/handed_link.hpp"
#include "app/core/view/links/link_helpers.hpp"
#include "app/core/view/list/address_login.hpp"
#include "engine/net/addresses/url.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"

#include <algorithm>
#include <thread>

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::intake";

void ask_window(const std::shared_ptr<AppFace>& face, WindowRequest request) {
    if (face) face->request_window(request);
}

// A page's links, whole, into the link grabber.
void open_page_links(
    const std::function<void(const std::vector<FoundLink>&, std::string_view)>& open_link_grabber,
    const ipc::IpcRequest& request) {
    std::vector<FoundLink> links =
        page_link_entries(request.links, request.referer, request.cookies, request.user_agent,
                          request.is_private, request.page_images);
    const auto pictures = std::ranges::count_if(links, &FoundLink::page_image);
    if (!request.page_images.empty())
        log::info(kLogTarget, "browser integration: a page's " + std::to_string(links.size()) + " links, " +
                                  std::to_string(pictures) + " of them pictures located on it");
    if (open_link_grabber) open_link_grabber(links, i18n::translate("Links from the browser"));
}

// The steps that end in a window or in nothing; true when the request is done with.
bool take_window_steps(const LinkParts& links, ipc::IpcRequest& request) {
    if (request.startup || request.hidden) return true;
    if (request.show) {
        ask_window(links.tell.face, {WindowKind::Main});
        ask_window(links.tell.face, named_window(*request.show));
        return true;
    }
    if (request.video_direct && request.video_page) {
        request.url = request.video_page;
        request.silent = true;
    } else if (request.video_page) {
        // Kept for the window only, and only a few: a window that never comes takes none.
        std::vector<ipc::IpcRequest>& pages = links.intake.video_pages;
        if (!links.headless) pages.push_back(request);
        if (pages.size() > 8) pages.erase(pages.begin());
        ask_window(links.tell.face, {WindowKind::Video});
        return true;
    }
    if (take_site_list_request(links.settings, request)) return true;
    if (request.show_download) {
        ask_window(links.tell.face, {WindowKind::Main});
        reveal_download(links.tell.face, links.store.list, *request.show_download);
        return true;
    }
    if (request.links_part) {
        PartOutcome outcome =
            gather_page_links(links.intake.page_parts, request, links.store.clock->steady_now());
        if (auto* waiting = std::get_if<PartsWaiting>(&outcome)) {
            log::debug(kLogTarget, "browser integration: " + std::to_string(waiting->filled) + " of " +
                                       std::to_string(waiting->count) + " parts of a page's links");
            return true;
        }
        if (!std::holds_alternative<PartsComplete>(outcome)) return true;
        request = std::move(std::get<PartsComplete>(outcome).request);
        if (request.links.empty()) return true;
    }
    if (!request.links.empty()) {
        open_page_links(links.open_link_grabber, request);
        return true;
    }
    return false;
}

// A link handed to the window is not lost to a queue or category it does not know: it goes to the main
// queue, and to the category its file name gives.
void forget_unknown_places(const ListState& list, const model::Settings& settings, ipc::IpcRequest& request) {
    if (request.queue && queue_by_name(list.queues(), *request.queue) == 0) request.queue.reset();
    if (request.category && !category_named(settings, *request.category)) request.category.reset();
}

// A .torrent file handed in goes to a debrid account that takes torrents, as a magnet does; without one it
// waits for the Add torrent window.
std::optional<std::string> torrent_file_to_debrid(const std::shared_ptr<AppFace>& face,
                                                  const CorePorts& ports, const model::Settings& settings,
                                                  const ipc::IpcRequest& request, const HandedLink& link) {
    if (!settings.debrid_on || !settings.debrid_torrents || link.is_web()) return std::nullopt;
    const std::filesystem::path file(link.text);
    if (!file.is_absolute()) return std::nullopt;
    TorrentRequest torrent;
    torrent.torrent_file = file;
    torrent.later = request.later;
    torrent.debrid_only = true;
    if (!ports.torrents->add_torrent_request(std::move(torrent))) return std::nullopt;
    std::string answer = write_added_answer(AddedAnswer{std::nullopt, true});
    log::info(kLogTarget, "added: " + answer + " (" + link.source + ")");
    // No window of its own follows: the new download is shown in the list.
    ask_window(face, {WindowKind::Main});
    return answer;
}

// The console's add that no window is to take is checked and carried out here, so the console hears its
// real outcome: a silent torrent, and a text that is no web address (refused).
std::optional<std::string> console_add_at_once(const LinkParts& links, ipc::IpcRequest& request,
                                               const HandedLink& link) {
    if (request.client != ipc::kConsoleClient || !request.url) return std::nullopt;
    const bool torrent = link.kind == LinkKind::Torrent || link.kind == LinkKind::Magnet;
    if (torrent ? !request.silent : link.is_web()) return std::nullopt;
    std::string answer = check_add_request(links.starter(), links.tell, links.folders, std::move(request),
                                           link.address, std::nullopt);
    log::info(kLogTarget, "added: " + answer + " (" + link.source + ")");
    return answer;
}

}  // namespace

std::string clipboard_error_debug(const ClipboardError& error) {
    if (error.kind == ClipboardError::Kind::Unsupported) return "Unsupported";
    std::string quoted = "\"";
    for (char c : error.text) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    return "Failed(" + quoted + "\")";
}

void log_clipboard_failure(const std::filesystem::path& file, const ClipboardError& error) {
    log::warn("kzo_app::fileclip",
              "clipboard: " + file.string() + " not copied (" + clipboard_error_debug(error) + ")");
}

void freeze_forever() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

std::optional<std::string> take_window_links(const LinkParts& links, ipc::IpcRequest request) {
    if (take_window_steps(links, request)) return std::nullopt;
    forget_unknown_places(links.store.list, links.settings.now(), request);
    if (request.start_queue)
        start_queue_downloads(links.store, links.settings.now(), links.ports, links.tell, 0);
    const HandedLink link = read_handed_link(request);
    if (auto answer = console_add_at_once(links, request, link)) return answer;
    if (link.kind == LinkKind::Torrent || link.kind == LinkKind::Magnet) {
        // A magnet goes to a debrid account that takes torrents as a request's magnet does; without one it
        // waits for the Add torrent window like any other, never added at once.
        if (links.settings.now().debrid_on && links.settings.now().debrid_torrents &&
            link.kind == LinkKind::Magnet) {
            auto added = add_requested_download(links.starter(), links.tell, links.folders, request,
                                                std::nullopt, true);
            if (added || added.error().code != "unsupported") {
                std::string answer = added
                                         ? write_added_answer(*added)
                                         : answer_error_with_code(added.error().code, added.error().message);
                log::info(kLogTarget, "added: " + answer + " (" + link.source + ")");
                if (added) ask_window(links.tell.face, {WindowKind::Main});
                return answer;
            }
        }
        if (auto answer =
                torrent_file_to_debrid(links.tell.face, links.ports, links.settings.now(), request, link))
            return answer;
        // The user chooses its files, folder and name in the Add torrent window, which looks it up.
        log::info(kLogTarget, "add torrent: " + link.source);
        WindowRequest asked{WindowKind::AddTorrent, std::nullopt, link.text};
        asked.request = std::move(request);
        ask_window(links.tell.face, std::move(asked));
        return std::nullopt;
    }
    if (!link.is_web()) {
        // A bare start of the program brings its window forward.
        if (!request.start_queue) ask_window(links.tell.face, {WindowKind::Main});
        return std::nullopt;
    }
    if (!request.silent && open_listing_in_grabber(links.open_link_grabber, links.tell.face, request, link))
        return std::nullopt;
    if (took_new_address(links.starter(), link, request)) return std::nullopt;
    // Refused before the duplicate rule can replace the download it names: a refused link takes nothing.
    if (auto refused = add_refusal(links.folders.downloads_folder_override, links.settings.now(),
                                   links.folders.default_download_folder, request)) {
        std::string answer = answer_error_with_code(refused->code, refused->message);
        log::info(kLogTarget, "added: " + answer + " (" + link.source + ")");
        return answer;
    }
    // The list holds addresses without their logins: one typed with a login is the same address.
    if (!check_link_duplicate(links.intake, links.starter(), links.tell, links.completion, links.tick,
                              split_address_login(*link.address).url, request))
        return std::nullopt;
    // The user says where it goes and when, in its Download File Info window.
    if (!request.later && links.settings.now().show_start_dialog && !request.silent) {
        open_file_info(links.intake, links.tell.face, std::move(request));
        return std::nullopt;
    }
    const bool queued = request.later || links.settings.now().show_start_dialog
                            ? request.later
                            : links.settings.now().only_add_to_queue;
    request.later = queued;
    // A login written in the address goes with the download, held by the running program only.
    AddressLogin split = split_address_login(*link.address);
    if (split.login) request.url = split.url;
    std::string answer = check_add_request(links.starter(), links.tell, links.folders, std::move(request),
                                           link.address, std::move(split.login));
    log::info(kLogTarget, "added: " + answer + " (" + link.source + ")");
    return answer;
}

}  // namespace kzo::app
