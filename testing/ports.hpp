#pragma once
// Loopback ports for test servers: never fixed numbers, so tests can run side by side.

#include <chrono>
#include <cstdint>
#include <optional>

namespace kzo::testing {

// A TCP port free on 127.0.0.1 and [::1], reserved for this process among the tests (no other test
// process is handed it while this one runs); the system's choice for port 0 when no reservation can be
// made, 0 when nothing could be had. A program outside the tests may still take it, so starters retry on
// "address in use".
std::uint16_t free_loopback_port();

// `count` such ports in a row, first to last, for a server that opens listeners of its own (an FTP server's
// passive data ports); none when no free run of them could be held.
struct PortRange {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
};
std::optional<PortRange> free_loopback_ports(unsigned count);

// True when a TCP connection to 127.0.0.1:port (or `ipv4`:port) can be made now.
bool port_answers(std::uint16_t port, const char* ipv4 = "127.0.0.1");

// Tries to connect until it works or `limit` has passed; to `ipv4` (a lab host, say) when given.
bool wait_for_port(std::uint16_t port, std::chrono::milliseconds limit, const char* ipv4 = "127.0.0.1");

// A connected TCP socket to 127.0.0.1:port (close-on-exec), or -1.
int connect_loopback(std::uint16_t port);
// The same to `ipv4`:port; -1 also for an address that is not IPv4.
int connect_ipv4(const char* ipv4, std::uint16_t port);

}  // namespace kzo::testing
