#pragma once
// Bad clients of a loopback server: connections that send nothing, and connections that send their request
// a byte at a time and never finish it. One that the server closes is opened again, so the pressure stays.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kzo::testing {

class HeldConnections {
  public:
    // `idle` silent connections and `slow` ones that send `slow_start` and then one more byte of `slow_rest`
    // (over and over) every `step`.
    struct Spec {
        std::uint16_t port = 0;
        std::size_t idle = 0;
        std::size_t slow = 0;
        std::string slow_start;
        std::string slow_rest = "a";
        std::chrono::milliseconds step{100};
    };
    explicit HeldConnections(Spec spec);
    ~HeldConnections();
    HeldConnections(const HeldConnections&) = delete;
    HeldConnections& operator=(const HeldConnections&) = delete;

    // How many of ours are open now.
    std::size_t open() const;
    // How many times the server closed one of ours.
    std::size_t closed_by_server() const { return closed_.load(); }
    // The descriptors this process holds beside ours; our list stays unchanged while it counts.
    std::size_t descriptors_beside_ours() const;

  private:
    struct Held {
        int fd = -1;
        bool slow = false;
        std::size_t sent = 0;
    };
    void run();
    void tick();
    void reopen(Held& h);

    Spec spec_;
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

}  // namespace kzo::testing
