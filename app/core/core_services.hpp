#pragma once
// What a program hands its core: the object that owns the components serving the core's ports. The core
// asks it once for them, when the core exists; a component that acts on the core keeps it from then on, so
// no port call carries the core. Without one the core has its own steps and the do-nothing ports.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ports/core_ports.hpp"

namespace kzo::app {

struct AppCore;

class CoreServices : public std::enable_shared_from_this<CoreServices> {
  public:
    virtual ~CoreServices() = default;
    // Puts the ports served here into `ports`, which holds the core's own steps and the do-nothing bases.
    virtual void fill_ports(AppCore& core, CorePorts& ports) = 0;
};

// The core's own steps over the do-nothing ports.
CorePorts own_ports(AppCore& core);
// The core's services become `services` (none: its own ports), and its ports theirs.
void use_services(AppCore& core, std::shared_ptr<CoreServices> services);

// The core's own steps, for a fake that falls back to them.
class OwnSteps final : public CoreSteps {
  public:
    explicit OwnSteps(AppCore& core) : core_(core) {}
    void start_download(std::uint64_t id, bool show) override;
    void stop_download(std::uint64_t id) override;
    void queue_power_step() override;
    bool keep_awake(const std::optional<std::string>& reason) override;
    std::vector<std::uint64_t> visible_ids() override;
    std::optional<engine::Snapshot> other_run_snapshot(std::uint64_t id) override;

  private:
    AppCore& core_;
};

}  // namespace kzo::app
