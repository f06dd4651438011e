#pragma once
// Bad clients of a loopback server, for tests and benchmarks: connections that send nothing, connections
// that send their request a byte at a time and never finish it (over TLS for a TLS door, once their
// handshake is done), and TLS connections that send their handshake's first message a byte at a time. One
// that the server closes is opened again, so the pressure stays, until they are dropped or their time limit
// has passed. They run on a thread of their own.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kzo::testing {

class HeldConnections {
  public:
    // `idle` silent connections and `slow` ones that send `slow_start` and then one more byte of `slow_rest`
    // (over and over) every `step`; with `tls` the slow ones first finish a TLS handshake and send through
    // it. `slow_handshakes` connections send a TLS ClientHello one byte every `step`.
    struct Spec {
        std::uint16_t port = 0;
        std::size_t idle = 0;
        std::size_t slow = 0;
        std::string slow_start;
        std::string slow_rest = "a";
        std::chrono::milliseconds step{100};
        bool tls = false;
        std::size_t slow_handshakes = 0;
        std::chrono::seconds limit{300};  // they stop by themselves after this
    };
    explicit HeldConnections(Spec spec);
    ~HeldConnections();
    HeldConnections(const HeldConnections&) = delete;
    HeldConnections& operator=(const HeldConnections&) = delete;

    // How many of ours are connected now (TLS ones once their handshake is over).
    std::size_t open() const;
    // How many times the server closed one of ours.
    std::size_t closed_by_server() const { return closed_.load(); }
    // The descriptors this process holds beside ours; our list stays unchanged while it counts.
    std::size_t descriptors_beside_ours() const;

  private:
    enum class Kind { idle, slow, slow_handshake };
    enum class Phase { connecting, handshaking, held };
    struct Held {
        Kind kind = Kind::idle;
        int fd = -1;
        void* ssl = nullptr;
        Phase phase = Phase::connecting;
        std::size_t sent = 0;
        std::chrono::steady_clock::time_point since;
        std::chrono::steady_clock::time_point next_byte;
    };
    void run();
    void tick();
    void advance(Held& h, std::chrono::steady_clock::time_point now);
    void on_connected(Held& h, std::chrono::steady_clock::time_point now);
    bool server_spoke(Held& h);
    bool send_byte(Held& h);
    void start_connect(Held& h);
    void drop(Held& h);
    void lost(Held& h);

    Spec spec_;
    void* tls_context_ = nullptr;
    std::string hello_;  // a ClientHello, for the slow handshakes
    mutable std::mutex mutex_;
    std::vector<Held> held_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> closed_{0};
    std::thread thread_;
};

// The number of open descriptors of process `pid` (entries of /proc/PID/fd).
std::size_t open_descriptors(pid_t pid);

// A connected socket to 127.0.0.1:port within `limit`, or -1 (a server whose queue is full does not wait it
// out).
int connect_loopback_within(std::uint16_t port, std::chrono::milliseconds limit);

// Milliseconds from connecting to the whole answer of one HTTPS request to 127.0.0.1:port that closes its
// connection (the certificate unchecked), or -1 when it failed, was no 200 or took longer than `limit`.
long long timed_https_request(std::uint16_t port, std::string_view request, std::chrono::milliseconds limit);

}  // namespace kzo::testing
