#pragma once
// No torrent makes the program contact this computer or the local network: every tracker address passes
// one rule first, and the .torrent files and magnet links handed to the engine lose the refused ones.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "torrent/torrent_error.hpp"

namespace kzo::torrent {

struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};  // an IPv4 address in the first four
    bool operator==(const IpAddress&) const = default;
};

// False for this computer, private, shared, link-local, benchmark, multicast and reserved ranges;
// documentation ranges count as public.
bool is_public_address(const IpAddress& address);
// Every range `is_public_address` refuses, first and last address, for the engine's address filter.
std::vector<std::pair<IpAddress, IpAddress>> refused_address_ranges();
// A dotted IPv4 (leading zeros and "+" accepted) or a plain IPv6 text; blanks around are dropped.
std::optional<IpAddress> parse_ip_text(std::string_view text);

// http and https always, udp unless refused; the host must be public and no local or single-label name.
bool tracker_allowed(std::string_view address, bool udp_trackers_refused);

// What the HTTP tracker client of one session applies to resolved addresses.
struct TrackerPolicy {
    std::vector<std::string> exempt_hosts;  // the proxies' hosts, never tested
    bool udp_trackers_refused = false;
    bool address_allowed(const IpAddress& address) const { return is_public_address(address); }
};
// `system_proxy` names the desktop's proxy for an address (none: no proxy).
using SystemProxyLookup = std::optional<std::string> (*)(std::string_view address);
TrackerPolicy build_tracker_policy(const std::optional<std::string>& proxy_url,
                                   SystemProxyLookup system_proxy);

// The .torrent bytes with refused trackers left out; none when they are no bencoded dictionary.
std::optional<std::string> strip_refused_trackers(std::string_view bytes, bool udp_trackers_refused);
bool torrent_is_private(std::string_view bytes);
// New bytes with the allowed new addresses as tiers of their own; none when nothing can or needs to change.
std::optional<std::string> add_trackers_to_torrent(std::string_view bytes,
                                                   const std::vector<std::string>& addresses);
std::optional<std::string> merge_torrent_trackers(std::string_view bytes,
                                                  const std::vector<std::string>& addresses);

// The trimmed text when it starts with "magnet:?" in any letter case.
std::optional<std::string> as_magnet_link(std::string_view text);
// The magnet link of a .torrent file's bytes as the engine writes one: its info hashes, name and trackers;
// none when the bytes are no torrent.
std::optional<std::string> magnet_link_of(std::string_view torrent_bytes);
// Only "xt" (a base32 hash in upper case), "dn" and allowed "tr" pieces stay.
std::string strip_refused_magnet_trackers(std::string_view magnet, bool udp_trackers_refused);
std::vector<std::string> magnet_trackers(std::string_view magnet);

// A torrent of the running session: its info hash or the engine's number for it.
struct InfoHashRef {
    std::array<std::uint8_t, 20> hash{};
    bool operator==(const InfoHashRef&) const = default;
};
struct SessionIdRef {
    std::uint64_t id = 0;
    bool operator==(const SessionIdRef&) const = default;
};
using TorrentRef = std::variant<InfoHashRef, SessionIdRef>;
TorrentResult<TorrentRef> parse_torrent_ref(std::string_view text);

// The torrent's name as text; none when it has none or does not read.
std::optional<std::string> torrent_display_name(std::string_view bytes);

}  // namespace kzo::torrent
