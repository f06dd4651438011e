#pragma once
// Sharing the one global speed limit between the program's own HTTP and FTP downloads (the shared limiter)
// and the torrent session. Each side gets at least half and may use what the other leaves unused; the
// torrent side's limit falls at once but rises at most every 3 seconds, so a burst of HTTP traffic squeezes
// torrents at once and lets them recover slowly.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "app/core/intake/speed_share_state.hpp"

namespace kzo::model {
struct Settings;
}  // namespace kzo::model

namespace kzo::app {

struct IntakeState;
struct Store;

inline constexpr std::chrono::milliseconds kActiveInputWindow{60000};
inline constexpr std::uint64_t kLeastSideLimit = 1024;

// What one pass measured.
struct SplitInputs {
    std::chrono::steady_clock::time_point now;
    std::optional<std::uint64_t> global;  // the limit in force this pass
    bool http_live = false;               // a download of the program's own engine transfers
    std::uint64_t limiter_passed = 0;
    std::map<std::uint64_t, std::uint64_t> torrent_counts;
};

// What the pass hands on: the torrent side's applied limit and the shared limiter's rate.
struct SplitLimits {
    std::optional<std::uint64_t> torrent;
    std::optional<std::uint64_t> http;
};

// The limit in force: global_limit_kb KiB per second (at least 1 KiB) when the limit is on and either it
// applies always or the user is active.
std::optional<std::uint64_t> global_limit_now(bool on, std::uint64_t kb, bool only_active,
                                              std::optional<std::chrono::milliseconds> input_idle);

// Updates the smoothed rates and the applied torrent limit, and says what both sides get.
SplitLimits split_speed_limit(SpeedShare& share, const SplitInputs& inputs);

// The pass's "download limits" step after the remote torrents: measures both sides and applies the split to
// the shared limiter, the locked slot and the torrent session.
void apply_download_limits(IntakeState& intake, const Store& store, const model::Settings& settings);

}  // namespace kzo::app
