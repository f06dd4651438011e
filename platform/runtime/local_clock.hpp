#pragma once
// Local time for the window thread, which never converts zones itself: a thread "kzo-clock" keeps the
// local zone's current offset (refreshed once a minute, at once when a reader sees a stale minute) and
// resolves local wall times on request into a small cache. Readers only read shared values: before the
// thread has answered they see UTC, or a pending answer, and ask again on a later frame.
//
// A stored time is shown with the offset of its own instant, so a summer date read in winter keeps its
// summer offset.

#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "platform/runtime/clock.hpp"

namespace kzo::platform {

using UtcTime = std::chrono::system_clock::time_point;

// A date and time of day without a zone.
struct WallTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t nanos = 0;
    auto operator<=>(const WallTime&) const = default;
};

// The local zone's offset east of UTC, in seconds, at the instant.
int offset_at(UtcTime utc);
// The instant of a local wall time: the earlier one of a repeated hour; one hour later in wall time for
// a time the clocks skipped; none when even that does not exist.
std::optional<UtcTime> utc_of_wall_time(const WallTime& wall);

struct LocalTime {
    UtcTime utc;
    int offset_seconds = 0;  // east of UTC
};

class LocalClock {
  public:
    // Starts the thread; without one every reader shows UTC and wall times stay pending.
    explicit LocalClock(const Clock& clock = default_clock());
    ~LocalClock();
    LocalClock(const LocalClock&) = delete;
    LocalClock& operator=(const LocalClock&) = delete;

    // The program's one clock service, started on first use.
    static LocalClock& shared();

    LocalTime local_now();
    LocalTime with_local_offset(UtcTime utc);
    // The offset of the instant `seconds` after 1970 (beyond what a time point holds too); 0 for a
    // whole day or more.
    int offset_of_seconds(std::int64_t seconds);
    // None until the thread's first pass.
    std::optional<LocalTime> local_now_known();
    // Outer none: pending (ask again later); inner none: no such local time.
    std::optional<std::optional<UtcTime>> resolve_wall_time(const WallTime& wall);

    static constexpr std::size_t kCacheLimit = 256;

    struct State;  // shared with the thread

  private:
    void nudge_if_stale(UtcTime now);
    std::shared_ptr<State> state_;
    const Clock& clock_;
    std::thread thread_;  // joined when the clock goes: it reads clock_
};

}  // namespace kzo::platform
