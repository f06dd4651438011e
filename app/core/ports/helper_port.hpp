#pragma once
// The helper programs' runs as the core calls on them: video and gallery downloads started, a failure that
// may wait for a newer helper, and the runs that share the speed cap. Called on the owning thread. The
// defaults are the program without helpers: a start leaves the download as it is, every failure stands.

#include <cstdint>
#include <vector>

namespace kzo::app {

class HelperRunPort {
  public:
    virtual ~HelperRunPort() = default;

    virtual void start_video(std::uint64_t /*id*/, bool /*show*/) {}
    virtual void start_gallery(std::uint64_t /*id*/, bool /*show*/) {}
    // Whether the failure of a video or gallery run stands; false: the download now waits for a look-up of a
    // newer helper.
    virtual bool check_helper_failure(std::uint64_t /*id*/) { return true; }
    // Whether a running helper-program run shares the speed cap.
    virtual bool takes_part_in_limit_restarts(std::uint64_t /*id*/) { return false; }
    // Restarts the runs whose limit the cap lowered.
    virtual void restart_runs_for_new_limits(std::vector<std::uint64_t> /*ids*/) {}
};

}  // namespace kzo::app
