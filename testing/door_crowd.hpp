#pragma once
// Bad clients at a TLS door on this machine, for tests and benchmarks: connections that send nothing and
// TLS connections that send a request head one byte at a time, each opened again as soon as the server
// closes it, until the crowd is dropped or its time limit has passed. They run on a thread of their own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kzo::testing {

struct CrowdOptions {
    std::size_t silent = 0;                 // TCP connections that send nothing
    std::size_t slow = 0;                   // TLS connections that send a head byte by byte
    std::chrono::milliseconds every{1000};  // between two bytes of a slow head
    std::chrono::seconds limit{120};        // the crowd stops by itself after this
};

class DoorCrowd {
  public:
    DoorCrowd(const std::string& address, std::uint16_t port, CrowdOptions options);
    ~DoorCrowd();
    DoorCrowd(const DoorCrowd&) = delete;
    DoorCrowd& operator=(const DoorCrowd&) = delete;

    // Connections open now (TLS ones once their handshake is over).
    std::size_t open() const;
    // Connections the server has closed so far.
    std::size_t closed() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Milliseconds from connecting to the whole answer of one HTTPS request that closes its connection, or -1
// when it failed or took longer than `limit`.
long long timed_https_request(const std::string& address, std::uint16_t port, const std::string& request,
                              std::chrono::milliseconds limit);

}  // namespace kzo::testing
