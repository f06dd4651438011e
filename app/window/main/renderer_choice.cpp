/*
 * Picks the renderers a start tries and in which order, and checks that the one in use really
 * draws. Marker files in a folder carry the memory from one start to the next:
 * renderer_passed_over turns them into a yes or no for a kind, and plan_renderers makes the order
 * from those answers, the menu choice and an override. From then on a watch thread waits for the
 * first frame, which either clears the markers or, when it stays out, leads to a recorded failure
 * and a switch. Both sides meet in one WatchState of atomics and a locked clock.
 * renderer_passed_over has to run before the first frame is noted, since it sets which old failure
 * that frame may answer.
 */
#include "app/window/main/renderer_choice.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>
#include <thread>

#include "app/core/view/desktop.hpp"
#include "app/window/base/window_namespace.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"

namespace kzo::window {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "kzo_app::renderer";

// The error_code overload doesn't throw, and a file that is already gone is no error. A file that
// can't be removed simply stays.
void remove_quietly(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

fs::path starting_file(const fs::path& folder, RendererKind kind) {
    return app::renderer_marker_files_in(folder, kind).first;
}
fs::path failed_file(const fs::path& folder, RendererKind kind) {
    return app::renderer_marker_files_in(folder, kind).second;
}

std::string label_of(RendererKind kind) {
    return std::string(app::renderer_name(kind));
}

// The first-frame watch's shared state: the attempt that runs and whether it drew.
struct WatchState {
    // Works as a ticket: a watch runs on only while this still equals the number it was started
    // with, so any bump ends it.
    std::atomic<std::uint64_t> attempt{0};
    // Set by the first call of note_first_frame and cleared when a new watch is armed.
    std::atomic<bool> drawn{false};
    std::atomic<bool> armed{false};  // a watch waits for this attempt's first frame
    std::mutex clock_mutex;
    FirstFrameClock clock;  // under clock_mutex
    // Per renderer kind: the choice at this start found a failure recorded for it. Only such a failure is
    // answered by the first frame; one written later in this run is news to keep.
    std::array<std::atomic<bool>, 4> failure_at_start{};
    // The armed watch and the first frame's marker work; a new arm or the end joins them.
    platform::OwnedThreads threads;

    // A watch still waiting as the program ends stops without recording anything.
    ~WatchState() { attempt.fetch_add(1); }
};
// The thread list is the last member and so is destroyed first, while the atomics, the mutex and
// the clock its threads use still exist.
WatchState& watch_state() {
    // Process-wide: a start has one first frame; its threads are joined here at the latest as the program
    // ends.
    static WatchState s;
    return s;
}

// Bumps the attempt, so a running watch ends within its 100 ms step, and joins it.
void join_watch(WatchState& s) {
    // The bump must come before the join; otherwise the join would wait until the frame came or
    // the limit ran out. Marker work under way is waited for as well.
    s.attempt.fetch_add(1);
    s.armed.store(false);
    s.threads.join_all();
}

// The names the log gives the failure kinds.
std::string reason_name(app::FailureKind kind) {
    // Indexed by the enum's value, so the names must stay in the order of FailureKind and grow
    // with it.
    constexpr std::array<std::string_view, 8> kNames = {"NoAdapter",       "NoFirstFrame", "EndedEarly",
                                                        "LostTwice",       "TooOld",       "FrozeInDriver",
                                                        "CrashedInDriver", "Other"};
    return std::string(kNames[static_cast<std::size_t>(kind)]);
}

std::atomic<bool>& failure_at_start(RendererKind kind) {
    // The mask keeps the index within the four slots.
    return watch_state().failure_at_start[static_cast<std::size_t>(kind) & 3];
}

// The markers' files after a good first frame, off the window thread: a slow disk must not hold the frame.
void confirm_first_frame(const fs::path& folder, RendererKind kind, std::int64_t now) {
    // Markers of both kinds go, since the start may have tried one renderer before the one that
    // drew. One left behind would be taken for an early end at the next start.
    for (RendererKind k : {RendererKind::OpenGl, RendererKind::Llvmpipe})
        remove_quietly(starting_file(folder, k));
    if (!failure_at_start(kind).load()) return;
    const fs::path failed = failed_file(folder, kind);
    std::optional<app::RendererFailure> record = app::read_failure_file(kind, failed);
    if (!record) return;
    const std::string drew_again = label_of(kind) + " drew its first frame again: its failure (" +
                                   reason_name(record->kind) + ") is forgotten";
    using K = app::FailureKind;
    // These failures come after drawing has begun, so one good frame proves little. The record is
    // kept and stamped with the time instead: the stamp lets the next starts try the renderer, and
    // renderer_passed_over deletes the record once the time has passed without another failure.
    if (record->kind == K::LostTwice || record->kind == K::FrozeInDriver ||
        record->kind == K::CrashedInDriver) {
        if (record->drew) return;  // marked by an earlier good start: its 30 days run from then
        // A clock before 1970 counts as 0 rather than wrapping round to a huge unsigned time.
        record->drew = static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0));
        app::write_failure_file(failed, *record);
        log::info(kTarget, drew_again + " after 30 days without another");
        return;
    }
    log::info(kTarget, drew_again);
    remove_quietly(failed);
}

// A leftover start marker: that start ended before its first frame. The marker holds what it drew with.
void record_ended_early(const fs::path& folder, RendererKind kind, std::int64_t now) {
    const fs::path marker = starting_file(folder, kind);
    const std::string label = label_of(kind);
    const std::string text = "the last start with " + label + " ended before its first frame";
    log::warn(kTarget, label + ": " + text + "; passed over");
    app::RendererFailure ended = app::record_renderer_failure(app::FailureKind::EndedEarly, text);
    // This start's adapter and driver say nothing about the one that ended; what that one used is
    // read from the marker further down.
    ended.adapter.reset();
    ended.driver.reset();
    ended.when = static_cast<std::uint64_t>(now);
    // The failure happened when that start began, not now: its waiting time counts from then.
    std::error_code ec;
    const auto began = std::filesystem::last_write_time(marker, ec);
    if (!ec) {
        const auto since_1970 = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::file_clock::to_sys(began).time_since_epoch())
                                    .count();
        // The marker's file time replaces now only when it could be read and lies after 1970.
        if (since_1970 > 0) ended.when = static_cast<std::uint64_t>(since_1970);
    }
    if (auto bytes = platform::read_regular_file(marker, 64 << 10))
        (void)app::parse_failure_fields(ended, *bytes);
    app::update_renderer_markers_in(folder, kind, std::move(ended));
    // Removed last, after the failure has been handed on. If the program ended in between, the
    // marker would still tell the next start about it.
    remove_quietly(marker);
}

// A failure of no adapter or another kind that came within 600 s after a recorded loss of the card.
bool just_after_a_loss(const fs::path& folder, const app::RendererFailure& record) {
    // Other kinds, such as a missing first frame or a too-old version, aren't excused by a lost
    // card.
    if (record.kind != app::FailureKind::NoAdapter && record.kind != app::FailureKind::Other) return false;
    return just_after_a_lost_card(folder, record.when);
}

// When a record is tried again on its own: a too-old OpenGL never (only a driver update helps).
// A start with the desktop session that drew no first frame may only have met a busy login: tried again
// after 3 minutes, once.
bool busy_login(const app::RendererFailure& record) {
    return record.kind == app::FailureKind::NoFirstFrame && record.login && record.tries < 2;
}

}  // namespace

std::uint64_t passed_over_seconds(const app::RendererFailure& record) {
    using K = app::FailureKind;
    const bool slow =
        record.kind == K::NoFirstFrame || record.kind == K::EndedEarly || record.kind == K::LostTwice;
    // A failure that came back after each retry waits twice as long each time, up to a cap.
    const std::uint64_t base =
        slow ? static_cast<std::uint64_t>(kPassedOverSeconds) : kPassedOverNoAdapterSeconds;
    const std::uint64_t cap = slow ? kPassedOverCapSeconds : kPassedOverNoAdapterCapSeconds;
    // The first failure waits the plain time and the third in a row four times as long: tries of 3
    // gives 2 doublings. Counts of 0 and 1 are the same. The limit of 16 keeps the shift defined
    // however high the count in the file is.
    const std::uint32_t doublings = std::min<std::uint32_t>(record.tries > 0 ? record.tries - 1 : 0, 16);
    return std::min(base << doublings, cap);
}

namespace {

// The earliest time for another try, or none for a too-old OpenGL, which no waiting helps.
std::optional<std::uint64_t> retry_from(const app::RendererFailure& record) {
    if (record.kind == app::FailureKind::TooOld) return std::nullopt;
    const std::uint64_t wait =
        busy_login(record) ? static_cast<std::uint64_t>(kBusyLoginSeconds) : passed_over_seconds(record);
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    // Stops at the largest value instead of wrapping, since a wrapped sum would lie in the past
    // and allow the retry at once.
    return record.when > kLast - wait ? kLast : record.when + wait;
}
// The time is up, or the clock went back more than a day since the failure.
bool reached(std::int64_t now, std::uint64_t at, std::uint64_t when) {
    if (now < 0) return false;
    const auto n = static_cast<std::uint64_t>(now);
    // Without the second test, a failure recorded while the clock ran far ahead would hold the
    // renderer back until that date came.
    return n >= at || (when > n && when - n > kClockBackSeconds);
}

// Why a recorded failure doesn't count at this start, or none if it still does. A frame drawn
// since then comes first, then changed drivers, then time, so a driver update ends the wait early
// and is the way back for a too-old OpenGL.
std::optional<std::string> retry_cause(const app::RendererFailure& record, RendererKind kind,
                                       std::int64_t now) {
    if (record.drew) return "it drew when tried again";
    if (record.drivers) {
        const std::optional<std::string> current = app::drivers_text(kind);
        // If the drivers can't be told now, that isn't taken for a change.
        if (current && *current != *record.drivers)
            return "the graphics drivers changed: " + *record.drivers + " then, " + *current + " now";
    }
    if (std::optional<std::uint64_t> from = retry_from(record); from && reached(now, *from, record.when))
        return busy_login(record) ? "that start was a busy login's" : "its time to be passed over is up";
    return std::nullopt;
}

}  // namespace

// What there is to wait for, or none when the next start tries the renderer anyway. The drivers
// aren't compared here; the flag just says that the record holds some to compare with.
std::optional<RendererRetry> renderer_retry(const app::RendererFailure& f, std::int64_t now) {
    if (f.drew) return std::nullopt;
    RendererRetry out{.when = f.when, .drivers = f.drivers.has_value()};
    const std::optional<std::uint64_t> from = retry_from(f);
    if (!from) {
        out.form = RendererRetry::Form::DriverUpdateOnly;
        return out;
    }
    if (reached(now, *from, f.when)) return std::nullopt;
    out.form = busy_login(f) ? RendererRetry::Form::NextStart : RendererRetry::Form::Waiting;
    out.retry = *from;
    return out;
}

bool just_after_a_lost_card(const fs::path& folder, std::uint64_t when) {
    for (const char* name : {"direct3d-lost", "opengl-lost"}) {
        std::optional<std::uint64_t> lost = app::read_lost_time(folder / name);
        // The order of the two times is tested before the unsigned subtraction. A loss at 1000
        // excuses a failure at 1300 but not one at 900, which came before it.
        if (lost && when >= *lost && when - *lost < kLostExcuseSeconds) return true;
    }
    return false;
}

std::string failure_date(std::uint64_t t) {
    using namespace std::chrono;
    // Past the year 32767 the calendar ends.
    if (t / 86'400 > 11'000'000) return std::to_string(t);
    // Whole days since 1970 in UTC: 2,678,400 s are 31 days, which gives 1970-02-01.
    const year_month_day date{sys_days{days{static_cast<days::rep>(t / 86'400)}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// Puts a record into one sentence: the reason, then the facts and when it is tried again in
// brackets. The last part follows the same rules as retry_cause except for a driver change, which
// it mentions as a possibility without checking for one.
std::string describe_failure(const app::RendererFailure& f, std::int64_t now) {
    std::string facts = "on " + failure_date(f.when);
    // The driver is named only together with its adapter.
    if (f.adapter) facts += ", " + *f.adapter + (f.driver ? ", driver " + *f.driver : "");
    if (f.login) facts += ", just after the session started";
    if (f.tries > 1) facts += ", " + std::to_string(f.tries) + " starts in a row";
    std::string retry;
    const std::optional<std::uint64_t> from = retry_from(f);
    if (f.drew || (from && reached(now, *from, f.when)) || busy_login(f))
        retry = "tried again at the next start";
    else if (from)
        retry = "tried again from " + failure_date(*from) + (f.drivers ? ", or after a driver update" : "");
    else
        retry = f.drivers ? "tried again after a driver update"
                          : "tried again when chosen in View \u2192 Draw with";
    return f.reason + " (" + facts + "; " + retry + ")";
}

bool renderer_passed_over(const fs::path& folder, RendererKind kind, std::int64_t now) {
    const std::string label = label_of(kind);
    std::error_code ec;
    // Comes first, so that a start that ended early is already in the failure file when that is
    // read below.
    if (fs::exists(starting_file(folder, kind), ec)) record_ended_early(folder, kind, now);
    std::optional<app::RendererFailure> record = app::read_failure_file(kind, failed_file(folder, kind));
    // Cleared before any return, so a first frame can't act on an answer from an earlier call.
    failure_at_start(kind).store(false);
    if (!record) return false;
    if (just_after_a_loss(folder, *record)) {
        log::info(kTarget, label + " failed here before (" + reason_name(record->kind) + ": " +
                               record->reason +
                               "), tried again: it failed just after the graphics card was lost (its driver "
                               "resetting)");
        remove_quietly(failed_file(folder, kind));
        return false;
    }
    // Good starts in between don't move the stamp, so the time counts from the first one after the
    // failure.
    if (record->drew && now - static_cast<std::int64_t>(*record->drew) >= kForgetSeconds) {
        log::info(kTarget, label + " drew without failing for 30 days: its failure is forgotten");
        remove_quietly(failed_file(folder, kind));
        return false;
    }
    // Set before the retry is decided, because a retry is the case in which the first frame has a
    // failure to answer. The branches above have removed the file and leave it false.
    failure_at_start(kind).store(true);
    if (auto why = retry_cause(*record, kind, now)) {
        log::info(kTarget, label + " failed here before (" + reason_name(record->kind) + ": " +
                               record->reason + "), tried again: " + *why);
        // The failure file stays during the retry; only the first frame settles it.
        return false;
    }
    log::info(kTarget, label + " failed here before (" + reason_name(record->kind) + ": " +
                           describe_failure(*record, now) + ")");
    app::note_renderer_failure(static_cast<std::uint8_t>(kind), record->kind, record);
    return true;
}

std::optional<std::string> renderer_override(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::size_t start = arguments[i].find_first_not_of("/-");
        // Any run of "/" and "-" in front is skipped, so "/renderer", "--renderer" and plain
        // "renderer" all match, in any case of letters. An argument made of nothing else gives
        // npos and is passed by.
        if (start == std::string::npos || platform::to_ascii_lower(arguments[i].substr(start)) != "renderer")
            continue;
        // The name as the last argument has no value and leaves the decision to the environment,
        // while a blank value on the next line ends the search with no override at all.
        if (i + 1 >= arguments.size()) break;
        if (platform::trim_unicode_space(arguments[i + 1]).empty()) return std::nullopt;
        return arguments[i + 1];
    }
    std::optional<std::string> env = platform::env_var("KZO_RENDERER");
    if (!env || !platform::is_valid_utf8(*env) || platform::trim_unicode_space(*env).empty())
        return std::nullopt;
    return env;
}

std::optional<RendererKind> parse_renderer_name(std::string_view name) {
    const std::string n = platform::to_ascii_lower(platform::trim_unicode_space(name));
    if (n == "gl" || n == "opengl") return RendererKind::OpenGl;
    if (n == "llvmpipe" || n == "mesa" || n == "software") return RendererKind::Llvmpipe;
    return std::nullopt;
}

RendererPlan plan_renderers(const std::optional<std::string>& override_name, bool software_chosen,
                            bool opengl_passed_over, bool mesa_passed_over,
                            const std::string& opengl_failure) {
    RendererPlan plan;
    // An override that can be read skips the passed-over answers altogether. Asking for llvmpipe
    // leaves nothing to fall back on, while asking for OpenGL keeps llvmpipe behind it. An unknown
    // name is logged and the automatic plan follows.
    if (override_name) {
        if (auto kind = parse_renderer_name(*override_name)) {
            plan.order = *kind == RendererKind::Llvmpipe
                             ? std::vector{RendererKind::Llvmpipe}
                             : std::vector{RendererKind::OpenGl, RendererKind::Llvmpipe};
            plan.reason = "the testing override (/renderer, KZO_RENDERER)";
            return plan;
        }
        log::warn(kTarget, "unknown renderer " + *override_name + " (here: opengl, llvmpipe): not used");
    }
    plan.automatic = true;
    // With software chosen but Mesa passed over, neither this branch nor the next applies, and the
    // default order is used.
    if (software_chosen && !mesa_passed_over) {
        // The system's OpenGL stays behind it: a software renderer that fails here is passed over next time.
        plan.order = {RendererKind::Llvmpipe, RendererKind::OpenGl};
        plan.guarded = {RendererKind::Llvmpipe};
        plan.reason = "chosen in View \u2192 Draw with";
    } else if (opengl_passed_over && !mesa_passed_over) {
        plan.order = {RendererKind::Llvmpipe};
        plan.reason = "OpenGL can't draw KZO here: " + opengl_failure;
    } else {
        // Both failed before: the system's driver is tried again rather than no window at all.
        plan.order = {RendererKind::OpenGl, RendererKind::Llvmpipe};
        plan.guarded = {RendererKind::OpenGl};
        plan.reason = "the default here";
    }
    return plan;
}

namespace {

// The whole text must be a number. from_chars takes no plus sign, so one is removed first; "3a",
// "-1", an empty text and a value too large for 32 bits all give none.
std::optional<std::uint32_t> version_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || at != end) return std::nullopt;
    return value;
}

}  // namespace

// Reads the version from the start of the driver's text and ignores what follows the minor number.
// "OpenGL ES 3.2 Mesa" gives 3 and 2 with embedded set, and "4.6 (Core Profile)" gives 4 and 6.
// Other words before the number give none, as they don't parse as the major part.
std::optional<GlVersion> gl_version_of(std::string_view text) {
    GlVersion version;
    constexpr std::string_view kEs = "OpenGL ES ";
    if (text.starts_with(kEs)) {
        version.embedded = true;
        text.remove_prefix(kEs.size());
    }
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::size_t end = dot + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    auto major = version_number(text.substr(0, dot));
    auto minor = version_number(text.substr(dot + 1, end - dot - 1));
    if (!major || !minor) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    return version;
}

// Stricter than gl_version_of: nothing but space may surround the two numbers, so "3.3" is taken
// and "3.3FC" is not.
std::optional<GlVersion> gl_version_override(std::string_view value) {
    const std::string_view trimmed = platform::trim_unicode_space(value);
    const std::size_t dot = trimmed.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    auto major = version_number(trimmed.substr(0, dot));
    auto minor = version_number(trimmed.substr(dot + 1));
    if (!major || !minor) return std::nullopt;
    return GlVersion{*major, *minor, false};
}

std::optional<std::string> gl_too_old(const GlVersion& version) {
    // The major number decides alone, for OpenGL and OpenGL ES alike: 3.0 passes and 2.1 does not.
    if (version.major >= 3) return std::nullopt;
    return std::string(version.embedded ? "OpenGL ES " : "OpenGL ") + std::to_string(version.major) + "." +
           std::to_string(version.minor) + " is older than 3.0";
}

// Goes by the mere existence of the files, without reading them or weighing their age, and changes
// none. A starting marker counts too, since a crash before the first frame leaves one.
std::vector<RendererKind> crash_window_renderers(const fs::path& folder) {
    const auto marked = [&](RendererKind kind) {
        std::error_code ec;
        return fs::exists(starting_file(folder, kind), ec) || fs::exists(failed_file(folder, kind), ec);
    };
    // Without Mesa there is nothing to move on to: the system's OpenGL is tried first all the same.
    const bool mesa_out = !app::installed_mesa() || marked(RendererKind::Llvmpipe);
    // With no arguments given, an override can come from the environment only.
    return plan_renderers(renderer_override({}), false, marked(RendererKind::OpenGl), mesa_out, "").order;
}

void FirstFrameClock::arm(Clock::time_point now) {
    since_ = now;
    counted_ = {};
}

// A second pause in a row changes nothing, as since_ is already empty, and resume likewise leaves
// a running clock alone. Pauses therefore don't nest: one resume ends any number of them.
void FirstFrameClock::pause(Clock::time_point now) {
    if (!since_) return;
    if (now > *since_) counted_ += now - *since_;
    since_.reset();
}

void FirstFrameClock::resume(Clock::time_point now) {
    if (!since_) since_ = now;
}

// Adds the running stretch to the finished ones. Armed at 0 s, paused at 2 s and resumed at 10 s,
// the clock has counted 3 s at 11 s.
FirstFrameClock::Clock::duration FirstFrameClock::counted(Clock::time_point now) const {
    return counted_ + (since_ && now > *since_ ? now - *since_ : Clock::duration{});
}

void pause_first_frame_clock() {
    WatchState& s = watch_state();
    // After the first frame the clock no longer matters, so the lock is spared.
    if (s.drawn.load()) return;
    std::lock_guard lock(s.clock_mutex);
    s.clock.pause(std::chrono::steady_clock::now());
}

void resume_first_frame_clock() {
    WatchState& s = watch_state();
    if (s.drawn.load()) return;
    std::lock_guard lock(s.clock_mutex);
    s.clock.resume(std::chrono::steady_clock::now());
}

void arm_first_frame_watch(const std::optional<fs::path>& folder, RendererKind kind,
                           std::chrono::milliseconds limit) {
    WatchState& s = watch_state();
    // The old watch has to be gone before drawn and the clock are reset, because it reads the same
    // ones.
    join_watch(s);
    // Taken before the thread starts and copied into it, so a later bump is noticed even if the
    // thread has not run yet.
    const std::uint64_t attempt = s.attempt.fetch_add(1) + 1;
    s.drawn.store(false);
    {
        std::lock_guard clock(s.clock_mutex);
        s.clock.arm(std::chrono::steady_clock::now());
    }
    s.armed.store(true);
    platform::spawn_named(s.threads, "first frame watch", [folder, kind, limit, attempt] {
        WatchState& w = watch_state();
        const auto counted = [&w] {
            std::lock_guard clock(w.clock_mutex);
            return w.clock.counted(std::chrono::steady_clock::now());
        };
        while (!w.drawn.load() && w.attempt.load() == attempt) {
            // Compared with the counted time, so a paused stretch doesn't use up the limit.
            if (counted() >= limit) {
                const std::string text =
                    label_of(kind) + " drew no first frame within " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s (" +
                    std::to_string(platform::uptime_ms() / 1000) + " s after start)";
                if (folder) {
                    app::update_renderer_markers_in(
                        *folder, kind, app::record_renderer_failure(app::FailureKind::NoFirstFrame, text));
                    // The failure is on record now. With the starting marker still there, the next
                    // start would record an early end as well.
                    remove_quietly(starting_file(*folder, kind));
                }
                // Switches even without a folder; in that case nothing is remembered for the next
                // start.
                app::switch_renderer(
                    text, kind == RendererKind::OpenGl ? RendererKind::Llvmpipe : RendererKind::OpenGl);
            }
            // The step also bounds how long a join waits for an idle watch.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

void note_first_frame(const std::optional<fs::path>& folder, RendererKind kind, std::int64_t now) {
    WatchState& s = watch_state();
    // The exchange lets one call per armed watch through, so this can be called for every frame
    // and the file work still starts once.
    if (s.drawn.exchange(true)) return;
    if (!folder) return;
    // The folder is copied into the thread, which may outlive the caller's argument.
    platform::spawn_named(s.threads, "renderer files",
                          [folder = *folder, kind, now] { confirm_first_frame(folder, kind, now); });
}

std::optional<std::chrono::milliseconds> painting_time() {
    WatchState& s = watch_state();
    // None when no watch is armed or the frame has come, so a value means that the first frame is
    // still awaited.
    if (!s.armed.load() || s.drawn.load()) return std::nullopt;
    std::lock_guard clock(s.clock_mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        s.clock.counted(std::chrono::steady_clock::now()));
}

bool first_frame_done() {
    return watch_state().drawn.load();
}

void end_first_frame_watch() {
    join_watch(watch_state());
}

LostVerdict on_context_lost(const std::optional<fs::path>& folder, RendererKind running, std::int64_t now,
                            const std::string& reason) {
    std::optional<std::uint64_t> last;
    // Read before this loss is noted further down, so that it is compared with an earlier one and
    // not with itself.
    if (folder) last = app::read_lost_time(*folder / "opengl-lost");
    const bool twice =
        last && (now > static_cast<std::int64_t>(*last) ? now - static_cast<std::int64_t>(*last) : 0) <
                    static_cast<std::int64_t>(app::kLostAgainWithin);
    // A new start would end up with OpenGL again and could repeat the loss without end, so the
    // program goes on as it is. This return comes before the loss is noted.
    if (twice && running == RendererKind::OpenGl &&
        app::failure_cell(RendererKind::OpenGl) != app::kNoFailure) {
        log::error(kTarget,
                   reason + ", twice within 10 minutes: not started again (it would draw with OpenGL again)");
        return LostVerdict::KeepRunning;
    }
    if (twice)
        log::warn(kTarget, label_of(running) + " can't draw KZO here: " + reason +
                               ", twice within 10 minutes; passed over from the next start");
    else
        log::warn(kTarget, label_of(running) + ": " + reason);
    (void)app::note_context_lost(folder, running, static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0)),
                                 reason);
    return LostVerdict::StartAgain;
}

std::optional<std::string> on_opengl_paint_failure(const std::optional<fs::path>& folder,
                                                   RendererKind running, std::int64_t now,
                                                   const PaintFailure& failure, std::atomic<bool>& reported) {
    // Both the count and the time must be reached, so neither a quick burst of failures nor two of
    // them far apart is enough. The main window is given up on sooner than the others.
    const bool persistent = failure.main_window ? failure.failures >= 5 && failure.seconds >= 2
                                                : failure.failures >= 10 && failure.seconds >= 5;
    // The flag is touched only once the failure is persistent; a passing one doesn't use up the
    // single report.
    if (!persistent || reported.exchange(true)) return std::nullopt;
    std::string text = std::string("OpenGL couldn't draw ") +
                       (failure.main_window ? "the main window" : "a window") + " for " +
                       std::to_string(failure.seconds) + " s (" + std::to_string(failure.failures) +
                       " paints in a row: " + failure.error + ")";
    // None here means to carry on, and the text means to start again. The flag stays set in both
    // cases.
    if (on_context_lost(folder, running, now, text) == LostVerdict::KeepRunning) return std::nullopt;
    return text;
}

}  // namespace kzo::window
