#include "app/core/intake/handoffs/new_address.hpp"

#include <algorithm>

#include "app/core/commands/command_context.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/tick/run_refresh.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/name_for.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/part/resume_state.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::intake";

bool ordinary_download(const model::Item& item) {
    return !item.torrent && !item.video && !item.gallery && !item.zip && !item.package;
}

std::string host_or_mark(std::string_view url) {
    auto parsed = net::Url::parse(url);
    return parsed && !parsed->host().empty() ? parsed->host() : std::string("?");
}

}  // namespace

bool may_take_waiting_address(const ipc::IpcRequest& request) {
    return request.browser_handoff && !request.from_remote && !request.is_private && !request.post;
}

std::optional<AddressCandidate> new_address_candidate(std::string_view url, const ipc::IpcRequest& request) {
    if (!may_take_waiting_address(request)) return std::nullopt;
    AddressCandidate candidate;
    candidate.url = std::string(url);
    candidate.size = request.size;
    candidate.domain = registrable_domain(url);
    if (request.name && !request.name->empty()) {
        candidate.file_name = engine::safe_name_keeping_extension_or_empty(*request.name);
        if (candidate.file_name.empty()) candidate.file_name = engine::safe_file_name(*request.name);
    } else {
        engine::NamingHints hints;
        hints.mime = request.mime;
        hints.video_title = request.video_title;
        candidate.file_name = engine::file_name_for(url, &hints);
    }
    if (request.page_url) candidate.page_domain = registrable_domain(*request.page_url);
    return candidate;
}

std::optional<AddressMatch> download_matches_new_address(const AddressCandidate& candidate,
                                                         const model::Item& download, bool running) {
    if (!download.waits_for_address || running || download.status == model::DownloadStatus::Complete ||
        download.private_window || !ordinary_download(download))
        return std::nullopt;
    if (download.url == candidate.url) return std::nullopt;
    const auto domain = registrable_domain(download.url);
    const bool same_site = domain && candidate.domain && *domain == *candidate.domain;
    const auto page_domain = download.page ? registrable_domain(*download.page) : std::nullopt;
    const bool same_page_site =
        page_domain && candidate.page_domain && *page_domain == *candidate.page_domain;
    if (!same_site && !same_page_site) return std::nullopt;
    const bool sizes_known = candidate.size && download.size;
    if (sizes_known && *candidate.size != *download.size) return std::nullopt;
    if (candidate.file_name.empty() ||
        platform::to_ascii_lower(candidate.file_name) != platform::to_ascii_lower(download.file_name))
        return std::nullopt;
    return AddressMatch{sizes_known ? 2 : 1, download.id};
}

std::optional<StatusChange> set_download_address(model::Item& download, const std::string& url) {
    download.replace_file.reset();
    download.url = url;
    download.error.reset();
    download.waits_for_address = false;
    if (download.status != model::DownloadStatus::Error) return std::nullopt;
    return StatusChange{model::DownloadStatus::Stopped, "a new address"};
}

void update_resume_address(const std::filesystem::path& target, const std::string& url) {
    const std::filesystem::path side = engine::resume_file_path(target);
    auto state = engine::read_resume_state(side);
    if (!state) return;
    state->url = url;
    state->final_url.reset();
    if (auto saved = engine::save_resume_state(*state, side); !saved)
        log::warn(kLogTarget,
                  "the new address could not be written to the resume file: " + saved.error().text);
}

bool take_new_address(const Starter& st, const std::string& url, const ipc::IpcRequest& request) {
    // A console's or a phone's add never takes a waiting download's place: it looks at no download, which in
    // a long list was most of an add's work. Most browser links find none waiting either: the candidate is
    // made only when one waits.
    if (!may_take_waiting_address(request) ||
        std::ranges::none_of(st.store.list.items(), &model::Item::waits_for_address))
        return false;
    const auto candidate = new_address_candidate(url, request);
    if (!candidate) return false;
    std::optional<AddressMatch> best;
    for (const model::Item& item : st.store.list.items()) {
        if (!item.waits_for_address) continue;
        const LiveItem live = live_item(st.store, item);
        // A download whose own request came from a private window keeps away from every other window's link.
        if (live.memory.request && live.memory.request->is_private) continue;
        auto match = download_matches_new_address(*candidate, item, live.memory.running);
        if (match &&
            (!best || match->score > best->score || (match->score == best->score && match->id > best->id)))
            best = match;
    }
    if (!best) return false;
    const model::Item* item = st.store.list.find_item(best->id);
    if (!item) return false;
    // The new request's cookies, agent and page go with the download from now on.
    st.store.commands.starting.memory[item->id].request = request;
    std::optional<StatusChange> status;
    st.store.list.edit(item->id, [&](model::Item& held) {
        add_log_line(
            held,
            i18n::format_named(i18n::translate("New address from the browser ({host}): going on from it"),
                               {{"host", host_or_mark(url)}}),
            *st.store.clock);
        held.referer = request.referer;
        if (request.page_url && !request.page_url->empty()) held.page = request.page_url;
        if (request.size || request.mime) held.direct = true;
        status = set_download_address(held, url);
    });
    if (status) st.store.list.set_status(item->id, *status);
    // Written before the resume reads the side file: a resume that found the old address there would start
    // over.
    if (!item->dest.empty()) update_resume_address(item->dest, url);
    log::info(kLogTarget, "download " + std::to_string(item->id) + " takes a new address from the browser");
    start_download(st, item->id, false);
    return true;
}

}  // namespace kzo::app
