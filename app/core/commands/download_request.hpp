#pragma once
// A download's request built from its address, the settings, the matching site rules and what the browser
// handed over: the options of one run and the extra headers of its target. Building never fails; what
// does not read or is not valid is left out.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/commands/start_helpers.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/request/link_source.hpp"
#include "engine/request/options.hpp"
#include "engine/sites/site_addresses.hpp"
#include "engine/task/network_options.hpp"
#include "ipc/request.hpp"
#include "model/settings.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::net {
struct ProxyScripts;
}

namespace kzo::app {

// The model hub whose downloads take a token as a Bearer login: its full host name and its short alias.
inline constexpr std::array<std::string_view, 2> kModelHubHosts = {"huggingface.co", "hf.co"};

// The debrid account that unlocks the address; null when none does.
using UnlockerLookup = std::function<std::shared_ptr<engine::LinkUnlocker>(const model::Settings& settings,
                                                                           const net::Url& address)>;

// What the building reads of the application.
struct RequestContext {
    const model::Settings& settings;
    // The connection choices in force (the core's record of `settings` and the binding); null: none set.
    std::shared_ptr<const engine::NetworkOptions> network;
    std::shared_ptr<engine::SpeedLimiter> limiter;  // the shared speed limiter
    UnlockerLookup find_unlocker;                   // empty: no debrid accounts
    // Decides cookie expiry now and in the run's jar; it must outlive the run.
    const platform::Clock* clock = &platform::default_clock();
    std::array<std::string_view, 2> model_hub_hosts = kModelHubHosts;
    // The file hosts whose pages lead to the file; the built-in ones unless a test points them elsewhere.
    engine::sites::SiteAddresses site_addresses = {};
    // The network holder's proxy scripts (a script keeps its answers there); null: none fetched.
    std::shared_ptr<net::ProxyScripts> proxy_scripts = nullptr;
};

struct DownloadRequest {
    engine::DownloadOptions options;
    net::HeaderPairs headers;  // the target's extra headers, lower-case names, one value each
};

DownloadRequest build_download_request(const RequestContext& context, const net::Url& address,
                                       const std::optional<Login>& login, bool no_debrid,
                                       const ipc::IpcRequest& request);

// The Referer a request to `address` carries for the page address `referer` (strict origin when cross
// origin): none when it is no http(s) address or would go from https to http.
std::optional<std::string> referer_header_for(std::string_view referer, const net::Url& address);

// The user agent the settings name: trimmed, none when blank or the old built-in text.
std::optional<std::string> custom_user_agent_of(const model::Settings& settings);

}  // namespace kzo::app
