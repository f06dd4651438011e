/*
 * Splits one download limit between the HTTP and FTP limiter and the torrent session, once per
 * pass. apply_download_limits reads the clock, the counters and the limit in force;
 * split_speed_limit turns the counters into smoothed rates and derives the limit of either side
 * from the rate of the other. The counters, rates and times of the last pass and the torrent limit
 * in use stay in SpeedShare, so a pass measures against what the pass before it stored.
 */
#include "app/core/intake/upkeep/speed_share.hpp"

#include <algorithm>
#include <cmath>

#include "app/core/intake/intake_context.hpp"
#include "engine/part/limiter.hpp"
#include "engine/request/running.hpp"

namespace kzo::app {

namespace {

using Seconds = std::chrono::duration<double>;

// Moves the rate toward delta / dt with a time constant of 2 seconds.
double smoothed(double rate, double delta, double dt) {
    // The weight of the new sample grows with dt, so uneven passes still smooth alike: from rate
    // 0, 1000 bytes in 1 second give about 393. dt must be above zero, which both callers check.
    return rate + (delta / dt - rate) * (1.0 - std::exp(-0.5 * dt));
}

// The larger of the half and what the other side leaves, or the half alone while the other side uses most
// of its own half.
std::uint64_t side_share(std::uint64_t limit, double other_rate) {
    // With a limit of 1000 the half is 500 and the threshold 425: another side at 100 leaves 900,
    // at 424 it leaves 576, and from 425 on the answer is 500.
    const std::uint64_t half = limit / 2;
    if (other_rate >= 0.85 * static_cast<double>(half)) return half;
    const double left = static_cast<double>(limit) - other_rate;
    const std::uint64_t rest = left > 0 ? static_cast<std::uint64_t>(left) : 0;
    return std::max(half, rest);
}

// A finished run can still be in the task map, so its engine state is asked too; a run whose item
// has left the list does not count.
bool http_transfer_live(const JobState& jobs, const ListState& list) {
    for (const auto& [id, run] : jobs.tasks) {
        if (!run.download || list.find_item(id) == nullptr) continue;
        if (!engine::has_ended(engine::download_snapshot(*run.download).state)) return true;
    }
    return false;
}

}  // namespace

std::optional<std::uint64_t> global_limit_now(bool on, std::uint64_t kb, bool only_active,
                                              std::optional<std::chrono::milliseconds> input_idle) {
    // An unknown idle time counts as an active user, so the limit stays in force when nothing can
    // report input.
    const bool active = !input_idle || *input_idle < kActiveInputWindow;
    if (!on || (only_active && !active)) return std::nullopt;
    return std::max<std::uint64_t>(kb, 1) * 1024;
}

SplitLimits split_speed_limit(SpeedShare& share, const SplitInputs& in) {
    // Torrents: the bytes each received since the last pass; a count that went down started over.
    double received = 0;
    for (const auto& [id, count] : in.torrent_counts) {
        auto before = share.torrent_counts.find(id);
        // A torrent seen for the first time has no earlier count to subtract, so it adds nothing
        // until the next pass.
        if (before == share.torrent_counts.end()) continue;
        received += static_cast<double>(count < before->second ? count : count - before->second);
    }
    // Must be read before the assignment below replaces the old counts; without old counts there
    // is no rate to measure.
    const bool had_counts = !share.torrent_counts.empty();
    share.torrent_counts = in.torrent_counts;
    if (!had_counts) {
        share.torrent_rate = 0;
    } else if (share.torrent_updated) {
        const double dt = Seconds(in.now - *share.torrent_updated).count();
        if (dt > 0) share.torrent_rate = smoothed(share.torrent_rate, received, dt);
    }
    share.torrent_updated = in.now;

    // HTTP and FTP: everything that passed the shared limiter.
    const double passed = in.limiter_passed >= share.http_count
                              ? static_cast<double>(in.limiter_passed - share.http_count)
                              : 0.0;
    // Without a live transfer the rate drops to zero at once instead of fading, so torrents can
    // use the freed share in this pass.
    if (!in.http_live) {
        share.http_rate = 0;
    } else if (share.http_updated) {
        const double dt = Seconds(in.now - *share.http_updated).count();
        if (dt > 0) share.http_rate = smoothed(share.http_rate, passed, dt);
    }
    // Time and count are stored even when nothing is live, so the next transfer is not credited
    // with earlier bytes or time.
    share.http_updated = in.now;
    share.http_count = in.limiter_passed;

    SplitLimits limits;
    bool torrent_on = false;
    std::uint64_t torrent = 0;
    if (in.global) {
        const std::uint64_t limit = *in.global;
        // Rounding down to eighths keeps small changes of the HTTP rate from moving the torrent
        // limit. With a limit of 1048576 and HTTP at 300000, 748576 is left, which is five steps
        // of 131072: 655360.
        const std::uint64_t step = std::max<std::uint64_t>(limit / 8, 1);
        torrent = std::max(side_share(limit, share.http_rate), kLeastSideLimit);
        // The floor is applied again because rounding can undercut it: with a limit of 1500 the
        // step is 187, and 1024 would become 935.
        torrent = std::max(torrent / step * step, kLeastSideLimit);
        torrent_on = true;
        limits.http = std::max(side_share(limit, share.torrent_rate), kLeastSideLimit);
    }

    const bool switched = torrent_on != share.torrent_limit_on;
    const bool lower = torrent_on && torrent < share.torrent_limit;
    // The cast drops fractions, so a rise waits for three whole seconds since the last change. A
    // fall also sets that time and so delays the next rise.
    const bool higher_and_due =
        torrent_on && torrent > share.torrent_limit &&
        (!share.torrent_limit_changed ||
         std::chrono::duration_cast<std::chrono::seconds>(in.now - *share.torrent_limit_changed).count() >=
             3);
    if (switched || lower || higher_and_due) {
        share.torrent_limit_on = torrent_on;
        share.torrent_limit = torrent;
        share.torrent_limit_changed = in.now;
    }
    // Hands out the limit in use, which can be lower than the one just computed while a rise is
    // waiting.
    if (share.torrent_limit_on) limits.torrent = share.torrent_limit;
    return limits;
}

void apply_download_limits(IntakeState& intake, const Store& store, const model::Settings& s) {
    SpeedShare& share = intake.speed_share;
    // The idle time is a round trip to the display server: asked only when the limit depends on it.
    const bool idle_matters = s.global_limit_on && s.global_only_active;
    const std::optional<std::chrono::milliseconds> idle =
        idle_matters && share.input_idle ? share.input_idle() : std::optional<std::chrono::milliseconds>();

    SplitInputs inputs;
    inputs.now = store.clock->steady_now();
    inputs.global = global_limit_now(s.global_limit_on, s.global_limit_kb, s.global_only_active, idle);
    inputs.http_live = http_transfer_live(store.jobs, store.list);
    inputs.limiter_passed = store.jobs.limiter ? engine::limiter_passed(store.jobs.limiter) : 0;
    if (share.torrents) inputs.torrent_counts = share.torrents->received_bytes();
    share.applied_global = inputs.global;

    const SplitLimits limits = split_speed_limit(share, inputs);
    {
        // Flag and rate are written under one lock, so a reader that takes the mutex sees a
        // matching pair.
        std::lock_guard lock(share.slot->mutex);
        share.slot->on = share.torrent_limit_on;
        share.slot->rate = share.torrent_limit;
    }
    if (share.torrents) share.torrents->set_download_limit(limits.torrent);
    if (store.jobs.limiter && engine::limiter_rate(store.jobs.limiter) != limits.http)
        engine::limiter_set_rate(store.jobs.limiter, limits.http);
}

}  // namespace kzo::app
