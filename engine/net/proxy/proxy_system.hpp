#pragma once
// The desktop's proxy on Linux: the usual proxy environment variables first, then GNOME's
// org.gnome.system.proxy settings (read through gsettings) for whatever the environment leaves open.
// Read afresh for each question, apart from a short memory of the gsettings answer.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/proxy/proxy_address.hpp"

namespace kzo::net {

struct SystemProxyRules {
    std::optional<std::string> http;  // proxy address texts as given
    std::optional<std::string> https;
    std::optional<std::string> all;             // for both schemes when the specific one is absent
    std::vector<std::string> bypass;            // "*", IP addresses, CIDR networks, domain names
    std::optional<std::string> script_address;  // GNOME's "auto" mode: where the proxy script lives
};

// GNOME's manual or automatic settings; none when GNOME says "none" or the text cannot be read.
struct GnomeProxy {
    std::optional<std::string> http;
    std::optional<std::string> https;
    std::optional<std::string> socks;
    std::vector<std::string> ignore_hosts;
    std::optional<std::string> script_address;
};

// Reads the output of `gsettings list-recursively org.gnome.system.proxy`.
std::optional<GnomeProxy> read_gnome_proxy(std::string_view listing);

// Runs gsettings (a bare name is looked up on PATH) with a time limit; none when it is missing, fails
// or takes too long.
inline constexpr std::chrono::milliseconds kGsettingsTimeLimit{3000};
std::optional<GnomeProxy> query_gnome_proxy(const std::string& program = "gsettings",
                                            std::chrono::milliseconds time_limit = kGsettingsTimeLimit);

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The environment's rules with GNOME's filling the gaps. Upper-case variables win over lower-case ones;
// with REQUEST_METHOD set (a web-server gateway program) nothing is taken at all.
SystemProxyRules system_proxy_rules(const EnvLookup& env, const std::optional<GnomeProxy>& gnome);

// True when the host (and port) is on the bypass list.
bool bypasses_proxy(const std::vector<std::string>& bypass, const RequestAddress& address);

// The proxy the rules give for an address; none for no proxy, a bypassed host or a text that is no address.
std::optional<ProxyEndpoint> proxy_from_rules(const SystemProxyRules& rules, std::string_view address);

// The live system proxy for an address, as "scheme://[login@]host:port/"; none for no proxy.
std::optional<std::string> system_proxy_for(std::string_view address);
// The live rules (environment now, gsettings at most kGnomeMemory old).
inline constexpr std::chrono::seconds kGnomeMemory{30};
SystemProxyRules current_system_proxy_rules();
// Starts reading gsettings in the background unless a fresh answer is remembered, so that the first request
// need not wait for it; a question asked meanwhile waits for that reading instead of starting its own.
void prefetch_system_proxy();
// Forgets the remembered gsettings answer (on a network change).
void forget_system_proxy();

}  // namespace kzo::net
