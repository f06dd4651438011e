#pragma once
// Before yt-dlp downloads, which of the video service's media servers named in the information this
// computer can reach: formats on an unreachable server move to a sibling server (from the address's "mn"
// list) that answers for them, and formats no sibling serves are taken out. Names are looked up through
// the run's DNS choice; nothing is probed when a proxy carries the run (a probe would go around it).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/addresses/url.hpp"
#include "engine/net/http/connection_settings.hpp"
#include "json/value.hpp"

namespace kzo::tools {

struct ServerMove {
    std::string from;
    std::string to;
    bool operator==(const ServerMove&) const = default;
};

struct ServerReport {
    std::vector<ServerMove> moved;      // each pair once, in the order of the formats that caused it
    std::vector<std::string> left_out;  // labels of the formats taken out, in format order
    bool operator==(const ServerReport&) const = default;
    bool empty() const { return moved.empty() && left_out.empty(); }
};

struct ServerCheckSetup {
    // The run's DNS choice, proxy and adapter. Any proxy setting but none stops the probes (the system's
    // and a script's too: a proxy they might name would carry yt-dlp, not the probe).
    net::ConnectionSettings connection;
    std::function<bool()> stop_asked;  // checked between probes and before each confirming request
    std::uint16_t port = 443;          // of the TCP probes (tests use their listeners' port)
    std::chrono::milliseconds connect_limit{2000};  // per address
    std::chrono::milliseconds confirm_limit{5000};  // per confirming request
    std::size_t most_threads = 16;
};

inline constexpr std::string_view kConfirmRange = "range=0-1023";

ServerReport check_format_servers(json::Value& info, const std::set<std::string>& excluded_servers,
                                  bool allow_reachable, const ServerCheckSetup& setup);

// Host → one address, for every format address on the media-server domain that carries "mn".
std::map<std::string, std::string> media_server_addresses(const json::Value& info);
// The sibling hosts: the host's node replaced by each other "mn" node, in list order.
std::vector<std::string> server_alternatives(std::string_view host, const net::Url& address);
bool has_reachable_alternative(const std::set<std::string>& reachable, std::string_view host,
                               const net::Url& address);
// The format's text "http_headers", by name.
std::map<std::string, std::string> format_http_headers(const json::Value& entry);
// The address with "&" or "?" and "range=0-1023".
std::string confirm_address(std::string_view address);

}  // namespace kzo::tools
