#pragma once
// What the split of the global speed limit between the program's own downloads and the torrent session keeps
// between passes (upkeep/speed_share.hpp measures and splits).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "app/core/view/desktop/desktop_asks.hpp"

namespace kzo::app {

// The torrent session as the speed split sees it: byte counts in, a download limit out.
class TorrentLimitSide {
  public:
    virtual ~TorrentLimitSide() = default;
    // What each live torrent transfer has received so far, by download id.
    virtual std::map<std::uint64_t, std::uint64_t> received_bytes() = 0;
    // The session's download limit in bytes per second; none lifts it.
    virtual void set_download_limit(std::optional<std::uint64_t> bytes_per_second) = 0;
};

// The torrent limit as a session that starts later reads it.
struct TorrentLimitSlot {
    mutable std::mutex mutex;
    bool on = false;
    std::uint64_t rate = 0;
};

struct SpeedShare {
    std::optional<std::uint64_t> applied_global;  // bytes per second; written every pass

    double http_rate = 0;
    std::optional<std::chrono::steady_clock::time_point> http_updated;
    std::uint64_t http_count = 0;  // the limiter's byte count at that time

    double torrent_rate = 0;
    std::optional<std::chrono::steady_clock::time_point> torrent_updated;
    std::map<std::uint64_t, std::uint64_t> torrent_counts;  // replaced every pass

    bool torrent_limit_on = false;
    std::uint64_t torrent_limit = 0;
    std::optional<std::chrono::steady_clock::time_point> torrent_limit_changed;
    std::shared_ptr<TorrentLimitSlot> slot = std::make_shared<TorrentLimitSlot>();

    std::shared_ptr<TorrentLimitSide> torrents;  // none: no session runs, all goes to HTTP
    InputIdle input_idle;                        // none: the user counts as active
};

}  // namespace kzo::app
