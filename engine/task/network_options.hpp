#pragma once
// The connection choices of the settings (DNS, proxy, adapter, custom user agent, site rules and connection
// exceptions) in the engine's terms, the holder every thread reads them from, and the options of the
// program's own requests (feeds, update checks, helper downloads) built from them.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/dns/dns_choice.hpp"
#include "engine/net/dns/lookup_runtime.hpp"
#include "engine/net/http/allowed_cert.hpp"
#include "engine/net/http/user_agent.hpp"
#include "engine/net/proxy/proxy_config.hpp"
#include "engine/request/options.hpp"
#include "engine/task/dns_refusal.hpp"
#include "model/settings.hpp"
#include "model/site_rules.hpp"

namespace kzo::net {
struct ProxyScripts;
}

namespace kzo::engine {

// The identity of the program's own requests.
inline constexpr std::string_view kOwnUserAgent = net::kFallbackAgentOwn;

// The proxy script a record's proxy follows: fetched in the background, so it may arrive (or change) after
// the record was made.
struct ProxyScriptSource {
    std::optional<std::string> address;  // the typed script's address; none: the system's script
    bool operator==(const ProxyScriptSource&) const = default;
};

struct NetworkOptions {
    net::DnsChoice dns;  // the system's DNS when the DNS keys are unusable
    // None: no proxy and none chosen either ("not set"); NoProxy: the user chose "no proxy".
    std::optional<net::ProxyConfig> proxy;
    // Set while `proxy` is a fetched script's, or the system's proxy standing in until it arrives.
    std::optional<ProxyScriptSource> proxy_script;
    std::optional<std::string> custom_user_agent;  // trimmed, never blank
    net::AdapterBinding adapter;
    std::vector<model::SiteRule> site_rules;  // in the user's order, only rules that set something
    std::vector<model::ConnException> conn_exceptions;
    std::vector<net::AllowedCert> allowed_certs;  // certificates the user allowed, each for its server
    bool mark_origin = true;  // finished files record where they came from ("mark_downloads")
    // The holder's runtime for the chosen DNS servers' look-ups (NetworkContext::lookups); none in a record
    // made from the settings alone.
    net::HeldLookups lookups;

    bool operator==(const NetworkOptions&) const = default;
};

// What the settings alone do not tell.
struct NetworkFacts {
    std::vector<net::Adapter> adapters;  // the computer's adapters, as list_adapters gives them
    std::shared_ptr<const std::string>
        proxy_script;  // the fetched text of `proxy_script`; null until fetched
    // The holder's fetched scripts (NetworkContext::scripts); null: none fetched.
    std::shared_ptr<net::ProxyScripts> scripts = nullptr;
};

// The seven DNS fields of the settings or of the DNS dialog.
struct DnsFields {
    std::uint8_t mode = 0;  // 1 plain DNS, 2 DNS over TLS, 3 DNS over HTTPS, anything else the system's
    std::string_view provider;
    std::string_view servers;
    std::string_view tls_name;
    std::string_view doh_url;
    std::string_view nextdns_id;
    bool fallback = false;
};

// The DNS choice of the fields, or what is wrong with them.
std::expected<net::DnsChoice, DnsRefusal> build_dns_choice(const DnsFields& fields);
// The settings' DNS choice; settings that break a rule give the system's DNS (network_options logs why).
net::DnsChoice dns_from_settings(const model::Settings& settings);
// "host:8080" or "[::1]:8080": the host typed with its port, which then needs no second one.
bool ends_with_port(std::string_view host);
// The proxy typed on the Proxy / Socks page, a scheme typed into the host taking the kind's place; none
// while `proxy_host` is empty.
std::optional<net::ManualProxy> manual_proxy(const model::Settings& settings);
// The proxy the settings' proxy keys give (none: not set; NoProxy: chosen none). The typed script counts
// once `script` holds its text, or without one once `scripts` (a holder's fetched scripts, null for none)
// hold it; the system's configuration counts as its script once fetched. Until then the system's proxy
// applies. A script keeps its answers in `scripts`.
std::optional<net::ProxyConfig> effective_proxy(const model::Settings& settings,
                                                const std::shared_ptr<net::ProxyScripts>& scripts,
                                                std::shared_ptr<const std::string> script = nullptr);

// The script the settings' proxy follows (as effective_proxy reads the fetched scripts); none when their
// proxy is no script's.
std::optional<ProxyScriptSource> proxy_script_source(const model::Settings& settings);
// The script of `source` as `scripts` (a holder's fetched scripts) hold it now, else the system's proxy.
net::ProxyConfig script_proxy(const ProxyScriptSource& source,
                              const std::shared_ptr<net::ProxyScripts>& scripts);

// Starts reading the desktop's proxy in the background when the settings may ask for it, so that the
// reading overlaps the rest of a start.
void prefetch_system_proxy(const model::Settings& settings);

// The record of the settings; a proxy read from the fetched scripts (no `facts.proxy_script`) follows them.
NetworkOptions network_options(const model::Settings& settings, const NetworkFacts& facts);
// With the adapters of this computer now and the scripts `scripts` holds (null: none fetched yet).
NetworkOptions network_options(const model::Settings& settings,
                               const std::shared_ptr<net::ProxyScripts>& scripts = nullptr);

// The options every download starts from, for the app's downloads, the command line's and the program's own
// requests alike: the proxy, DNS with its look-up runtime, adapter binding, allowed certificates and origin
// mark of `network` (no proxy when none is set) with the connection layer's default agent; every other field
// keeps its default.
DownloadOptions download_options_from(const NetworkOptions& network);

// download_options_from with the program's own user agent and the custom user agent of `network`.
DownloadOptions options_for_download(const NetworkOptions& network);

// The connection choices in force, held by whoever wires the program (the application object, the
// console's start) and handed by reference to what reads them; a job takes its copy at its start. The
// record is replaced whole, so a reader on any thread gets one record, never parts of two. The holder owns
// the proxy scripts its fetches store (`scripts`), which the records' scripts share; a proxy that follows
// a script takes the text from there as the record is read, the way a choice of the settings would. It
// also owns the runtime its records' chosen DNS look-ups run on (`lookups`), which every record it gives
// carries; its end stops that runtime, so the holder's place in a shutdown is the runtime's.
class NetworkContext {
  public:
    NetworkContext();
    explicit NetworkContext(NetworkOptions options);
    NetworkContext(const NetworkContext&) = delete;
    NetworkContext& operator=(const NetworkContext&) = delete;
    // Stops the look-up runtime and joins its threads: a client still holding a record then fails its
    // look-ups at once.
    ~NetworkContext();

    // The record's defaults until one is set.
    std::shared_ptr<const NetworkOptions> snapshot() const;
    // Replaces the record; false (and nothing written) when it already equals `options`.
    bool replace(NetworkOptions options);
    // Replaces the record with the choices of `settings` and the adapter binding in force (the adapter
    // watch's, which it leaves alone); false when nothing changed. It lists no adapters.
    bool take_settings(const model::Settings& settings);
    // The record's adapter binding, and its replacement alone (false when it is the same already).
    net::AdapterBinding adapter() const;
    bool set_adapter(const net::AdapterBinding& binding);
    // download_options_from the record: what the user's downloads start from.
    DownloadOptions download_options() const;
    // options_for_download the record: the options of one of the program's own requests.
    DownloadOptions own_request_options() const;
    // The proxy scripts fetched for this holder and their answers; the same table for its whole life.
    const std::shared_ptr<net::ProxyScripts>& scripts() const { return scripts_; }
    // The runtime of its records' look-ups; the same for its whole life, its threads started by the first
    // look-up that needs them.
    const std::shared_ptr<net::LookupRuntime>& lookups() const { return lookups_; }

  private:
    // `options` with this holder's look-up runtime.
    std::shared_ptr<const NetworkOptions> held(NetworkOptions options) const;

    std::shared_ptr<net::ProxyScripts> scripts_;
    std::shared_ptr<net::LookupRuntime> lookups_;
    mutable std::mutex mutex_;
    // Mutable: a script that arrived is put in by the read that first sees it.
    mutable std::shared_ptr<const NetworkOptions> current_;
};

// A site rule's proxy in the engine's terms: the address with the rule's login, used for every scheme.
net::ManualProxy site_rule_proxy(const model::ProxyServer& server);

// A site's rule settings on one request, the way a download of that site gets them: browser-like, the
// rule's proxy (or no proxy), its headers where `headers` has none of that name yet, and its user agent
// (a rule's own, else its User-Agent header) unless `headers` names one. The connections are the caller's.
void apply_site_settings(const model::SiteSettings& site, net::HeaderPairs& headers,
                         DownloadOptions& options);

// The certificates the user chose to trust, in the engine's terms, in the settings' order.
std::vector<net::AllowedCert> allowed_certs_from(const model::Settings& settings);

}  // namespace kzo::engine
