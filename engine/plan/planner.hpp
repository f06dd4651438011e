#pragma once
// Which connection fetches which bytes: a file's range is split between connections by halving the
// largest remaining range. Pure and single-threaded: the download task drives it from one strand and
// passes time and speeds in, so every decision can be tested without a network or a clock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "engine/plan/segment.hpp"

namespace kzo::engine {

// Whether the server serves byte ranges, as far as the answers so far tell.
enum class RangeSupport : std::uint8_t {
    Yes,       // a 206 was seen
    Probable,  // a 200 with Content-Length and "Accept-Ranges: bytes"
    Unknown,   // a 200 with Content-Length and no Accept-Ranges; the first extra connection finds out
    No,        // ranges are out: one connection reads the whole body
};

// Every constant of the planner, so tests can shorten them.
struct PlannerTuning {
    std::chrono::milliseconds tick{250};
    std::uint32_t max_connecting = 4;  // ramp-up: at most this many connections connecting at once
    std::uint64_t align = 64 * 1024;   // split points rounded up to this when the range is >= align_above
    std::uint64_t align_above = 1024 * 1024;
    double owner_soon_factor = 2.0;                 // don't split when r / v < factor * L
    std::chrono::milliseconds default_setup{1000};  // L while not measured
    std::chrono::milliseconds slow_check{1000};     // how often the slow rule runs
    std::chrono::milliseconds slow_after{8000};     // receiving at least this long
    std::uint32_t slow_min_receiving = 3;
    double slow_ratio = 0.1;                      // below this fraction of the others' median
    std::uint64_t slow_min_remaining_splits = 4;  // remaining > this x min_split
    std::uint32_t slow_max_reconnects = 2;
    std::chrono::seconds slow_window{60};
    // End game: an idle connection races the slowest owner for its tail when that owner needs longer
    // than this and at most endgame_max_tail bytes are left.
    std::chrono::milliseconds endgame_after{5000};
    std::uint64_t endgame_max_tail = 4 * 1024 * 1024;
};

using WorkerId = std::uint32_t;  // the connection's index (0 = connection 1)

// Fetch [start, end). `split` when the range was cut off another worker's segment. With an unknown size
// `end` is kNoEnd.
struct Assignment {
    WorkerId worker;
    std::uint64_t start;
    std::uint64_t end;
    bool split;
    bool operator==(const Assignment&) const = default;
};

// The end of a range of unknown size: read to the end of the body.
inline constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();

class Planner {
  public:
    // A fresh download: size known: one segment [0, S) owned by worker 0; unknown: one segment (0, 0, 0)
    // owned by worker 0 whose end follows written.
    static Planner fresh(std::optional<std::uint64_t> size, std::uint64_t min_split,
                         PlannerTuning tuning = {});
    // A resume from the side file's segments, none owned. They are put in order and cut to [0, size);
    // overlaps are trimmed and ranges no segment covers become unwritten segments.
    static Planner resumed(std::uint64_t size, std::vector<Segment> segments, std::uint64_t min_split,
                           PlannerTuning tuning = {});

    const std::vector<Segment>& segments() const { return segments_; }  // sorted, finished neighbours merged
    std::uint64_t bytes_done() const;
    bool complete() const;  // every segment written == end, and the size known
    std::optional<std::uint64_t> size() const { return size_; }
    const PlannerTuning& tuning() const { return tuning_; }
    std::uint64_t min_split() const { return min_split_; }

    std::optional<Segment> owned_by(WorkerId worker) const;
    // Where the worker must stop now (kNoEnd with an unknown size); none when it owns nothing.
    std::optional<std::uint64_t> end_for(WorkerId worker) const;
    std::optional<WorkerId> owner_of_offset(std::uint64_t offset) const;

    // The worker wrote up to `written` (absolute, within its segment; for unknown size the end follows).
    // Positions past the segment's end count only up to the end; a position behind what is already
    // written changes nothing.
    void advance(WorkerId worker, std::uint64_t written);
    // The worker stops owning its segment (finished, failed, dropped as slow); the unwritten rest stays as
    // unowned work, or goes to the segment's second reader in the end game. Finished segments merge with
    // finished neighbours.
    void release(WorkerId worker);
    // Work for a new or idle worker (one that still owns a segment releases it first): the largest unowned
    // segment first (ties: lowest start), else the largest owned remaining range that may be halved (at
    // least 2 x min_split left, its owner not about to finish by itself within owner_soon_factor x
    // `setup` at speed_of(owner) bytes/s, the split point aligned for large ranges, both halves
    // >= min_split). The owner's end shrinks to the split point at once. None when nothing can be taken.
    // `setup` is the expected set-up time of a new connection; zero or less means not measured yet.
    // With an unknown size only a released segment can be taken, and it starts over from 0.
    std::optional<Assignment> take(WorkerId worker, const std::function<std::uint64_t(WorkerId)>& speed_of,
                                   std::chrono::milliseconds setup);
    // Whether taking work could succeed now (cheap check used to decide opening a new connection).
    bool has_work_for_new_connection(const std::function<std::uint64_t(WorkerId)>& speed_of,
                                     std::chrono::milliseconds setup) const;
    // The end game, once nothing can be split or taken: `worker` becomes the second reader of the tail of
    // the segment whose owner is expected to finish last (more than endgame_after at speed_of(owner),
    // which must be measured, and at most endgame_max_tail left). Both write the same bytes; the segment's
    // `written` is the larger frontier and the first to reach the end wins. A segment has at most one
    // second reader and is not split any more. None when no segment qualifies.
    std::optional<Assignment> take_tail(WorkerId worker,
                                        const std::function<std::uint64_t(WorkerId)>& speed_of);
    // The other reader of the worker's segment in the end game (its owner, or its second reader).
    std::optional<WorkerId> racer_of(WorkerId worker) const;
    // Ranges turned out to be unsupported: `worker` (which must own the segment starting at the first
    // unwritten byte) takes everything up to the file's end; every later segment is dropped (its bytes
    // will be written again by the one stream) and unowned. Nothing happens when the worker owns nothing.
    void collapse_into(WorkerId worker);
    // The size became known at the end of a body of unknown size. Ignored once the size is known.
    void set_size(std::uint64_t size);

  private:
    struct Pick {
        std::size_t index;
        std::optional<std::uint64_t> split_at;  // none: the unowned segment is given whole
    };

    Planner(std::optional<std::uint64_t> size, std::uint64_t min_split, PlannerTuning tuning)
        : tuning_(tuning), min_split_(min_split), size_(size) {}

    std::optional<std::size_t> index_of(WorkerId worker) const;
    std::optional<Pick> pick(const std::function<std::uint64_t(WorkerId)>& speed_of,
                             std::chrono::milliseconds setup) const;
    std::optional<std::uint64_t> split_point(const Segment& segment, std::optional<WorkerId> owner,
                                             const std::function<std::uint64_t(WorkerId)>& speed_of,
                                             std::chrono::milliseconds setup) const;
    void merge_finished();

    PlannerTuning tuning_;
    std::uint64_t min_split_;
    std::optional<std::uint64_t> size_;
    std::vector<Segment> segments_;
    std::vector<std::optional<WorkerId>> owners_;  // beside segments_, same index
    std::vector<std::optional<WorkerId>> racers_;  // the end game's second reader, same index
};

// How many connections may open now: min(limit - working, max_connecting - connecting), >= 0.
std::uint32_t connections_to_open(std::uint32_t working, std::uint32_t connecting, std::uint32_t limit,
                                  const PlannerTuning& tuning);

// One receiving worker, as the slow rule sees it.
struct WorkerSample {
    WorkerId worker;
    std::chrono::milliseconds receiving_for;
    std::uint64_t speed;  // bytes/s
    std::uint64_t remaining;
    std::uint32_t recent_reconnects;  // slow reconnects within tuning.slow_window
};
// The workers to drop and reopen because they are much slower than the others (one sample per receiving
// worker). None when fewer than slow_min_receiving are receiving or `limited` (a speed limit is on).
// Worker 0 is never dropped while it is the only one.
std::vector<WorkerId> find_slow_workers(const std::vector<WorkerSample>& samples, std::uint64_t min_split,
                                        bool limited, const PlannerTuning& tuning);

}  // namespace kzo::engine
