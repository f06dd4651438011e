#pragma once
// The connection places of one listening address. Every connection holds a seat from its accept to its
// end. When every seat is taken, a new connection takes the seat of the one that has waited longest
// without progress: first one that never sent a byte, then one idle between requests, then one in the
// middle of a handshake or head, then one whose body or answer moves; never one whose request is with its
// handler, nor one that made progress within the last `quiet`. So connections that send nothing, or a
// byte now and then, cannot keep a phone out, and the descriptors stay bounded.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/runtime/cancel_token.hpp"

namespace kzo::remote {

using SteadyClock = std::chrono::steady_clock;

// Where a connection is; the order is the order in which seats are given up.
enum class Phase : std::uint8_t {
    Silent,   // accepted, no byte yet
    Idle,     // waiting for a request
    Heading,  // a handshake or a request head under way
    Moving,   // a body or an answer under way
    Working,  // the request is with its handler: never given up
};

// One connection's seat; the connection writes its phase and progress, the places read them.
class Seat {
  public:
    explicit Seat(SteadyClock::time_point now) : progress_(now.time_since_epoch().count()) {}

    void set_phase(Phase phase) { phase_.store(phase, std::memory_order_relaxed); }
    Phase phase() const { return phase_.load(std::memory_order_relaxed); }
    void progressed(SteadyClock::time_point now) {
        progress_.store(now.time_since_epoch().count(), std::memory_order_relaxed);
    }
    SteadyClock::time_point last_progress() const {
        return SteadyClock::time_point(SteadyClock::duration(progress_.load(std::memory_order_relaxed)));
    }
    // Cancelled when a newer connection took the seat: the connection ends at its next wait.
    const platform::CancelToken& given_up() const { return given_up_; }

  private:
    std::atomic<Phase> phase_{Phase::Silent};
    std::atomic<SteadyClock::rep> progress_;
    platform::CancelToken given_up_;
};

class Places : public std::enable_shared_from_this<Places> {
  public:
    Places(std::size_t count, std::chrono::milliseconds quiet) : count_(count), quiet_(quiet) {}

    // A seat for a new connection, freeing one when all are taken; none while every seat is busy or has
    // made progress lately.
    std::shared_ptr<Seat> take(SteadyClock::time_point now);
    // The connection has ended; a seat given up before is no longer counted.
    void leave(const std::shared_ptr<Seat>& seat);
    std::size_t taken() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Seat>> seats_;
    std::size_t count_;
    std::chrono::milliseconds quiet_;
};

// A seat held for as long as its connection lives.
class Place {
  public:
    Place(std::shared_ptr<Places> places, std::shared_ptr<Seat> seat)
        : places_(std::move(places)), seat_(std::move(seat)) {}
    ~Place() { places_->leave(seat_); }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    const std::shared_ptr<Seat>& shared_seat() const { return seat_; }

  private:
    std::shared_ptr<Places> places_;
    std::shared_ptr<Seat> seat_;
};

}  // namespace kzo::remote
