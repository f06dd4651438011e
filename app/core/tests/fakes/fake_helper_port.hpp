/*
 * Routes the helper run calls to functions a test puts into `on`, read anew at each call. The two
 * calls that answer a question fall back to the base class when their function is empty, while the
 * three that only give an order then do nothing at all.
 */
#pragma once
// The helper programs' port with the calls a test sets: a call left empty does what the port's default does.

#include <cstdint>
#include <functional>
#include <vector>

#include "app/core/ports/helper_port.hpp"

namespace kzo::app::testing {

class FakeHelperRunPort final : public HelperRunPort {
  public:
    struct Calls {
        std::function<void(std::uint64_t id, bool show)> start_video;
        std::function<void(std::uint64_t id, bool show)> start_gallery;
        // The result goes straight back to the caller, so a set function decides the answer alone.
        std::function<bool(std::uint64_t id)> check_helper_failure;
        std::function<bool(std::uint64_t id)> takes_part_in_limit_restarts;
        std::function<void(std::vector<std::uint64_t> ids)> restart_runs_for_new_limits;
    };
    Calls on;

    void start_video(std::uint64_t id, bool show) override {
        if (on.start_video) on.start_video(id, show);
    }
    void start_gallery(std::uint64_t id, bool show) override {
        if (on.start_gallery) on.start_gallery(id, show);
    }
    bool check_helper_failure(std::uint64_t id) override {
        return on.check_helper_failure ? on.check_helper_failure(id)
                                       : HelperRunPort::check_helper_failure(id);
    }
    bool takes_part_in_limit_restarts(std::uint64_t id) override {
        return on.takes_part_in_limit_restarts ? on.takes_part_in_limit_restarts(id)
                                               : HelperRunPort::takes_part_in_limit_restarts(id);
    }
    // The list arrives by value and is moved on, so the test's function owns it and may keep it
    // after the call.
    void restart_runs_for_new_limits(std::vector<std::uint64_t> ids) override {
        if (on.restart_runs_for_new_limits) on.restart_runs_for_new_limits(std::move(ids));
    }
};

}  // namespace kzo::app::testing
