/*
 * Turns the user's settings into the network options a download runs with, and keeps the current
 * set where it can be swapped while earlier sets are still in use. network_options() derives DNS,
 * proxy, adapter binding, site rules and allowed certificates from the settings, and a refused DNS
 * set-up leaves the default in place. NetworkContext holds the result as an immutable shared
 * object behind a mutex: a change publishes a new object, so a reader keeps the one it was given.
 * A proxy that depends on a script is worked out again at each snapshot(), because the script may
 * have been fetched in between. download_options_from() then copies a snapshot into the options of
 * one download, and apply_site_settings() lays a site's own choices over them.
 */
#include "engine/task/network_options.hpp"

#include <asio/ip/tcp.hpp>

#include <algorithm>
#include <mutex>
#include <utility>

#include "engine/net/addresses/url.hpp"
#include "engine/net/http/header_fields.hpp"
#include "engine/net/proxy/pac_scripts.hpp"
#include "engine/net/proxy/proxy_address.hpp"
#include "engine/net/proxy/proxy_system.hpp"
#include "model/site_rules.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {
namespace {

// An empty id passes, so a preset can be built without one. Otherwise it must be exactly six hex
// digits in either case: "a1B2c3" passes, "a1b2c" and "a1b2cg" do not.
bool is_nextdns_id(std::string_view id) {
    if (id.empty()) return true;
    if (id.size() != 6) return false;
    for (char c : id) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

std::unexpected<DnsRefusal> refused(DnsRefusalKind kind, std::string text = {},
                                    net::DnsWay way = net::DnsWay::Plain) {
    return std::unexpected(DnsRefusal{kind, std::move(text), way});
}

std::expected<std::vector<asio::ip::tcp::endpoint>, DnsRefusal> servers_of(std::string_view text,
                                                                           std::uint16_t default_port,
                                                                           bool required) {
    // A list that does not parse is refused as a whole, and the refusal carries the item that
    // failed so the message can name it.
    auto servers = net::parse_server_list(text, default_port);
    if (!servers) return refused(DnsRefusalKind::NotAnAddress, std::move(servers.error().item));
    // An empty list is an error only for the ways that cannot work without a server; DNS over
    // HTTPS passes false, since its address already names one.
    if (required && servers->empty()) return refused(DnsRefusalKind::NoServer);
    return std::move(*servers);
}

// The manual proxy's scheme and whether the proxy looks names up, from a "scheme://" prefix; none for a
// prefix that names no proxy kind.
std::optional<net::ProxyScheme> scheme_from_prefix(std::string_view prefix) {
    using net::ProxyScheme;
    std::string lower = platform::to_ascii_lower(prefix);
    if (lower == "http") return ProxyScheme::Http;
    if (lower == "https") return ProxyScheme::Https;
    // A bare "socks" counts as version 5. The "h" and "a" forms below are the ones where the proxy
    // looks names up.
    if (lower == "socks" || lower == "socks5") return ProxyScheme::Socks5;
    if (lower == "socks5h") return ProxyScheme::Socks5h;
    if (lower == "socks4") return ProxyScheme::Socks4;
    if (lower == "socks4a") return ProxyScheme::Socks4a;
    return std::nullopt;
}

// The remote-DNS switch matters only for the SOCKS kinds, where it selects the variant that leaves
// name lookups to the proxy.
net::ProxyScheme scheme_from_keys(const model::Settings& s) {
    using net::ProxyScheme;
    switch (s.proxy_kind) {
        case model::ProxyKind::Http:
            return ProxyScheme::Http;
        case model::ProxyKind::Https:
            return ProxyScheme::Https;
        case model::ProxyKind::Socks5:
            return s.proxy_remote_dns ? ProxyScheme::Socks5h : ProxyScheme::Socks5;
        case model::ProxyKind::Socks4:
            return s.proxy_remote_dns ? ProxyScheme::Socks4a : ProxyScheme::Socks4;
    }
    // Reached only when the enum holds a value outside its named ones.
    return ProxyScheme::Http;
}

}  // namespace

// "host:8080" or "[::1]:8080"; a bare IPv6 address ("::1") has no port.
bool ends_with_port(std::string_view host) {
    const auto colon = host.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == host.size()) return false;
    const std::string_view digits = host.substr(colon + 1);
    // "[::1]" stops here: what follows its last colon is "1]", which is not all digits, so a
    // bracketed address without a port is not mistaken for one with a port.
    if (!std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return false;
    const std::string_view before = host.substr(0, colon);
    // For "::1" the digits are "1" and the part before is ":", which still holds a colon, so the
    // "1" belongs to the address. For "host:8080" the part before is "host", and for "[::1]:8080"
    // it ends with the bracket.
    return before.ends_with(']') || before.find(':') == std::string_view::npos;
}

// The proxy typed on the Proxy / Socks page; none while `proxy_host` is empty.
std::optional<net::ManualProxy> manual_proxy(const model::Settings& s) {
    if (s.proxy_host.empty()) return std::nullopt;
    std::string_view host = s.proxy_host;
    net::ProxyScheme scheme = scheme_from_keys(s);
    if (auto cut = host.find("://"); cut != std::string_view::npos) {
        if (auto prefixed = scheme_from_prefix(host.substr(0, cut))) {
            scheme = *prefixed;
            host.remove_prefix(cut + 3);
        }
    }
    // This must come before the port test: in "proxy:3128/" the text after the colon is "3128/",
    // which would not be seen as a port, and a second one would be appended.
    if (host.ends_with('/')) host.remove_suffix(1);

    net::ManualProxy proxy;
    proxy.url = std::string(net::proxy_scheme_name(scheme)) + "://" + std::string(host);
    // A port typed into the host stays the only one.
    if (!s.proxy_port.empty() && !ends_with_port(host)) proxy.url += ":" + s.proxy_port;
    // SOCKS4 has no password sign-in.
    bool socks4 = scheme == net::ProxyScheme::Socks4 || scheme == net::ProxyScheme::Socks4a;
    // The password is copied only along with a user name, so one typed alone is not passed on.
    if (!s.proxy_user.empty() && !socks4) {
        proxy.user = s.proxy_user;
        proxy.password = s.proxy_pass;
    }
    // A SOCKS proxy relays connections whatever they carry, so the separate HTTP and HTTPS
    // switches count only for the other kinds.
    if (net::is_socks(scheme)) {
        proxy.http = proxy.https = true;
    } else {
        proxy.http = s.proxy_http;
        proxy.https = s.proxy_https;
    }
    return proxy;
}

std::expected<net::DnsChoice, DnsRefusal> build_dns_choice(const DnsFields& f) {
    // Modes 1 to 3 stand for the three ways; any other number gives the default choice, not a
    // refusal.
    if (f.mode < 1 || f.mode > 3) return net::DnsChoice{};
    // The mode maps to the enum by position (mode 1 becomes value 0), so the stored numbers and
    // the order of DnsWay must change together.
    const auto way = static_cast<net::DnsWay>(f.mode - 1);

    // A known provider settles the choice: the typed servers, certificate name and HTTPS address
    // are then not read at all.
    if (const net::DnsProvider* preset = net::find_dns_provider(f.provider)) {
        if (preset->id == "nextdns" && way == net::DnsWay::Plain)
            return refused(DnsRefusalKind::NotOffered, std::string(preset->name), way);
        std::string_view id = platform::trim_unicode_space(f.nextdns_id);
        if (!is_nextdns_id(id)) return refused(DnsRefusalKind::BadNextDnsId);
        return net::dns_preset(*preset, way, id, f.fallback);
    }

    const net::DnsName own = net::DnsName::own(way);
    switch (way) {
        case net::DnsWay::Plain: {
            // 53 is the standard DNS port, used for entries that give none.
            auto servers = servers_of(f.servers, 53, true);
            if (!servers) return std::unexpected(std::move(servers.error()));
            return net::DnsChoice{net::PlainDns{std::move(*servers)}, own, f.fallback};
        }
        case net::DnsWay::Tls: {
            // 853 is the standard port of DNS over TLS.
            auto servers = servers_of(f.servers, 853, true);
            if (!servers) return std::unexpected(std::move(servers.error()));
            std::string_view name = platform::trim_unicode_space(f.tls_name);
            // The servers are held as bare addresses and ports, so the name to check the
            // certificate against has to be given separately.
            if (name.empty()) return refused(DnsRefusalKind::NoCertificateName);
            return net::DnsChoice{net::TlsDns{std::string(name), std::move(*servers)}, own, f.fallback};
        }
        case net::DnsWay::Https: {
            std::string_view address = platform::trim_unicode_space(f.doh_url);
            // The scheme must be typed in lower case, and the whole address must also parse as a
            // URL.
            if (address.size() < 8 || !address.starts_with("https://") || !net::Url::parse(address))
                return refused(DnsRefusalKind::NotHttps);
            auto servers = servers_of(f.servers, 0, false);
            if (!servers) return std::unexpected(std::move(servers.error()));
            std::vector<asio::ip::address> bootstrap;
            // Only the addresses are kept; a port typed with one is dropped, which is why the
            // default port above can be 0. With no servers typed the list stays empty.
            for (const auto& server : *servers) bootstrap.push_back(server.address());
            return net::DnsChoice{net::HttpsDns{std::string(address), std::move(bootstrap)}, own, f.fallback};
        }
    }
    return net::DnsChoice{};
}

namespace {

std::expected<net::DnsChoice, DnsRefusal> dns_of(const model::Settings& s) {
    // The fields are filled by position and several are text, so a changed order in DnsFields
    // could still compile while mixing them up.
    return build_dns_choice({s.dns_mode, s.dns_provider, s.dns_servers, s.dns_tls_name, s.dns_doh_url,
                             s.dns_nextdns_id, s.dns_fallback});
}

}  // namespace

// A refusal is swallowed here and the default choice returned; network_options() is the path that
// logs it.
net::DnsChoice dns_from_settings(const model::Settings& s) {
    auto choice = dns_of(s);
    return choice ? std::move(*choice) : net::DnsChoice{};
}

namespace {

// The answers live in the holder's tables, which the script keeps alive.
net::ProxyConfig pac_of(const std::shared_ptr<net::ProxyScripts>& scripts,
                        std::shared_ptr<const std::string> text) {
    std::shared_ptr<net::PacCache> answers;
    // This pointer aims at the `answers` member but shares ownership of the whole ProxyScripts, so
    // a configuration that outlives the context still has a valid cache. Without a holder the
    // script goes out with a null cache.
    if (scripts) answers = std::shared_ptr<net::PacCache>(scripts, &scripts->answers);
    return net::PacScript{std::move(text), std::move(answers)};
}

}  // namespace

// Returns nothing when the settings make no choice, which is distinct from NoProxy, a direct
// connection the user picked. A script passed in takes precedence over one found in the holder.
std::optional<net::ProxyConfig> effective_proxy(const model::Settings& s,
                                                const std::shared_ptr<net::ProxyScripts>& scripts,
                                                std::shared_ptr<const std::string> script) {
    const auto pac = [&scripts](std::shared_ptr<const std::string> text) {
        return pac_of(scripts, std::move(text));
    };
    // The system's configuration: its script once fetched, else the desktop's proxies.
    const auto system = [&]() -> net::ProxyConfig {
        if (auto text = scripts ? scripts->system_script() : nullptr) return pac(std::move(text));
        return net::SystemProxy{};
    };
    switch (model::effective_proxy_mode(s)) {
        case model::ProxyMode::System:
            return system();
        case model::ProxyMode::Script:
            if (!script && scripts) script = scripts->scripts.find(s.proxy_script);
            if (script) return pac(std::move(script));
            // The typed script is not available yet, so the system's proxies serve until a later
            // snapshot() finds it.
            return net::SystemProxy{};
        case model::ProxyMode::Manual:
            if (auto proxy = manual_proxy(s)) return std::move(*proxy);
            // Manual mode with an empty host counts as no choice, so the browser's setting below
            // still gets its turn.
            break;
        case model::ProxyMode::None:
        case model::ProxyMode::Other:
            break;
    }
    if (s.proxy_from_browser) return system();
    bool chosen_none = model::effective_proxy_mode(s) == model::ProxyMode::None && s.proxy_none_chosen;
    if (chosen_none) return net::NoProxy{};
    return std::nullopt;
}

// Names the script the proxy has to be worked out from again: an empty source means the system's
// script, an address means the typed one, and nothing means the proxy is fixed. If its cases
// drifted from effective_proxy(), snapshot() would overwrite a proxy that came from somewhere
// else.
std::optional<ProxyScriptSource> proxy_script_source(const model::Settings& s) {
    // The same turns as effective_proxy's.
    switch (model::effective_proxy_mode(s)) {
        case model::ProxyMode::System:
            return ProxyScriptSource{};
        case model::ProxyMode::Script:
            return ProxyScriptSource{s.proxy_script};
        case model::ProxyMode::Manual:
            if (manual_proxy(s)) return std::nullopt;
            break;
        case model::ProxyMode::None:
        case model::ProxyMode::Other:
            break;
    }
    if (s.proxy_from_browser) return ProxyScriptSource{};
    return std::nullopt;
}

// Falls back to the system's proxies just as effective_proxy() does, so a script that is still
// missing yields an equal configuration and snapshot() leaves the current set alone.
net::ProxyConfig script_proxy(const ProxyScriptSource& source,
                              const std::shared_ptr<net::ProxyScripts>& scripts) {
    if (!scripts) return net::SystemProxy{};
    auto script = source.address ? scripts->scripts.find(*source.address) : scripts->system_script();
    if (script) return pac_of(scripts, std::move(script));
    return net::SystemProxy{};
}

void prefetch_system_proxy(const model::Settings& s) {
    // The system's mode, a typed script not fetched yet, or the browser's choice all fall back to it.
    const auto mode = model::effective_proxy_mode(s);
    if (mode == model::ProxyMode::System || mode == model::ProxyMode::Script || s.proxy_from_browser)
        net::prefetch_system_proxy();
}

NetworkOptions network_options(const model::Settings& s, const NetworkFacts& facts) {
    NetworkOptions out;
    // Said once for each new set of settings: a hand-edited file may hold what the DNS window refuses.
    if (auto dns = dns_of(s)) {
        out.dns = std::move(*dns);
    } else {
        kzo::log::warn("kzo_engine::task", "dns: the DNS set-up is refused (" +
                                               dns_refusal_log_text(dns.error()) +
                                               "); the system's DNS is used");
    }
    out.proxy = effective_proxy(s, facts.scripts, facts.proxy_script);
    // With a script supplied by the caller the source stays empty, so a later snapshot does not
    // replace that script with what the holder has.
    if (!facts.proxy_script) out.proxy_script = proxy_script_source(s);
    // A user agent made only of spaces counts as none.
    if (std::string_view agent = platform::trim_unicode_space(s.user_agent); !agent.empty())
        out.custom_user_agent = std::string(agent);
    out.adapter = net::resolve_adapter(s.net_adapter, facts.adapters);
    for (const auto& rule : s.site_rules)
        if (model::site_rule_has_settings(rule)) out.site_rules.push_back(rule);
    out.conn_exceptions = s.conn_exceptions;
    out.allowed_certs = allowed_certs_from(s);
    out.mark_origin = s.mark_downloads;
    return out;
}

NetworkOptions network_options(const model::Settings& s, const std::shared_ptr<net::ProxyScripts>& scripts) {
    NetworkFacts facts;
    facts.scripts = scripts;
    // Listing the adapters costs a system call; skip it when none is chosen.
    if (!platform::trim_unicode_space(s.net_adapter).empty()) facts.adapters = net::list_adapters();
    return network_options(s, facts);
}

NetworkContext::NetworkContext() : NetworkContext(NetworkOptions{}) {}

// held() reads lookups_, so the class must declare lookups_ before current_: members are
// initialised in order of declaration, not in the order listed here.
NetworkContext::NetworkContext(NetworkOptions options)
    : scripts_(std::make_shared<net::ProxyScripts>()),
      lookups_(std::make_shared<net::LookupRuntime>()),
      current_(held(std::move(options))) {}

NetworkContext::~NetworkContext() {
    // Options already handed out refer to the same lookups, so dropping this object's pointer need
    // not end them; they are stopped explicitly.
    lookups_->stop();
}

// Attaches this context's lookups to options that come from outside. The result is const, so its
// holders can read it without the lock.
std::shared_ptr<const NetworkOptions> NetworkContext::held(NetworkOptions options) const {
    options.lookups = net::HeldLookups{lookups_};
    return std::make_shared<const NetworkOptions>(std::move(options));
}

// Although const, this may publish a new set: a script fetched since the last call turns the
// system's proxies into that script. The next call then finds them equal and returns the same
// object.
std::shared_ptr<const NetworkOptions> NetworkContext::snapshot() const {
    std::lock_guard lock(mutex_);
    if (current_->proxy_script) {
        net::ProxyConfig now = script_proxy(*current_->proxy_script, scripts_);
        if (current_->proxy != now) {
            // The set is copied, not edited, because earlier callers may be reading the current
            // object without the lock.
            NetworkOptions next = *current_;
            next.proxy = std::move(now);
            current_ = std::make_shared<const NetworkOptions>(std::move(next));
        }
    }
    return current_;
}

// Takes the whole set, adapter included, and returns false when nothing differs, in which case the
// current object stays.
bool NetworkContext::replace(NetworkOptions options) {
    auto next = held(std::move(options));
    std::lock_guard lock(mutex_);
    if (*current_ == *next) return false;
    current_ = std::move(next);
    return true;
}

bool NetworkContext::take_settings(const model::Settings& settings) {
    // Made outside the lock: deriving logs and reads the fetched scripts.
    NetworkFacts facts;
    facts.scripts = scripts_;
    NetworkOptions next = network_options(settings, facts);
    std::lock_guard lock(mutex_);
    // No adapters were listed for this derivation, so the binding in force is carried over;
    // set_adapter() changes it. It is read under the lock and before the comparison, so a
    // concurrent set_adapter() is not undone and the adapter alone never counts as a change.
    next.adapter = current_->adapter;
    if (*current_ == next) return false;
    current_ = held(std::move(next));
    return true;
}

net::AdapterBinding NetworkContext::adapter() const {
    // The binding alone needs no look at the fetched scripts.
    std::lock_guard lock(mutex_);
    return current_->adapter;
}

bool NetworkContext::set_adapter(const net::AdapterBinding& binding) {
    std::lock_guard lock(mutex_);
    if (current_->adapter == binding) return false;
    // The copy already carries the lookups, so it does not have to pass through held().
    NetworkOptions next = *current_;
    next.adapter = binding;
    current_ = std::make_shared<const NetworkOptions>(std::move(next));
    return true;
}

DownloadOptions NetworkContext::download_options() const {
    return download_options_from(*snapshot());
}

DownloadOptions NetworkContext::own_request_options() const {
    return options_for_download(*snapshot());
}

DownloadOptions download_options_from(const NetworkOptions& network) {
    DownloadOptions options;
    // Here "no choice" and "no proxy" come to the same thing: a direct connection.
    options.connection.proxy = network.proxy.value_or(net::NoProxy{});
    options.connection.dns = network.dns;
    options.connection.lookups = network.lookups.runtime;
    options.connection.adapter = network.adapter;
    options.connection.allowed_certs = network.allowed_certs;
    options.mark_origin = network.mark_origin;
    use_default_agent(options);
    return options;
}

DownloadOptions options_for_download(const NetworkOptions& network) {
    DownloadOptions options = download_options_from(network);
    // This has to follow download_options_from(), which has just set the default agent. The user's
    // custom agent travels in its own field instead of replacing this one.
    set_user_agent(options, std::string(kOwnUserAgent));
    options.custom_user_agent = network.custom_user_agent;
    return options;
}

void apply_site_settings(const model::SiteSettings& site, net::HeaderPairs& headers,
                         DownloadOptions& options) {
    options.browser_like = site.browser_like;
    // A site that names neither a direct connection nor a server leaves the proxy from the
    // settings in place.
    if (std::holds_alternative<model::ProxyDirect>(site.proxy)) options.connection.proxy = net::NoProxy{};
    if (const auto* server = std::get_if<model::ProxyServer>(&site.proxy))
        options.connection.proxy = site_rule_proxy(*server);
    std::optional<std::string> site_agent = site.user_agent;
    // The headers as they were before the site's are added. Testing against this copy lets the
    // request's own headers win over the site's, while a name the site lists twice still reaches
    // put_header() both times.
    const net::HeaderPairs given = headers;
    for (const auto& [name, value] : site.headers) {
        if (platform::equal_ignoring_ascii_case(name, "user-agent")) {
            // The site's dedicated agent field wins over a User-Agent among its headers, and among
            // several such headers the first one counts.
            if (!site_agent) site_agent = value;
            continue;
        }
        // Reserved or malformed headers are skipped one by one; the rest of the site's list still
        // applies.
        if (net::is_reserved_header(name) || !net::valid_header_name(name) || !net::valid_header_value(value))
            continue;
        if (net::has_header(given, name)) continue;
        net::put_header(headers, name, value);
    }
    // A User-Agent already among the request's headers beats both of the site's sources.
    if (site_agent && !net::has_header(headers, "user-agent")) set_user_agent(options, *site_agent);
}

std::vector<net::AllowedCert> allowed_certs_from(const model::Settings& settings) {
    // The two enums are matched by name, not by a cast, so their orders may differ. A value
    // outside the named ones becomes Other.
    const auto problem_of = [](model::CertProblem problem) {
        switch (problem) {
            case model::CertProblem::Expired:
                return net::CertProblem::Expired;
            case model::CertProblem::NotYetValid:
                return net::CertProblem::NotYetValid;
            case model::CertProblem::Untrusted:
                return net::CertProblem::Untrusted;
            case model::CertProblem::WrongName:
                return net::CertProblem::WrongName;
            case model::CertProblem::Revoked:
                return net::CertProblem::Revoked;
            case model::CertProblem::NotForWebsites:
                return net::CertProblem::NotForWebsites;
            case model::CertProblem::Other:
                return net::CertProblem::Other;
        }
        return net::CertProblem::Other;
    };
    std::vector<net::AllowedCert> out;
    out.reserve(settings.allowed_certs.size());
    for (const auto& entry : settings.allowed_certs) {
        out.push_back(net::AllowedCert{entry.host, entry.port, entry.sha256, problem_of(entry.problem)});
    }
    return out;
}

// Unlike manual_proxy(), this uses the address as it stands, without adding a scheme or port, and
// leaves the http and https switches at their defaults.
net::ManualProxy site_rule_proxy(const model::ProxyServer& server) {
    net::ManualProxy proxy;
    proxy.url = server.address;
    if (server.login) {
        proxy.user = server.login->user;
        proxy.password = server.login->password;
    }
    return proxy;
}

}  // namespace kzo::engine
