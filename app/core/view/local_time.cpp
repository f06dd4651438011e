/*
 * Turns instants into local dates and seconds of the day, works out when a schedule next starts
 * and when to wake the computer for it, and words times and durations for display. Calendar steps
 * go through a count of days since 1970-01-01, so weekday, next day and midnight crossings share
 * one arithmetic. Local offsets come from the platform clock. Whether the system can wake itself
 * is probed through a kernel timer, and that answer is kept briefly behind a mutex, the one piece
 * of changing state here.
 */
#include "app/core/view/scheduler.hpp"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "model/regional.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/local_clock.hpp"

namespace kzo::app {

namespace {

// Counts years from March, so a leap day falls at the end of its year and month lengths need no
// table. A 400-year era has 146097 days, and 719468 moves day 0 to 1970-01-01. That date becomes
// year 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to land in the earlier
    // era and keep yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil, and it must stay so: next_day and minus_seconds go there and
// back.
model::Date civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted in the March-based year before, so they get one year back.
    return model::Date{static_cast<std::int32_t>(y + (m <= 2)), m, d};
}

std::uint32_t seconds_of(const model::TimeOfDay& t) {
    return t.hour * 3600u + t.minute * 60u + t.second;
}

// Steps back over one midnight at most, so s may exceed t.seconds by no more than 86400. 00:00:30
// less 60 seconds gives 86400 - 30 = 86370, which is 23:59:30 the day before.
LocalDateTime minus_seconds(const LocalDateTime& t, std::uint32_t s) {
    LocalDateTime out = t;
    if (out.seconds >= s) {
        out.seconds -= s;
        return out;
    }
    out.date = civil_from_days(days_from_civil(t.date.year, t.date.month, t.date.day) - 1);
    out.seconds = 86400 - (s - t.seconds);
    return out;
}

// Hold the mutex for every read or write of the answer; the time beside it is when the answer was
// made.
struct SupportCache {
    std::mutex mutex;
    std::optional<std::pair<WakeSupport, std::chrono::steady_clock::time_point>> answer;
};
SupportCache& support_cache() {
    // Process-wide: the system's wake support is one answer for the process, kept a while.
    static SupportCache cache;
    return cache;
}

// An unknown word counts as no override, so the real probe runs.
std::optional<WakeSupport> forced_support() {
    auto value = platform::test_hook("KZO_TEST_WAKE");
    if (!value) return std::nullopt;
    if (*value == "allowed") return WakeSupport::Allowed;
    if (*value == "timers-off") return WakeSupport::TimersOff;
    if (*value == "battery-off") return WakeSupport::BatteryOff;
    if (*value == "not-on-battery") return WakeSupport::NotOnBattery;
    if (*value == "needs-admin") return WakeSupport::NeedsAdmin;
    if (*value == "no-alarm") return WakeSupport::NoAlarm;
    if (*value == "mac-admin") return WakeSupport::MacAdmin;
    return std::nullopt;
}

bool has_rtc_wake_alarm() {
    std::error_code ec;
    // With the error code, a missing directory yields an empty walk rather than an exception, and
    // the result is false.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/rtc", ec))
        if (std::filesystem::exists(entry.path() / "wakealarm", ec)) return true;
    return false;
}

WakeSupport real_support() {
    if (!has_rtc_wake_alarm()) return WakeSupport::NoAlarm;
    // Creating the timer is the test itself: it is never armed, and EPERM means the process lacks
    // the right to set wake alarms.
    int fd = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (fd < 0) return errno == EPERM ? WakeSupport::NeedsAdmin : WakeSupport::NoAlarm;
    ::close(fd);
    return WakeSupport::Allowed;
}

std::string filled(std::string_view english, std::initializer_list<i18n::NamedValue> values) {
    return i18n::format_named(i18n::translate(english), values);
}

}  // namespace

// 0 is Sunday. The remainder is negative before 1970, hence the added 7: day -1 gives (-1 + 7 + 4)
// % 7 = 3, a Wednesday.
int weekday_of(const model::Date& date) {
    std::int64_t days = days_from_civil(date.year, date.month, date.day);
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

model::Date next_day(const model::Date& date) {
    return civil_from_days(days_from_civil(date.year, date.month, date.day) + 1);
}

// None when the local day falls outside the years -262143 to 262142.
std::optional<LocalDateTime> local_date_time(const platform::LocalTime& time) {
    static const std::int64_t first_day = days_from_civil(-262143, 1, 1);
    static const std::int64_t last_day = days_from_civil(262142, 12, 31);
    const auto since = time.utc.time_since_epoch();
    const std::int64_t seconds =
        std::chrono::floor<std::chrono::seconds>(since).count() + time.offset_seconds;
    // Rounds down, so second -1 is day -1 at 86399 seconds, not day 0 with a negative time.
    const std::int64_t day = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
    if (day < first_day || day > last_day) return std::nullopt;
    const auto nanos = (since - std::chrono::floor<std::chrono::seconds>(since));
    return LocalDateTime{civil_from_days(day), static_cast<std::uint32_t>(seconds - day * 86400),
                         static_cast<std::uint32_t>(std::chrono::nanoseconds(nanos).count())};
}

std::optional<LocalDateTime> local_now(platform::LocalClock& clock) {
    return local_date_time(clock.local_now());
}

// Beside the local time it reads, so the schedule editor needs no entrance of its own folder.
model::Date local_today(const platform::Clock& clock, platform::LocalClock& local) {
    // The instant comes from one clock and the offset from the other; an unrepresentable day falls
    // back to 1970-01-01.
    const auto today = local_date_time({clock.system_now(), local.local_now().offset_seconds});
    return today ? today->date : model::Date{1970, 1, 1};
}

std::optional<LocalDateTime> date_time_cell(std::int64_t seconds) {
    static const std::int64_t first_day = days_from_civil(-262143, 1, 1);
    static const std::int64_t last_day = days_from_civil(262142, 12, 31);
    const std::int64_t day = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
    // The range is checked on the UTC day, before the offset is asked for.
    if (day < first_day || day > last_day) return std::nullopt;
    const std::int64_t local = seconds + platform::LocalClock::shared().offset_of_seconds(seconds);
    const std::int64_t local_day = local / 86400 - (local % 86400 < 0 ? 1 : 0);
    return LocalDateTime{civil_from_days(local_day), static_cast<std::uint32_t>(local - local_day * 86400),
                         0};
}

// Both optional layers are passed on as the clock gives them, so a caller must check each before
// reading the time.
std::optional<std::optional<std::chrono::system_clock::time_point>> utc_of_local(platform::LocalClock& clock,
                                                                                 const LocalDateTime& local) {
    platform::WallTime wall;
    wall.year = local.date.year;
    wall.month = static_cast<int>(local.date.month);
    wall.day = static_cast<int>(local.date.day);
    wall.hour = static_cast<int>(local.seconds / 3600);
    wall.minute = static_cast<int>(local.seconds / 60 % 60);
    wall.second = static_cast<int>(local.seconds % 60);
    wall.nanos = local.nanos;
    return clock.resolve_wall_time(wall);
}

// Tests the span after previous up to and including now, so back-to-back checks report a time
// once.
bool time_crossed(const model::TimeOfDay& t, std::uint32_t previous, std::uint32_t now, int day_change) {
    if (day_change < 0) return false;
    const std::uint32_t e = seconds_of(t);
    if (previous <= now) return previous < e && e <= now;
    // Past midnight the span has two pieces: from 86390 to 5, a time of 0 counts through e <= now.
    if (day_change > 0) return previous < e || e <= now;
    // The seconds went back within the same day, so the clock was turned back and nothing is
    // crossed.
    return false;
}

// A one-time date takes precedence over the weekdays. A start equal to the current second counts
// as past.
std::optional<LocalDateTime> next_queue_start(const model::Schedule& schedule, const LocalDateTime& now) {
    auto start = model::effective_time(schedule.start_at);
    if (!start) return std::nullopt;
    const std::uint32_t s = seconds_of(*start);
    if (schedule.once) {
        auto date = model::effective_date(schedule.once);
        if (!date) return std::nullopt;
        LocalDateTime at{*date, s, 0};
        LocalDateTime today{now.date, 0, 0};
        LocalDateTime day{*date, 0, 0};
        if (today < day || (day == today && now.seconds < s)) return at;
        return std::nullopt;
    }
    model::Date day = now.date;
    // Offset 7 is today's weekday again, needed when it is the sole chosen day and its time has
    // passed.
    for (int offset = 0; offset <= 7; ++offset, day = next_day(day)) {
        if (offset == 0 && now.seconds >= s) continue;
        if (schedule.days[static_cast<std::size_t>(weekday_of(day))]) return LocalDateTime{day, s, 0};
    }
    return std::nullopt;
}

// One minute ahead, unless that moment is already reached: at 10:00:00 a 10:00:30 start is
// returned unchanged.
LocalDateTime wake_time_before(const LocalDateTime& start, const LocalDateTime& now) {
    LocalDateTime earlier = minus_seconds(start, 60);
    return earlier > now ? earlier : start;
}

bool wake_impossible(WakeSupport support) {
    // Depends on the numeric order of WakeSupport, so reordering or inserting values there changes
    // this result.
    return static_cast<std::uint8_t>(support) >= 5;
}

WakeSupport wake_timer_support() {
    SupportCache& cache = support_cache();
    std::lock_guard lock(cache.mutex);
    auto now = std::chrono::steady_clock::now();
    // Measured on the steady clock, so setting the system time neither prolongs nor expires the
    // answer. Forced answers are kept for the two seconds too.
    if (cache.answer && now - cache.answer->second < std::chrono::seconds(2)) return cache.answer->first;
    WakeSupport answer = forced_support().value_or(WakeSupport::Allowed);
    if (!forced_support()) answer = real_support();
    cache.answer = std::pair{answer, now};
    return answer;
}

void forget_wake_timer_support() {
    std::lock_guard lock(support_cache().mutex);
    support_cache().answer.reset();
}

std::string wake_time_text(const model::Regional& regional, const model::Date& date, std::uint32_t seconds) {
    // U+2066 isolates the value as left-to-right, so its digits keep their order inside a
    // right-to-left sentence.
    const std::string day = i18n::isolate_text(U'\u2066', model::format_date(regional, date));
    const std::string time = i18n::isolate_text(
        U'\u2066',
        model::time_of_day_text(seconds / 3600, seconds / 60 % 60, seconds % 60, regional.clock24));
    return i18n::format_named(i18n::translate("The computer will be woken on {date} at {time}"),
                              {{"date", day}, {"time", time}});
}

// The text is in UTC and carries no zone mark.
std::string format_wake_time(std::chrono::system_clock::time_point utc) {
    std::time_t t = std::chrono::system_clock::to_time_t(utc);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

std::string duration_text(double seconds) {
    std::uint64_t t = 0;
    // Written as a negation so that NaN lands here along with zero and negatives.
    if (!(seconds > 0)) {
        t = 0;
    } else if (seconds >= 18446744073709551615.0) {
        // Converting a double this large, or infinity, to the integer would be undefined, so it is
        // capped.
        t = std::numeric_limits<std::uint64_t>::max();
    } else {
        // Rounding comes before the unit is chosen: 59.6 becomes 60 and reads as 1 min 0 sec.
        t = static_cast<std::uint64_t>(std::round(seconds));
    }
    if (t < 60) return filled("{s} sec", {{"s", std::to_string(t)}});
    if (t < 3600)
        return filled("{m} min {s} sec", {{"m", std::to_string(t / 60)}, {"s", std::to_string(t % 60)}});
    std::uint64_t h = t / 3600;
    // Leftover seconds are dropped: 7325 gives 2 hours and 125 / 60 = 2 minutes.
    return filled("{h} hour(s) {m} min",
                  {{"h", std::to_string(h)}, {"m", std::to_string((t - h * 3600) / 60)}});
}

std::optional<double> time_left(const model::Item& item, bool has_run, double speed) {
    if (item.status != model::DownloadStatus::Downloading || !item.size || !has_run || !(speed > 1.0))
        return std::nullopt;
    // Clamped because the unsigned subtraction would wrap to a huge remainder once more than the
    // stated size has arrived.
    std::uint64_t left = item.downloaded > *item.size ? 0 : *item.size - item.downloaded;
    return static_cast<double>(left) / speed;
}

// Empty when no estimate exists, whereas nothing left to fetch still reads as 0 sec.
std::string time_left_text(const model::Item& item, bool has_run, double speed) {
    auto left = time_left(item, has_run, speed);
    return left ? duration_text(*left) : std::string();
}

}  // namespace kzo::app
