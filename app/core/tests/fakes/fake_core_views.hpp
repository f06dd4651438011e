#pragma once
// The core's own views with the ones a test sets: a view left empty is the core's own (`own`, which the
// composer hands in when it puts this fake in place).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/ports/core_views.hpp"

namespace kzo::app::testing {

class FakeCoreViews final : public CoreViews {
  public:
    struct Calls {
        std::function<std::vector<std::uint64_t>()> visible_ids;
        std::function<std::optional<engine::Snapshot>(std::uint64_t id)> other_run_snapshot;
    };
    Calls on;
    std::shared_ptr<CoreViews> own;

    std::vector<std::uint64_t> visible_ids() override {
        return on.visible_ids ? on.visible_ids() : own->visible_ids();
    }
    std::optional<engine::Snapshot> other_run_snapshot(std::uint64_t id) override {
        return on.other_run_snapshot ? on.other_run_snapshot(id) : own->other_run_snapshot(id);
    }
};

}  // namespace kzo::app::testing
