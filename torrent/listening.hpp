#pragma once
// Where the torrent session listens for peers: the port it remembered, the listener its options ask for, and
// a port free for both TCP and UDP (uTP needs both).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "torrent/trackers.hpp"

namespace kzo::torrent {

// The remembered port of "listen-port": decimal digits between blanks, an optional "+"; 0 and anything else
// is none.
std::optional<std::uint16_t> read_listen_port(const std::filesystem::path& folder);
// A plain overwrite; a failure is ignored.
void write_listen_port(const std::filesystem::path& folder, std::uint16_t port);

struct ListenChoices {
    std::optional<IpAddress> bind_ip;  // the chosen adapter's address
    bool incoming = true;
    bool proxied = false;
    bool utp = true;
    bool upnp = true;
};

struct ListenOptions {
    IpAddress address;  // the bound adapter, else [::] for one dual-stack socket
    std::uint16_t port = 0;
    bool utp = true;
    bool forward_with_upnp = false;
    bool ipv4_only = false;
    bool operator==(const ListenOptions&) const = default;
};
// None when no listening is wanted (incoming off, or a proxy).
std::optional<ListenOptions> listen_options(const ListenChoices& choices, std::uint16_t port);

struct PortProbe {
    bool free = false;
    std::uint16_t port = 0;
};
// Binds TCP on the address and port (0: the system's choice), then UDP on the port TCP got, and closes both.
PortProbe probe_port(const ListenOptions& listen, std::uint16_t port);
// The listener's own port when free, else the first of 20 system-chosen ports free for both.
PortProbe pick_port(const ListenOptions& listen);

// "1.2.3.4:5" or "[::1]:5".
std::string socket_text(const IpAddress& address, std::uint16_t port);

}  // namespace kzo::torrent
