#include "app/core/view/commands/start_helpers.hpp"

#include <algorithm>
#include <variant>

#include "engine/net/addresses/typed_proxy.hpp"
#include "engine/net/http/header_fields.hpp"
#include "i18n/translate.hpp"
#include "model/site_rules.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

std::optional<StartRequest> start_request_from_item(const LiveItem* item) {
    if (!item) return std::nullopt;
    StartRequest out;
    if (item->memory.request) out.request = *item->memory.request;
    out.own_limit = item->item.own_limit;
    out.url = item->item.url;
    out.login = item->memory.login;
    out.checksum = item->item.checksum;
    out.direct = item->item.direct;
    return out;
}

std::optional<std::string> check_browser_proxy(const model::Settings& settings, std::string_view address,
                                               bool proxy_login) {
    const model::SiteSettings site =
        model::site_settings_for(settings.site_rules, settings.conn_exceptions, address);
    const bool rule_decides = !std::holds_alternative<model::ProxyUndecided>(site.proxy);
    if (rule_decides || !settings.proxy_from_browser || !proxy_login) return std::nullopt;
    return std::string(
        i18n::translate("the browser's proxy (a VPN or proxy extension) asks for a login only that extension "
                        "has: use the VPN's "
                        "own app, or choose its network adapter in Options → Proxy / Socks"));
}

std::optional<model::OwnRequest> item_own_request(const model::Item* item) {
    if (!item) return std::nullopt;
    return item->own;
}

void add_custom_headers(net::HeaderPairs& headers, std::optional<std::string>& user_agent,
                        std::span<const model::HeaderPair> lines) {
    for (const auto& [name, value] : lines) {
        if (platform::equal_ignoring_ascii_case(name, "user-agent")) {
            user_agent = value;
            continue;
        }
        if (net::is_reserved_header(name)) continue;
        if (!net::valid_header_name(name) || !net::valid_header_value(value)) continue;
        net::put_header(headers, name, value);
    }
}

void apply_own_request(const model::OwnRequest& own, net::HeaderPairs& headers,
                       engine::DownloadOptions& options, std::uint32_t max_connections) {
    std::optional<std::string> line_agent;
    add_custom_headers(headers, line_agent, own.headers);
    if (own.user_agent)
        engine::set_user_agent(options, *own.user_agent);
    else if (line_agent)
        engine::set_user_agent(options, *line_agent);

    if (own.connections)
        options.connections = *own.connections == 0 ? 1 : std::min(*own.connections, max_connections);

    if (own.proxy) {
        if (own.proxy->empty()) {
            options.connection.proxy = net::NoProxy{};
        } else if (auto address = net::parse_proxy_address(*own.proxy)) {
            net::ManualProxy proxy;
            proxy.url = address->address;
            // A login written in the download's own proxy address is that proxy's; any other is dropped.
            if (address->has_login()) {
                proxy.user = address->user;
                proxy.password = address->password;
            }
            proxy.http = true;
            proxy.https = true;
            options.connection.proxy = std::move(proxy);
        }
    }
}

std::optional<Login> site_login_for(std::span<const model::SiteLogin> logins, const net::Url& address) {
    if (address.host().empty()) return std::nullopt;
    auto found = model::match_site_login(logins, address.parts());
    if (!found) return std::nullopt;
    return Login{found->user, found->password};
}

std::uint32_t site_settings_for_download(const model::Settings& settings, std::string_view address) {
    const model::SiteSettings site =
        model::site_settings_for(settings.site_rules, settings.conn_exceptions, address);
    const std::uint32_t n = site.connections.value_or(settings.max_connections);
    if (n == 0) return 1;
    return std::min(n, settings.many_connections ? kManyConnectionsCap : kConnectionsCap);
}

namespace {

std::string lower_dest(const model::Item& item) {
    return platform::to_ascii_lower(platform::lossy_utf8(item.dest.string()));
}

}  // namespace

const LiveItem* find_part_file_owner(const LiveItem* item, std::span<const LiveItem> list, std::uint64_t id) {
    if (!item) return nullptr;
    const std::string dest = lower_dest(item->item);
    for (const LiveItem& other : list) {
        if (other.item.id == id || other.item.id == item->item.id) continue;
        if (lower_dest(other.item) != dest) continue;
        if (other.memory.running || !other.item.number_at_start) return nullptr;
    }
    return item;
}

LiveItem item_snapshot(const LiveItem& from) {
    const model::Item& item = from.item;
    LiveItem out;
    out.item.id = item.id;
    out.item.url = item.url;
    out.item.dest = item.dest;
    out.item.category = item.category;
    out.item.file_name = item.file_name;
    out.item.status = item.status;
    out.item.downloaded = item.downloaded;
    out.item.video = item.video;
    out.item.torrent = item.torrent;
    out.item.gallery = item.gallery;
    out.item.zip = item.zip;
    out.item.remote = item.remote;
    out.item.written_files = item.written_files;
    out.item.preexisting_folder = item.preexisting_folder;
    out.item.number_at_start = item.number_at_start;
    if (item.status == model::DownloadStatus::Downloading) out.memory.live_bytes = from.memory.live_bytes;
    out.memory.kept_part = from.memory.kept_part;
    out.memory.in_use = from.memory.running || from.memory.in_use;
    return out;
}

bool in_folder(std::uint64_t id, const std::optional<std::filesystem::path>& folder, const LiveItem& item) {
    if (item.item.id == id) return false;
    const std::filesystem::path parent = item.item.dest.parent_path();
    if (parent.empty()) return !folder.has_value();
    return folder && *folder == parent;
}

}  // namespace kzo::app
