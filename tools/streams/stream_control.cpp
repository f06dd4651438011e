/*
 * Keeps the shared state of a run's transfers so that several threads can change it at once. Each
 * slot has its own mutex and no function here holds two of them together, so there is no lock
 * order to keep. A stop copies the tokens out of the slots and cancels them afterwards.
 */
#include "tools/streams/stream_control.hpp"

#include "engine/part/limiter.hpp"

namespace kzo::tools {

std::shared_ptr<StreamControl> new_stream_control(std::optional<std::uint64_t> rate) {
    auto control = std::make_shared<StreamControl>();
    // A rate of 0 counts as no limit, so both the limiter and the stored limit get none instead of
    // 0.
    if (rate == 0) rate.reset();
    control->limiter = engine::make_speed_limiter(rate);
    control->speed_limit = rate;
    return control;
}

void set_video_speed_limit(StreamControl& control, std::optional<std::uint64_t> rate) {
    if (rate == 0) rate.reset();
    {
        std::lock_guard lock(control.rate_mutex);
        control.speed_limit = rate;
    }
    engine::limiter_set_rate(control.limiter, rate);
    // Held through the call below, so take_engine_download cannot empty the slot between the test
    // and the use.
    std::lock_guard lock(control.engine_mutex);
    if (control.engine_download) engine::set_download_speed_limit(*control.engine_download, rate);
}

std::optional<std::uint64_t> current_speed_limit(const StreamControl& control) {
    std::lock_guard lock(control.rate_mutex);
    return control.speed_limit;
}

void set_pieces_cancel(StreamControl& control, std::optional<platform::CancelToken> token) {
    std::lock_guard lock(control.pieces_mutex);
    control.pieces_stop = std::move(token);
}

void set_engine_download(StreamControl& control, std::optional<engine::DownloadHandle> handle) {
    std::lock_guard lock(control.engine_mutex);
    control.engine_download = std::move(handle);
}

std::optional<engine::DownloadHandle> take_engine_download(StreamControl& control) {
    std::lock_guard lock(control.engine_mutex);
    auto handle = std::move(control.engine_download);
    // Moving from an optional leaves it filled with a moved-from handle; this reset is what makes
    // a second take give none.
    control.engine_download.reset();
    return handle;
}

void cancel_stream_tasks(StreamControl& control) {
    std::optional<platform::CancelToken> engine_cancel, pieces_cancel;
    {
        std::lock_guard lock(control.engine_mutex);
        // Copies only the token: the handle stays in its slot, and take_engine_download can still
        // give it after a stop.
        if (control.engine_download) engine_cancel = control.engine_download->cancel;
    }
    {
        std::lock_guard lock(control.pieces_mutex);
        pieces_cancel = control.pieces_stop;
    }
    // Cancelled outside the locks: callbacks of the tokens may read the control.
    if (engine_cancel) engine_cancel->cancel();
    if (pieces_cancel) pieces_cancel->cancel();
}

}  // namespace kzo::tools
