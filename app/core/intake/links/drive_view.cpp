#include "app/core/intake/links/drive_view.hpp"

#include <algorithm>
#include <string_view>

#include "app/core/view/links/link_helpers.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/sites/google_drive.hpp"
#include "engine/sites/site_addresses.hpp"
#include "ipc/form_encoding.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

bool on_google_host(const net::Url& url) {
    const std::string host = platform::to_ascii_lower(url.host());
    return std::ranges::any_of(engine::sites::kGoogleDomainSuffixes,
                               [&](std::string_view suffix) { return host.ends_with(suffix); });
}

bool is_drive_id(std::string_view value) {
    return value.size() >= 25 && std::ranges::all_of(value, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
           });
}

}  // namespace

std::optional<std::string> drive_view_address(const ipc::IpcRequest& request) {
    if (!request.video_page) return std::nullopt;
    const std::string& page = *request.video_page;
    if (is_drive_file_address(page)) return page;
    auto url = net::Url::parse(page);
    if (!url || url->host().empty() || !on_google_host(*url)) return std::nullopt;
    std::optional<std::string> id;
    std::optional<std::string> authuser;
    for (const ipc::FormPair& pair : ipc::form_pairs(url->query().value_or(""))) {
        if (!id && (pair.key == "docid" || pair.key == "driveid") && is_drive_id(pair.value)) id = pair.value;
        if (!authuser && pair.key == "authuser" && !pair.value.empty()) authuser = pair.value;
    }
    if (id) {
        std::string view = engine::sites::SiteAddresses{}.drive + "file/d/" + *id + "/view";
        if (authuser) view += "?authuser=" + ipc::form_encode(*authuser);
        return view;
    }
    if (request.referer && is_drive_file_address(*request.referer)) return *request.referer;
    return std::nullopt;
}

}  // namespace kzo::app
