#pragma once
// The small decisions a start takes from a list download: what it copies of the item, the refusal of a
// browser proxy the program cannot sign in to, the download's own request settings laid over the options,
// header lines, the site login and connection count of an address, whose part file a restart may continue,
// and the lasting copy of an item handed to work off the owning thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/list/live_item.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/request/options.hpp"
#include "ipc/request.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// What a start takes from one item.
struct StartRequest {
    ipc::IpcRequest request;
    std::optional<std::uint64_t> own_limit;
    std::string url;
    std::optional<Login> login;
    std::optional<model::Hash> checksum;
    bool direct = false;
};

// Connection counts are capped at this with `many_connections` on, else at the lower one.
inline constexpr std::uint32_t kManyConnectionsCap = 128;
inline constexpr std::uint32_t kConnectionsCap = 32;

std::optional<StartRequest> start_request_from_item(const LiveItem* item);

// The translated refusal when the browser's proxy needs a login only its extension has and nothing else
// decides the proxy for the address; none otherwise.
std::optional<std::string> check_browser_proxy(const model::Settings& settings, std::string_view address,
                                               bool proxy_login);

std::optional<model::OwnRequest> item_own_request(const model::Item* item);

// Lays the download's own header lines, User-Agent, connection count and proxy over the request headers and
// the options. `max_connections` is the cap of the `many_connections` setting.
void apply_own_request(const model::OwnRequest& own, net::HeaderPairs& headers,
                       engine::DownloadOptions& options, std::uint32_t max_connections);

// Header lines into the header map: a "user-agent" line sets `user_agent` instead, the connection layer's
// own names are skipped, invalid lines are skipped silently, and the last line of a name wins.
void add_custom_headers(net::HeaderPairs& headers, std::optional<std::string>& user_agent,
                        std::span<const model::HeaderPair> lines);

// The settings' login for the address: the host's own, or a "*." domain's, the longest matching path first.
// A login that names a scheme or port only goes to that scheme and port.
std::optional<Login> site_login_for(std::span<const model::SiteLogin> logins, const net::Url& address);

// The connection count for the address: its connection exception, else `max_connections`; 0 counts as 1,
// capped by `many_connections`.
std::uint32_t site_settings_for_download(const model::Settings& settings, std::string_view address);

// The item itself when its part file may be continued: no other list download with the same destination
// (letter case aside) runs or was numbered at its start. None without an item.
const LiveItem* find_part_file_owner(const LiveItem* item, std::span<const LiveItem> list, std::uint64_t id);

// The lasting part of an item for work off the owning thread: identity, place, byte counts and the records
// of its kind; no request, login or log, and never running.
LiveItem item_snapshot(const LiveItem& item);

// Whether the item (other than download `id`) has its destination directly in `folder`; two absent folders
// count as equal.
bool in_folder(std::uint64_t id, const std::optional<std::filesystem::path>& folder, const LiveItem& item);

}  // namespace kzo::app
