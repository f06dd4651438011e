#pragma once
// The one control of a run's own stream transfers (video and gallery runs alike): the limiter every piece
// download uses, the engine download and the piece download under way, the run's speed limit, and whether a
// transfer runs. Shared by the fetch, the stop command, the speed-limit command and the progress window.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/request/running.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::engine {
class SpeedLimiter;
}

namespace kzo::tools {

struct StreamControl {
    std::shared_ptr<engine::SpeedLimiter> limiter;
    mutable std::mutex engine_mutex;
    std::optional<engine::DownloadHandle> engine_download;
    mutable std::mutex pieces_mutex;
    std::optional<platform::CancelToken> pieces_stop;
    mutable std::mutex rate_mutex;
    std::optional<std::uint64_t> speed_limit;  // bytes per second; none: unlimited
    std::atomic<bool> transferring{false};
};

std::shared_ptr<StreamControl> new_stream_control(std::optional<std::uint64_t> rate = std::nullopt);
// The run's limit: the shared limiter and the engine download under way follow it at once.
void set_video_speed_limit(StreamControl& control, std::optional<std::uint64_t> rate);
std::optional<std::uint64_t> current_speed_limit(const StreamControl& control);
void set_pieces_cancel(StreamControl& control, std::optional<platform::CancelToken> token);
void set_engine_download(StreamControl& control, std::optional<engine::DownloadHandle> handle);
std::optional<engine::DownloadHandle> take_engine_download(StreamControl& control);
// Stops whatever transfer the slots hold.
void cancel_stream_tasks(StreamControl& control);

}  // namespace kzo::tools
