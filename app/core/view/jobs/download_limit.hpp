#pragma once
// The download limit: counts what every download received in a rolling window, stops the running downloads
// when the window's total reaches the cap and starts them again once enough old traffic has left it.
// Records in, actions out: the owner applies the stops, statuses and starts to its own list.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::app {

struct LimitSettings {
    bool on = false;
    std::uint32_t mb = 200;
    std::uint32_t hours = 5;
    bool warn = true;
};

// One download record as the limit sees it, in list order.
struct LimitRecord {
    std::uint64_t id = 0;
    std::uint64_t downloaded = 0;
    bool running = false;       // has a live run
    bool keep_running = false;  // a video run in the state the limit leaves alone
};

struct LimitSample {
    std::chrono::steady_clock::time_point time;
    std::uint64_t bytes = 0;
};

// The two texts of the "limit-notice" window.
struct LimitNotice {
    std::string cap_text;
    std::string resume_text;
    bool operator==(const LimitNotice&) const = default;
};

// What one tick asks of the owner, to be done in this order: stop `stop` (forgetting their video look-ups
// and helper waits), give every id of `queued` the status Queued; for each id of `resume`, status Stopped
// when its record exists, then start it without the user flag.
struct LimitActions {
    std::vector<std::uint64_t> stop;
    std::vector<std::uint64_t> queued;
    std::vector<std::uint64_t> resume;
    bool list_changed = false;
};

// Drops samples whose whole-second age is at least the window (samples later than now stay), then sums.
std::uint64_t limit_window_sum(std::deque<LimitSample>& samples, std::chrono::steady_clock::time_point now,
                               std::chrono::seconds window);

std::chrono::seconds limit_window(const LimitSettings& settings);
std::uint64_t limit_cap_bytes(const LimitSettings& settings);

// "%-I:%M %p" for the language code "en", "%H:%M" otherwise, in local time.
std::string limit_clock_text(std::chrono::system_clock::time_point when, std::string_view language_code);

class DownloadLimit {
  public:
    // `steady_now` and `local_now` come from the same clock reading; `language_code` picks the time pattern.
    LimitActions tick(const std::vector<LimitRecord>& records, const LimitSettings& settings,
                      std::chrono::steady_clock::time_point steady_now,
                      std::chrono::system_clock::time_point local_now, std::string_view language_code);

    bool reached() const { return reached_; }
    const std::vector<std::uint64_t>& stopped() const { return stopped_; }
    const std::deque<LimitSample>& samples() const { return samples_; }
    // Filled when the cap stops downloads with the warning on; the window that shows it takes it.
    std::optional<LimitNotice>& notice() { return notice_; }

  private:
    std::chrono::steady_clock::duration resume_wait(std::uint64_t cap,
                                                    std::chrono::steady_clock::time_point now,
                                                    std::chrono::seconds window) const;

    // Bytes new since the previous pass, which also leaves `last_bytes_` in this pass's record order.
    std::uint64_t count_new_bytes(const std::vector<LimitRecord>& records);

    // Each download's count at the previous pass, in that pass's record order: the list's order rarely
    // changes, so a pass reads it in step and looks ids up only past a change.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> last_bytes_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> next_bytes_;
    std::deque<LimitSample> samples_;
    bool reached_ = false;
    std::vector<std::uint64_t> stopped_;
    std::optional<LimitNotice> notice_;
};

}  // namespace kzo::app
