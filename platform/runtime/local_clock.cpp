/*
 * Converts between UTC and the local zone and runs the thread that keeps the shared offset fresh.
 * The free functions do the zone arithmetic through localtime_r; LocalClock adds a State held by
 * both the object and its thread, with atomics for the current offset and a locked cache for
 * resolved wall times. Readers send a wall time, or an empty message as a nudge, over one channel,
 * and clock_thread puts its answers into the cache. Dropping the sender is what ends the thread,
 * so the destructor does that before it joins.
 */
#include "platform/runtime/local_clock.hpp"

#include <time.h>

#include <array>
#include <climits>
#include <map>
#include <mutex>
#include <thread>

#include "platform/runtime/channel.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::platform {

namespace {

using std::chrono::duration_cast;
using Seconds = std::chrono::seconds;
// Lower than any real minute, so a State that no pass has touched yet can be told apart.
constexpr std::int64_t kNever = LLONG_MIN;
constexpr int kMaxOffset = 86399;

// floor rounds towards the past also before 1970: half a second before the epoch is second -1,
// where a plain cast would give 0.
std::int64_t unix_seconds(UtcTime t) {
    return std::chrono::floor<Seconds>(t.time_since_epoch()).count();
}

std::int64_t minute_of(UtcTime t) {
    return std::chrono::floor<std::chrono::minutes>(t.time_since_epoch()).count();
}

// The wall time read as if it were UTC: seconds since 1970.
std::int64_t wall_as_utc_seconds(const WallTime& w) {
    const std::chrono::year_month_day date{std::chrono::year(w.year),
                                           std::chrono::month(static_cast<unsigned>(w.month)),
                                           std::chrono::day(static_cast<unsigned>(w.day))};
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    return days * 86400 + w.hour * 3600 + w.minute * 60 + w.second;
}

// The earliest instant whose local wall clock reads `wall` seconds, if any.
std::optional<std::int64_t> instant_of(std::int64_t wall) {
    std::optional<std::int64_t> best;
    // The offsets in force around a day before, at and after the reading are tried, and one counts
    // only if it also holds at the instant it leads to. When +7200 changes to +3600, a repeated
    // 02:30 passes with both and the smaller candidate, from +7200, is kept. A skipped 02:30
    // passes with neither.
    for (const std::int64_t probe : {wall - 86400, wall, wall + 86400}) {
        const int offset = offset_at(UtcTime(Seconds(probe)));
        const std::int64_t candidate = wall - offset;
        if (offset_at(UtcTime(Seconds(candidate))) != offset) continue;
        if (!best || candidate < *best) best = candidate;
    }
    return best;
}

bool valid_wall(const WallTime& w) {
    const std::chrono::year_month_day date{std::chrono::year(w.year),
                                           std::chrono::month(static_cast<unsigned>(w.month)),
                                           std::chrono::day(static_cast<unsigned>(w.day))};
    return date.ok() && w.hour >= 0 && w.hour < 24 && w.minute >= 0 && w.minute < 60 && w.second >= 0 &&
           w.second < 60 && w.nanos < 1000000000u;
}

int usable(int offset) {
    return offset >= -kMaxOffset && offset <= kMaxOffset ? offset : 0;
}

int offset_of(std::int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    // Fails when the year does not fit tm_year; the offset is then 0.
    if (::localtime_r(&t, &local) == nullptr) return 0;
    return static_cast<int>(local.tm_gmtoff);
}

}  // namespace

int offset_at(UtcTime utc) {
    return offset_of(unix_seconds(utc));
}

std::optional<UtcTime> utc_of_wall_time(const WallTime& wall) {
    if (!valid_wall(wall)) return std::nullopt;
    const std::int64_t seconds = wall_as_utc_seconds(wall);
    auto instant = instant_of(seconds);
    // When clocks jump from 02:00 to 03:00, 02:30 finds no instant and is tried again as 03:30.
    if (!instant) instant = instant_of(seconds + 3600);  // inside the hour the clocks skipped
    if (!instant) return std::nullopt;
    return UtcTime(Seconds(*instant)) +
           duration_cast<UtcTime::duration>(std::chrono::nanoseconds(wall.nanos));
}

struct LocalClock::State {
    std::atomic<std::int64_t> minute{kNever};
    std::atomic<int> offset{0};
    std::atomic<bool> nudged{true};
    std::mutex cache_mutex;
    std::map<WallTime, std::optional<std::optional<UtcTime>>> cache;  // none inside: pending
    Sender<std::optional<WallTime>> requests;
};

namespace {

void clock_pass(LocalClock::State& s, UtcTime now) {
    const int offset = offset_at(now);
    const int before = s.offset.exchange(offset);
    const std::int64_t minute = minute_of(now);
    // A new offset outdates the cached answers, and a full UTC hour drops them as well. The second
    // modulo keeps minutes before 1970 in range: -61 gives 59, not -1.
    if (before != offset || ((minute % 60) + 60) % 60 == 0) {
        std::lock_guard lock(s.cache_mutex);
        s.cache.clear();
    }
    // The minute goes in before the nudge is armed again; the other way round a reader could still
    // see the old minute and send a needless second nudge.
    s.minute.store(minute);
    s.nudged.store(false);
}

void clock_thread(const std::shared_ptr<LocalClock::State>& s, Receiver<std::optional<WallTime>> requests,
                  const Clock& clock) {
    std::int64_t last = kNever;
    while (true) {
        const UtcTime now = clock.system_now();
        const std::int64_t minute = minute_of(now);
        if (minute != last) clock_pass(*s, now);
        last = minute;
        const auto into_minute =
            duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 60000;
        // Sleeps until 20 ms past the next minute unless a message comes first: 12500 ms into a
        // minute the wait is 47520 ms.
        auto [status, message] = requests.recv_for(std::chrono::milliseconds(60020 - into_minute));
        if (status == RecvStatus::Disconnected) return;
        // A timeout or a nudge needs no answer of its own, since the pass at the top of the loop
        // does the work.
        if (status == RecvStatus::Timeout || !message || !*message) continue;
        const auto answer = utc_of_wall_time(**message);
        std::lock_guard lock(s->cache_mutex);
        // Only a wall time still asked for: an emptied cache stays within its limit.
        if (auto it = s->cache.find(**message); it != s->cache.end()) it->second.emplace(answer);
    }
}

}  // namespace

LocalClock::LocalClock(const Clock& clock) : state_(std::make_shared<State>()), clock_(clock) {
    auto [sender, receiver] = make_channel<std::optional<WallTime>>();
    state_->requests = sender;
    try {
        thread_ = std::thread([s = state_, r = std::move(receiver), &clock]() mutable {
            set_thread_name("kzo-clock");
            clock_thread(s, std::move(r), clock);
        });
    } catch (const std::system_error& e) {
        log::warn("kzo::clock",
                  std::string("clock: no thread for the local time (") + e.what() + "); UTC shown");
    }
}

LocalClock::~LocalClock() {
    // The thread's only sender goes, so its wait ends at once.
    state_->requests = {};
    if (thread_.joinable()) thread_.join();
}

LocalClock& LocalClock::shared() {
    static LocalClock* clock = new LocalClock();  // lives as long as the process
    return *clock;
}

void LocalClock::nudge_if_stale(UtcTime now) {
    // The exchange lets one reader send the nudge for a stale minute; the others find the flag set
    // until the next pass clears it.
    if (state_->minute.load() < minute_of(now) && !state_->nudged.exchange(true)) {
        (void)state_->requests.send(std::nullopt);
    }
}

LocalTime LocalClock::local_now() {
    const UtcTime now = clock_.system_now();
    nudge_if_stale(now);
    return {now, usable(state_->offset.load())};
}

LocalTime LocalClock::with_local_offset(UtcTime utc) {
    nudge_if_stale(clock_.system_now());
    return {utc, usable(offset_at(utc))};
}

int LocalClock::offset_of_seconds(std::int64_t seconds) {
    nudge_if_stale(clock_.system_now());
    return usable(offset_of(seconds));
}

std::optional<LocalTime> LocalClock::local_now_known() {
    const LocalTime now = local_now();
    if (state_->minute.load() == kNever) return std::nullopt;
    return now;
}

std::optional<std::optional<UtcTime>> LocalClock::resolve_wall_time(const WallTime& wall) {
    std::lock_guard lock(state_->cache_mutex);
    // A pending entry is returned as it is, so asking again on later frames sends no second
    // request.
    if (auto it = state_->cache.find(wall); it != state_->cache.end()) return it->second;
    if (state_->cache.size() >= kCacheLimit) state_->cache.clear();
    // The entry must exist when the answer comes, or clock_thread drops it; the lock held over
    // both steps sees to that.
    state_->cache.emplace(wall, std::nullopt);
    (void)state_->requests.send(wall);
    return std::nullopt;
}

}  // namespace kzo::platform
