#include "engine/net/proxy/proxy_system.hpp"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/runtime/log.hpp"
#include "platform/runtime/process.hpp"
#include "platform/text/percent.hpp"
#include "platform/text/text.hpp"

namespace kzo::net {
namespace {

constexpr std::string_view kLog = "kzo_net::proxy";

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// One GVariant string ('text' or "text" with backslash escapes) from the front of `text`.
std::optional<std::string> take_string(std::string_view& text) {
    text = trim(text);
    if (text.empty() || (text.front() != '\'' && text.front() != '"')) return std::nullopt;
    const char quote = text.front();
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out.push_back(text[++i]);
        } else if (text[i] == quote) {
            text.remove_prefix(i + 1);
            return out;
        } else {
            out.push_back(text[i]);
        }
    }
    return std::nullopt;
}

std::vector<std::string> take_string_list(std::string_view text) {
    std::vector<std::string> out;
    text = trim(text);
    if (text.starts_with("@as")) text.remove_prefix(3);
    text = trim(text);
    if (!text.starts_with('[')) return out;
    text.remove_prefix(1);
    while (true) {
        auto item = take_string(text);
        if (!item) break;
        out.push_back(std::move(*item));
        text = trim(text);
        if (!text.starts_with(',')) break;
        text.remove_prefix(1);
    }
    return out;
}

struct Server {
    std::string host;
    unsigned port = 0;
    bool use_login = false;
    std::string user;
    std::string password;
};

std::optional<std::string> server_address(const Server& server, std::string_view scheme) {
    if (server.host.empty() || server.port == 0 || server.port > 65535) return std::nullopt;
    std::string out(scheme);
    out += "://";
    if (server.use_login && !server.user.empty()) {
        out +=
            platform::percent_encoded(server.user) + ":" + platform::percent_encoded(server.password) + "@";
    }
    const bool v6 = server.host.find(':') != std::string::npos && !server.host.starts_with('[');
    out += v6 ? "[" + server.host + "]" : server.host;
    out += ":" + std::to_string(server.port);
    return out;
}

std::optional<std::string> env_first(const EnvLookup& env, std::string_view upper, std::string_view lower) {
    for (const auto name : {upper, lower}) {
        if (auto value = env(name); value && !trim(*value).empty()) return std::string(trim(*value));
    }
    return std::nullopt;
}

std::vector<std::string> split_bypass(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find_first_of(", \t", start);
        const auto item = trim(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (!item.empty()) out.emplace_back(item);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

struct IpBytes {
    int family = 0;
    std::array<unsigned char, 16> bytes{};
    std::size_t size() const { return family == AF_INET ? 4 : 16; }
};

std::optional<IpBytes> parse_ip(std::string_view text) {
    if (text.starts_with('[') && text.ends_with(']')) text = text.substr(1, text.size() - 2);
    const std::string copy(text);
    IpBytes out;
    if (::inet_pton(AF_INET, copy.c_str(), out.bytes.data()) == 1) {
        out.family = AF_INET;
        return out;
    }
    if (::inet_pton(AF_INET6, copy.c_str(), out.bytes.data()) == 1) {
        out.family = AF_INET6;
        return out;
    }
    return std::nullopt;
}

bool same_network(const IpBytes& host, const IpBytes& net, unsigned prefix) {
    if (host.family != net.family || prefix > host.size() * 8) return false;
    for (std::size_t i = 0; i < host.size() && prefix > 0; ++i) {
        const unsigned bits = prefix >= 8 ? 8 : prefix;
        const auto mask = static_cast<unsigned char>(0xff00u >> bits);
        if ((host.bytes[i] & mask) != (net.bytes[i] & mask)) return false;
        prefix -= bits;
    }
    return true;
}

bool entry_matches(std::string_view entry, const RequestAddress& address,
                   const std::optional<IpBytes>& host_ip) {
    std::string item = platform::to_ascii_lower(entry);
    if (item == "*") return true;
    // A network: "a.b.c.d/n" or "v6/n".
    if (const auto slash = item.find('/'); slash != std::string::npos) {
        const auto net = parse_ip(std::string_view(item).substr(0, slash));
        unsigned prefix = 0;
        const auto digits = std::string_view(item).substr(slash + 1);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
        if (!net || ec != std::errc{} || end != digits.data() + digits.size() || !host_ip) return false;
        return same_network(*host_ip, *net, prefix);
    }
    if (const auto ip = parse_ip(item)) {
        return host_ip && host_ip->family == ip->family &&
               std::equal(ip->bytes.begin(), ip->bytes.begin() + static_cast<long>(ip->size()),
                          host_ip->bytes.begin());
    }
    // "host:port" (or "[v6]:port") limits the entry to one port.
    if (const auto colon = item.rfind(':'); colon != std::string::npos) {
        const auto digits = std::string_view(item).substr(colon + 1);
        unsigned port = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (ec == std::errc{} && end == digits.data() + digits.size() && !digits.empty()) {
            if (port != address.port_or_default()) return false;
            item.resize(colon);
            if (const auto ip = parse_ip(item)) {
                return host_ip && host_ip->family == ip->family &&
                       std::equal(ip->bytes.begin(), ip->bytes.begin() + static_cast<long>(ip->size()),
                                  host_ip->bytes.begin());
            }
        }
    }
    std::string_view domain = item;
    if (domain.starts_with("*.")) domain.remove_prefix(2);
    while (domain.starts_with('.')) domain.remove_prefix(1);
    if (domain.empty()) return false;
    const std::string_view host = address.host;
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

std::optional<std::string> run_gsettings(const std::string& program, std::chrono::milliseconds time_limit) {
    platform::ProcessSpec spec;
    spec.program = program;
    spec.args = {"list-recursively", "org.gnome.system.proxy"};
    spec.stderr_mode = platform::OutputMode::Discard;
    spec.time_limit = time_limit;
    spec.kill_grace = std::chrono::milliseconds{200};
    spec.output_limit = 256 * 1024;
    auto result = platform::run_process(spec);
    if (!result) {
        if (result.error().kind != platform::IoErrorKind::NotFound) {
            log::debug(kLog, "gsettings could not be run: " + result.error().text);
        }
        return std::nullopt;
    }
    if (!result->succeeded()) {
        log::debug(kLog, result->timed_out ? "gsettings took too long" : "gsettings failed");
        return std::nullopt;
    }
    return std::move(result->out);
}

struct GnomeMemory {
    std::mutex mutex;
    std::condition_variable read_done;
    bool reading = false;  // a reading started ahead runs; questions wait for it
    std::optional<std::chrono::steady_clock::time_point> read_at;
    std::optional<GnomeProxy> value;
    std::thread reader;

    bool fresh(std::chrono::steady_clock::time_point now) const {
        return read_at && now - *read_at < kGnomeMemory;
    }

    ~GnomeMemory() {
        if (reader.joinable()) reader.join();
    }
};

GnomeMemory& gnome_memory() {
    // Process-wide: the desktop's proxy settings are the session's, read once a while.
    static GnomeMemory memory;
    return memory;
}

}  // namespace

std::optional<GnomeProxy> read_gnome_proxy(std::string_view listing) {
    std::map<std::string, std::string, std::less<>> values;  // "schema key" -> raw value
    while (!listing.empty()) {
        const auto newline = listing.find('\n');
        const auto line = trim(listing.substr(0, newline));
        listing.remove_prefix(newline == std::string_view::npos ? listing.size() : newline + 1);
        const auto first = line.find(' ');
        if (first == std::string_view::npos) continue;
        const auto second = line.find(' ', first + 1);
        if (second == std::string_view::npos) continue;
        values.emplace(std::string(line.substr(0, second)), std::string(trim(line.substr(second + 1))));
    }
    const auto text = [&](std::string_view key) -> std::string {
        const auto found = values.find(key);
        if (found == values.end()) return {};
        std::string_view raw = found->second;
        return take_string(raw).value_or(std::string{});
    };
    const auto number = [&](std::string_view key) -> unsigned {
        const auto found = values.find(key);
        if (found == values.end()) return 0;
        unsigned value = 0;
        std::from_chars(found->second.data(), found->second.data() + found->second.size(), value);
        return value;
    };
    const auto flag = [&](std::string_view key) {
        const auto found = values.find(key);
        return found != values.end() && found->second == "true";
    };
    if (!values.contains("org.gnome.system.proxy mode")) return std::nullopt;
    const auto mode = text("org.gnome.system.proxy mode");
    GnomeProxy out;
    if (mode == "auto") {
        const auto script = text("org.gnome.system.proxy autoconfig-url");
        if (!script.empty()) out.script_address = script;
        return out;
    }
    if (mode != "manual") return std::nullopt;
    if (const auto found = values.find("org.gnome.system.proxy ignore-hosts"); found != values.end()) {
        out.ignore_hosts = take_string_list(found->second);
    }
    Server http{text("org.gnome.system.proxy.http host"), number("org.gnome.system.proxy.http port"),
                flag("org.gnome.system.proxy.http use-authentication"),
                text("org.gnome.system.proxy.http authentication-user"),
                text("org.gnome.system.proxy.http authentication-password")};
    out.http = server_address(http, "http");
    if (flag("org.gnome.system.proxy use-same-proxy") && out.http) {
        out.https = out.http;
    } else {
        // GNOME's "secure" proxy is an HTTP proxy used for https addresses.
        out.https = server_address(Server{text("org.gnome.system.proxy.https host"),
                                          number("org.gnome.system.proxy.https port"),
                                          false,
                                          {},
                                          {}},
                                   "http");
        // Names go to the SOCKS proxy: resolving them here would leak them around it.
        out.socks = server_address(Server{text("org.gnome.system.proxy.socks host"),
                                          number("org.gnome.system.proxy.socks port"),
                                          false,
                                          {},
                                          {}},
                                   "socks5h");
    }
    return out;
}

std::optional<GnomeProxy> query_gnome_proxy(const std::string& program,
                                            std::chrono::milliseconds time_limit) {
    const auto listing = run_gsettings(program, time_limit);
    if (!listing) return std::nullopt;
    return read_gnome_proxy(*listing);
}

SystemProxyRules system_proxy_rules(const EnvLookup& env, const std::optional<GnomeProxy>& gnome) {
    SystemProxyRules out;
    if (env("REQUEST_METHOD")) return out;
    out.http = env_first(env, "HTTP_PROXY", "http_proxy");
    out.https = env_first(env, "HTTPS_PROXY", "https_proxy");
    out.all = env_first(env, "ALL_PROXY", "all_proxy");
    const auto no_proxy = env_first(env, "NO_PROXY", "no_proxy");
    if (no_proxy) out.bypass = split_bypass(*no_proxy);
    if (!gnome) return out;
    if (!out.http) out.http = gnome->http;
    if (!out.https) out.https = gnome->https;
    if (!out.all) out.all = gnome->socks;
    if (!no_proxy) out.bypass = gnome->ignore_hosts;
    if (!out.http && !out.https && !out.all) out.script_address = gnome->script_address;
    return out;
}

bool bypasses_proxy(const std::vector<std::string>& bypass, const RequestAddress& address) {
    const auto host_ip = parse_ip(address.host);
    for (const auto& entry : bypass) {
        if (entry_matches(entry, address, host_ip)) return true;
    }
    return false;
}

std::optional<ProxyEndpoint> proxy_from_rules(const SystemProxyRules& rules, std::string_view address) {
    const auto parsed = read_request_address(address);
    if (!parsed) return std::nullopt;
    const std::optional<std::string>* chosen = &rules.all;
    if ((parsed->scheme == "http" || parsed->scheme == "ws") && rules.http) chosen = &rules.http;
    if ((parsed->scheme == "https" || parsed->scheme == "wss") && rules.https) chosen = &rules.https;
    if (!*chosen || bypasses_proxy(rules.bypass, *parsed)) return std::nullopt;
    auto proxy = read_proxy_address(**chosen);
    if (!proxy) {
        log::warn(kLog, "the system proxy setting cannot be read: " + proxy.error());
        return std::nullopt;
    }
    return std::move(*proxy);
}

SystemProxyRules current_system_proxy_rules() {
    const EnvLookup env = [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    if (env("REQUEST_METHOD")) return {};
    auto& memory = gnome_memory();
    std::optional<GnomeProxy> gnome;
    {
        std::unique_lock lock(memory.mutex);
        memory.read_done.wait(lock, [&] { return !memory.reading; });
        if (!memory.fresh(std::chrono::steady_clock::now())) {
            memory.value = query_gnome_proxy();
            memory.read_at = std::chrono::steady_clock::now();
        }
        gnome = memory.value;
    }
    return system_proxy_rules(env, gnome);
}

void prefetch_system_proxy() {
    if (std::getenv("REQUEST_METHOD") != nullptr) return;
    auto& memory = gnome_memory();
    std::lock_guard lock(memory.mutex);
    if (memory.reading || memory.fresh(std::chrono::steady_clock::now())) return;
    memory.reading = true;
    if (memory.reader.joinable()) memory.reader.join();  // an earlier reading, long done
    try {
        memory.reader = std::thread([&memory] {
            auto value = query_gnome_proxy();
            std::lock_guard done(memory.mutex);
            memory.value = std::move(value);
            memory.read_at = std::chrono::steady_clock::now();
            memory.reading = false;
            memory.read_done.notify_all();
        });
    } catch (const std::system_error&) {
        memory.reading = false;  // no thread to spare: the first question reads as before
    }
}

std::optional<std::string> system_proxy_for(std::string_view address) {
    const auto proxy = proxy_from_rules(current_system_proxy_rules(), address);
    if (!proxy) return std::nullopt;
    return proxy_transport_text(*proxy) + "/";
}

void forget_system_proxy() {
    auto& memory = gnome_memory();
    std::unique_lock lock(memory.mutex);
    memory.read_done.wait(lock, [&] { return !memory.reading; });
    memory.read_at.reset();
    memory.value.reset();
}

}  // namespace kzo::net
