/*
 * Hands out byte ranges to connections and tracks how far each range has been written. Segments,
 * owners and second readers sit in three parallel vectors, so whatever inserts, drops or merges an
 * entry must do it in all three at the same index. A worker gets a range from take or take_tail,
 * reports through advance and lets go through release. The choice behind take is also the one
 * behind has_work_for_new_connection, so the check and the hand-out follow the same rules.
 */
#include "engine/plan/planner.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace kzo::engine {

namespace {

// Gives the next multiple of step: 1,500,000 with a step of 65,536 becomes 1,507,328. A step of 0
// leaves the value alone instead of dividing by zero.
std::uint64_t round_up(std::uint64_t value, std::uint64_t step) {
    if (step == 0) return value;
    const std::uint64_t rest = value % step;
    return rest == 0 ? value : value + (step - rest);
}

// Takes its own copy because it sorts. The list must not be empty; find_slow_workers ensures that
// by returning early for fewer than two samples.
double median(std::vector<std::uint64_t> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n % 2 == 1) return static_cast<double>(values[n / 2]);
    return (static_cast<double>(values[n / 2 - 1]) + static_cast<double>(values[n / 2])) / 2.0;
}

}  // namespace

Planner Planner::fresh(std::optional<std::uint64_t> size, std::uint64_t min_split, PlannerTuning tuning) {
    Planner planner(size, min_split, tuning);
    planner.segments_.push_back(Segment{0, 0, size.value_or(0)});
    planner.owners_.push_back(WorkerId{0});
    planner.racers_.emplace_back();
    return planner;
}

Planner Planner::resumed(std::uint64_t size, std::vector<Segment> segments, std::uint64_t min_split,
                         PlannerTuning tuning) {
    Planner planner(size, min_split, tuning);
    std::sort(segments.begin(), segments.end(),
              [](const Segment& a, const Segment& b) { return a.start < b.start; });
    std::uint64_t covered = 0;  // everything below is in the list
    for (Segment s : segments) {
        s.end = std::min(s.end, size);
        // After [0, 100), a segment [50, 150) written up to 70 becomes [100, 150), and the clamp
        // below lifts its written to 100.
        if (s.start < covered) s.start = covered;  // an overlap: the earlier segment keeps the bytes
        // Drops a segment that earlier ones cover entirely, that is empty, or that starts at or
        // past the file's end.
        if (s.start >= s.end) continue;
        s.written = std::clamp(s.written, s.start, s.end);
        if (s.start > covered) {
            planner.segments_.push_back(Segment{covered, covered, s.start});
            planner.owners_.emplace_back();
            planner.racers_.emplace_back();
        }
        planner.segments_.push_back(s);
        planner.owners_.emplace_back();
        planner.racers_.emplace_back();
        covered = s.end;
    }
    // The test for an empty list matters for a size of 0: no byte is uncovered, yet the planner
    // still gets its one segment, [0, 0).
    if (covered < size || planner.segments_.empty()) {
        planner.segments_.push_back(Segment{covered, covered, size});
        planner.owners_.emplace_back();
        planner.racers_.emplace_back();
    }
    planner.merge_finished();
    return planner;
}

std::uint64_t Planner::bytes_done() const {
    std::uint64_t done = 0;
    for (const Segment& s : segments_) done += s.done();
    return done;
}

// While the size is unknown the segment's end follows written, so the segments alone would look
// finished; the size test prevents that.
bool Planner::complete() const {
    return size_.has_value() &&
           std::all_of(segments_.begin(), segments_.end(), [](const Segment& s) { return s.complete(); });
}

// Matches owners and second readers alike, so advance and end_for serve both. A worker is in at
// most one segment, because take and take_tail release it before they assign anything.
std::optional<std::size_t> Planner::index_of(WorkerId worker) const {
    for (std::size_t i = 0; i < owners_.size(); ++i) {
        if (owners_[i] == worker || racers_[i] == worker) return i;
    }
    return std::nullopt;
}

std::optional<Segment> Planner::owned_by(WorkerId worker) const {
    const auto i = index_of(worker);
    if (!i) return std::nullopt;
    return segments_[*i];
}

std::optional<std::uint64_t> Planner::end_for(WorkerId worker) const {
    const auto i = index_of(worker);
    if (!i) return std::nullopt;
    return size_ ? segments_[*i].end : kNoEnd;
}

std::optional<WorkerId> Planner::owner_of_offset(std::uint64_t offset) const {
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const Segment& s = segments_[i];
        // With an unknown size, end only marks what has arrived so far, so it does not bound the
        // search.
        if (offset >= s.start && (!size_ || offset < s.end)) return owners_[i];
    }
    return std::nullopt;
}

// Both readers of a raced segment report here, and the one behind changes nothing. If a split cut
// the end from 1000 to 600, a report of 700 counts as 600.
void Planner::advance(WorkerId worker, std::uint64_t written) {
    const auto i = index_of(worker);
    if (!i) return;
    Segment& s = segments_[*i];
    if (!size_) {
        s.written = std::max(s.written, written);
        s.end = s.written;
        return;
    }
    // A worker may have read past a split point before it learned of the split; those bytes are the
    // new owner's.
    s.written = std::clamp(written, s.written, s.end);
}

void Planner::release(WorkerId worker) {
    const auto i = index_of(worker);
    if (!i) return;
    if (racers_[*i] == worker) {
        racers_[*i].reset();
    } else {
        // The second reader, when there is one, carries on alone.
        owners_[*i] = std::exchange(racers_[*i], std::nullopt);
    }
    // Letting go can make a finished segment ready to merge, so an index found before this call
    // may be stale after it.
    merge_finished();
}

void Planner::merge_finished() {
    // Only unowned ones: an owner keeps seeing its own segment until it lets go.
    std::size_t out = 0;
    // Compacts in place: out is the next free slot and out - 1 the last segment kept, so a
    // finished run folds into its first member. [0, 100) and [100, 250) become [0, 250). Second
    // readers need no test, because release moves one up to owner and an unowned segment therefore
    // has none.
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (out > 0 && !owners_[out - 1] && !owners_[i] && segments_[out - 1].complete() &&
            segments_[i].complete() && segments_[out - 1].end == segments_[i].start) {
            segments_[out - 1].end = segments_[i].end;
            segments_[out - 1].written = segments_[i].end;
            continue;
        }
        segments_[out] = segments_[i];
        owners_[out] = owners_[i];
        racers_[out] = racers_[i];
        ++out;
    }
    segments_.resize(out);
    owners_.resize(out);
    racers_.resize(out);
}

std::optional<std::uint64_t> Planner::split_point(const Segment& segment, std::optional<WorkerId> owner,
                                                  const std::function<std::uint64_t(WorkerId)>& speed_of,
                                                  std::chrono::milliseconds setup) const {
    const std::uint64_t r = segment.remaining();
    // min_split 0 would allow empty halves.
    const std::uint64_t least = std::max<std::uint64_t>(min_split_, 1);
    // The owner's half is the smaller one when r is odd: 7 bytes split into 3 for the owner and 4
    // for the new worker, so testing r / 2 covers both.
    if (r / 2 < least) return std::nullopt;
    if (owner && speed_of) {
        // A speed of 0 means not measured and does not prevent a split. With 10 MB left at 6 MB/s
        // the owner needs about 1.7 s; a set-up time of 1 s and a factor of 2.0 put the bar at 2
        // s, so the range stays whole.
        const std::uint64_t v = speed_of(*owner);
        const auto l = setup > std::chrono::milliseconds::zero() ? setup : tuning_.default_setup;
        // Halving does not pay for a new connection when the owner is done before it would be working.
        if (v > 0 && static_cast<double>(r) / static_cast<double>(v) <
                         tuning_.owner_soon_factor * std::chrono::duration<double>(l).count()) {
            return std::nullopt;
        }
    }
    const std::uint64_t half = segment.written + r / 2;
    if (r >= tuning_.align_above) {
        // Aligned writes on disk; kept only while both halves stay large enough.
        const std::uint64_t aligned = round_up(half, tuning_.align);
        // Rounding up can leave the second half too short. With 2,000,000 bytes left from offset 0
        // and a min_split of 1,000,000, the aligned point 1,048,576 leaves only 951,424, so the
        // plain middle is used. The first comparison rejects a sum that wrapped around.
        if (aligned >= half && aligned < segment.end && segment.end - aligned >= least) return aligned;
    }
    return half;
}

std::optional<Planner::Pick> Planner::pick(const std::function<std::uint64_t(WorkerId)>& speed_of,
                                           std::chrono::milliseconds setup) const {
    if (!size_) {
        // One stream, no ranges: only a segment whose reader let go can be taken up again.
        if (!owners_.front()) return Pick{0, std::nullopt};
        return std::nullopt;
    }
    std::optional<std::size_t> best_unowned;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (owners_[i] || segments_[i].remaining() == 0) continue;
        // The strict comparison keeps the lowest start on a tie. Unowned work has no minimum size,
        // since nobody else would fetch a small rest.
        if (!best_unowned || segments_[i].remaining() > segments_[*best_unowned].remaining())
            best_unowned = i;
    }
    if (best_unowned) return Pick{*best_unowned, std::nullopt};

    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        // A raced segment is left out, as its two readers are both working towards the same end.
        if (owners_[i] && !racers_[i] && segments_[i].remaining() > 0) order.push_back(i);
    }
    // Largest remaining first, ties to the lowest start (the list is sorted by start).
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return segments_[a].remaining() > segments_[b].remaining();
    });
    // The largest range may be refused because its owner is nearly done, so smaller ones with
    // slower owners get their turn.
    for (std::size_t i : order) {
        if (auto at = split_point(segments_[i], owners_[i], speed_of, setup)) return Pick{i, at};
    }
    return std::nullopt;
}

std::optional<Assignment> Planner::take(WorkerId worker,
                                        const std::function<std::uint64_t(WorkerId)>& speed_of,
                                        std::chrono::milliseconds setup) {
    // Must come before pick: it puts the worker's own unfinished rest back among the unowned work,
    // and its merge can shift the indices that pick returns.
    release(worker);
    const auto chosen = pick(speed_of, setup);
    if (!chosen) return std::nullopt;
    const std::size_t i = chosen->index;
    if (!size_) {
        // Nothing proves bytes of a body of unknown length, so the stream starts over.
        segments_[0] = Segment{0, 0, 0};
        owners_[0] = worker;
        return Assignment{worker, 0, kNoEnd, false};
    }
    if (!chosen->split_at) {
        owners_[i] = worker;
        return Assignment{worker, segments_[i].written, segments_[i].end, false};
    }
    // With 200 written and an end of 1000, m is 600: the owner stops at 600 and the new worker
    // gets [600, 1000). The old end is saved before it is overwritten, and inserting right behind
    // the cut segment keeps the list sorted.
    const std::uint64_t m = *chosen->split_at;
    const std::uint64_t old_end = segments_[i].end;
    segments_[i].end = m;
    const auto at = static_cast<std::ptrdiff_t>(i + 1);
    segments_.insert(segments_.begin() + at, Segment{m, m, old_end});
    owners_.insert(owners_.begin() + at, worker);
    racers_.insert(racers_.begin() + at, std::nullopt);
    return Assignment{worker, m, old_end, true};
}

std::optional<Assignment> Planner::take_tail(WorkerId worker,
                                             const std::function<std::uint64_t(WorkerId)>& speed_of) {
    // The worker's own segment is let go even when no tail is found for it.
    release(worker);
    if (!size_ || !speed_of) return std::nullopt;
    std::optional<std::size_t> slowest;
    double slowest_finish = 0;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const std::uint64_t r = segments_[i].remaining();
        if (!owners_[i] || racers_[i] || r == 0 || r > tuning_.endgame_max_tail) continue;
        const std::uint64_t v = speed_of(*owners_[i]);
        if (v == 0) continue;  // not measured yet
        // Time left decides, not bytes left: 1 MB at 100 kB/s takes 10 s and is chosen before 3 MB
        // at 1 MB/s, which takes 3 s.
        const double finish = static_cast<double>(r) / static_cast<double>(v);
        if (!slowest || finish > slowest_finish) {
            slowest = i;
            slowest_finish = finish;
        }
    }
    if (!slowest || slowest_finish <= std::chrono::duration<double>(tuning_.endgame_after).count())
        return std::nullopt;
    racers_[*slowest] = worker;
    // Starts at the current frontier, so bytes already written are not fetched again.
    return Assignment{worker, segments_[*slowest].written, segments_[*slowest].end, false};
}

std::optional<WorkerId> Planner::racer_of(WorkerId worker) const {
    const auto i = index_of(worker);
    if (!i) return std::nullopt;
    return owners_[*i] == worker ? racers_[*i] : owners_[*i];
}

bool Planner::has_work_for_new_connection(const std::function<std::uint64_t(WorkerId)>& speed_of,
                                          std::chrono::milliseconds setup) const {
    return pick(speed_of, setup).has_value();
}

// Workers on the dropped segments own nothing afterwards, so end_for gives them none. A second
// reader of the kept segment stays on it.
void Planner::collapse_into(WorkerId worker) {
    const auto i = index_of(worker);
    if (!i || !size_) return;
    segments_[*i].end = *size_;
    segments_.resize(*i + 1);
    owners_.resize(*i + 1);
    racers_.resize(*i + 1);
}

// The front segment is the only one here, because nothing is split while the size is unknown. A
// size below what was written pulls written back to it.
void Planner::set_size(std::uint64_t size) {
    if (size_) return;
    size_ = size;
    Segment& s = segments_.front();
    s.end = size;
    s.written = std::min(s.written, size);
}

// The counts are unsigned, so each subtraction is guarded: 6 working under a limit lowered to 4
// gives 0 instead of wrapping. With limit 8, 5 working, 2 connecting and max_connecting 4, the
// result is min(3, 2) = 2.
std::uint32_t connections_to_open(std::uint32_t working, std::uint32_t connecting, std::uint32_t limit,
                                  const PlannerTuning& tuning) {
    const std::uint32_t by_limit = working < limit ? limit - working : 0;
    const std::uint32_t by_ramp = connecting < tuning.max_connecting ? tuning.max_connecting - connecting : 0;
    return std::min(by_limit, by_ramp);
}

std::vector<WorkerId> find_slow_workers(const std::vector<WorkerSample>& samples, std::uint64_t min_split,
                                        bool limited, const PlannerTuning& tuning) {
    std::vector<WorkerId> slow;
    // A speed limit makes the speeds say nothing about the routes.
    if (limited || samples.size() < tuning.slow_min_receiving || samples.size() < 2) return slow;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const WorkerSample& s = samples[i];
        if (s.receiving_for < tuning.slow_after) continue;
        // A short rest is not worth a reconnect: with a factor of 4 and a min_split of 1 MiB, more
        // than 4 MiB must remain.
        if (s.remaining <= tuning.slow_min_remaining_splits * min_split) continue;
        if (s.recent_reconnects >= tuning.slow_max_reconnects) continue;
        std::vector<std::uint64_t> others;
        others.reserve(samples.size() - 1);
        // A worker is left out of its own yardstick, but those too new to be judged still count in
        // it. For speeds 50, 900, 1000 and 1100 the first is measured against a median of 1000; at
        // a ratio of 0.1 the bar is 100, so it is slow.
        for (std::size_t j = 0; j < samples.size(); ++j) {
            if (j != i) others.push_back(samples[j].speed);
        }
        if (static_cast<double>(s.speed) < tuning.slow_ratio * median(std::move(others)))
            slow.push_back(s.worker);
    }
    return slow;
}

}  // namespace kzo::engine
