/*
 * Sums recently received bytes over a rolling window, compares them with a cap, and answers with
 * the ids to stop, queue or resume. `tick` drives it: the records' totals become new bytes, these
 * go into a queue of timed samples, the queue is trimmed and summed, and the state changes when
 * the sum crosses the cap or the limit is switched off. That order matters, since the sum has to
 * include this tick's bytes and `resume_wait` reads the samples just trimmed.
 */
#include "app/core/view/jobs/download_limit.hpp"

#include <limits>
#include <optional>
#include <unordered_map>

#include "app/core/view/scheduler.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

namespace {

using std::chrono::steady_clock;
using std::chrono::system_clock;

constexpr std::uint64_t kMiB = 1'048'576;

constexpr std::string_view kCapText =
    "The download limit ({mb} MBytes every {hours} hours) has been reached.";
constexpr std::string_view kResumeText = "Downloads stopped and will resume automatically at {time}.";

}  // namespace

// Relies on samples running from oldest to newest, as `tick` keeps them, so the first one young
// enough ends the trimming. Age is cut to whole seconds: with a 3600 s window, a sample 3599.9 s
// old counts as 3599 and stays.
std::uint64_t limit_window_sum(std::deque<LimitSample>& samples, steady_clock::time_point now,
                               std::chrono::seconds window) {
    while (!samples.empty()) {
        const auto& front = samples.front();
        if (front.time > now) break;
        auto age = std::chrono::duration_cast<std::chrono::seconds>(now - front.time);
        if (age < window) break;
        samples.pop_front();
    }
    std::uint64_t sum = 0;
    for (const auto& s : samples) sum += s.bytes;
    return sum;
}

// Zero hours count as one. Widening to 64 bits comes before the multiplication, which could wrap
// in 32 bits; 5 hours give 18000 s.
std::chrono::seconds limit_window(const LimitSettings& settings) {
    return std::chrono::seconds(std::uint64_t{std::max<std::uint32_t>(settings.hours, 1)} * 3600);
}

// At least 1 MiB, since an empty window would already reach a cap of zero.
std::uint64_t limit_cap_bytes(const LimitSettings& settings) {
    return std::uint64_t{std::max<std::uint32_t>(settings.mb, 1)} * kMiB;
}

// 47,100 seconds into the day are hour 13, minute 5: "1:05 PM" for "en", "13:05" otherwise. Hours
// 0 and 12 both show as 12 in English. The text is empty when no local date results.
std::string limit_clock_text(system_clock::time_point when, std::string_view language_code) {
    const auto local = local_date_time(platform::LocalClock::shared().with_local_offset(when));
    if (!local) return {};
    const std::uint32_t hour = local->seconds / 3600;
    const std::uint32_t minute = local->seconds / 60 % 60;
    const std::string minutes = (minute < 10 ? ":0" : ":") + std::to_string(minute);
    // English: the 12-hour hour without its leading zero.
    if (language_code == "en")
        return std::to_string(hour % 12 == 0 ? 12 : hour % 12) + minutes + (hour < 12 ? " AM" : " PM");
    return (hour < 10 ? "0" : "") + std::to_string(hour) + minutes;
}

// Takes samples off the total, oldest first, until the rest is below the cap; the wait ends when
// the last one taken reaches the window's age. With a cap of 100 and samples of 60, then 50, the
// total of 110 falls to 50 with the first, so its time plus the window decides.
steady_clock::duration DownloadLimit::resume_wait(std::uint64_t cap, steady_clock::time_point now,
                                                  std::chrono::seconds window) const {
    std::uint64_t left = 0;
    for (const auto& s : samples_) left += s.bytes;
    for (const auto& s : samples_) {
        if (left < cap) return steady_clock::duration::zero();
        left -= s.bytes;
        if (left < cap) {
            auto at = s.time + window;
            return at > now ? at - now : steady_clock::duration::zero();
        }
    }
    return steady_clock::duration::zero();
}

std::uint64_t DownloadLimit::count_new_bytes(const std::vector<LimitRecord>& records) {
    std::unordered_map<std::uint64_t, std::uint64_t> moved;
    bool looked = false;
    std::uint64_t total = 0;
    next_bytes_.clear();
    next_bytes_.reserve(records.size());
    // While every record so far stood where it stood before, one past the previous pass's end is new (ids
    // are unique): downloads added at the end need no look-up.
    bool in_step = true;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const LimitRecord& r = records[i];
        next_bytes_.emplace_back(r.id, r.downloaded);
        std::optional<std::uint64_t> before;
        if (i < last_bytes_.size() && last_bytes_[i].first == r.id) {
            before = last_bytes_[i].second;
        } else if (!in_step || i < last_bytes_.size()) {
            // Stays false for the rest of the pass, even past the old end: with 7, 8, 9 before and
            // 10, 7, 8, 9 now, record 9 is beyond the old end but still has to be found by id.
            in_step = false;
            if (!looked) {
                moved.reserve(last_bytes_.size());
                for (const auto& [id, bytes] : last_bytes_) moved.emplace(id, bytes);
                looked = true;
            }
            if (auto it = moved.find(r.id); it != moved.end()) before = it->second;
        }
        // A first sight counts nothing; a count that went down is a restart from the beginning.
        if (before && r.downloaded >= *before) total += r.downloaded - *before;
    }
    last_bytes_.swap(next_bytes_);
    return total;
}

LimitActions DownloadLimit::tick(const std::vector<LimitRecord>& records, const LimitSettings& settings,
                                 steady_clock::time_point steady_now, system_clock::time_point local_now,
                                 std::string_view language_code) {
    LimitActions actions;

    const std::uint64_t total = count_new_bytes(records);
    if (total > 0) {
        bool join_newest = false;
        if (!samples_.empty()) {
            const auto& newest = samples_.back();
            // A joined sample keeps its own time, so ticks at 10.0 and 10.4 s share one and 11.0 s
            // starts another. Joining a sample later than now keeps the queue in time order.
            join_newest = newest.time > steady_now || steady_now - newest.time < std::chrono::seconds(1);
        }
        if (join_newest)
            samples_.back().bytes += total;
        else
            samples_.push_back({steady_now, total});
    }

    bool resume = false;
    // Bytes were sampled above even with the limit off, so switching it on counts earlier traffic
    // still in the window.
    if (settings.on) {
        auto window = limit_window(settings);
        std::uint64_t cap = limit_cap_bytes(settings);
        std::uint64_t sum = limit_window_sum(samples_, steady_now, window);
        if (sum >= cap && !reached_) {
            reached_ = true;
            for (const auto& r : records) {
                if (!r.running || r.keep_running) continue;
                actions.stop.push_back(r.id);
                stopped_.push_back(r.id);
            }
            actions.queued = stopped_;
            if (settings.warn) {
                auto wait = resume_wait(cap, steady_now, window);
                auto wait_sys = std::chrono::duration_cast<system_clock::duration>(wait);
                // A wait beyond what calendar arithmetic holds counts as none.
                if (local_now.time_since_epoch().count() > 0 &&
                    wait_sys > system_clock::time_point::max() - local_now)
                    wait_sys = system_clock::duration::zero();
                std::string time = limit_clock_text(local_now + wait_sys, language_code);
                notice_ = LimitNotice{
                    i18n::format_named(i18n::translate(kCapText),
                                       {{"mb", i18n::format_count(settings.mb)},
                                        {"hours", i18n::format_count(settings.hours)}}),
                    i18n::format_named(i18n::translate(kResumeText), {{"time", time}}),
                };
            }
            actions.list_changed = true;
        } else if (sum < cap && reached_) {
            resume = true;
        }
    } else if (reached_) {
        resume = true;
    }

    if (resume) {
        reached_ = false;
        actions.resume = std::move(stopped_);
        // A moved-from vector has unspecified contents, so it is emptied before the next stop
        // appends to it.
        stopped_.clear();
        actions.list_changed = true;
    }
    return actions;
}

}  // namespace kzo::app
