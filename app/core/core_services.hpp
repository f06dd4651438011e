#pragma once
// What a program hands its core: the object that owns the components serving the core's ports. The core
// asks it once for them, when the core exists, and hands it the parts of itself a component may act on; a
// component keeps those from then on, so no port call carries the core. Without one the core has its own
// steps and the do-nothing ports.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/commands/command_context.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/jobs/job_state.hpp"
#include "app/core/list/list_state.hpp"
#include "app/core/ports/app_face.hpp"
#include "app/core/ports/core_ports.hpp"
#include "engine/task/network_options.hpp"
#include "model/settings.hpp"

namespace kzo::app {

class CategoryBook;

// The parts of the core a component acts on, made by the core; each reference lives as long as the core.
struct CoreParts {
    ListState& list;
    JobState& jobs;
    const std::shared_ptr<const model::Settings>& settings;  // read through: a swap is seen at once
    const std::shared_ptr<const CategoryBook>& categories;   // the category definitions of `settings`
    engine::NetworkContext& network;  // the connection choices derived from `settings`, the adapter's now
    const std::filesystem::path& default_download_folder;
    const std::optional<std::string>& downloads_folder_override;
    std::optional<Notice>& pending_notice;        // the notice the next tick shows
    std::optional<WorkerNotice>& current_notice;  // shown until the user closes it
    const CorePorts& ports;
    // What a command reads and may change, as it is at the call (the object's step).
    std::function<CommandContext()> command_context;
};

class CoreServices : public std::enable_shared_from_this<CoreServices> {
  public:
    virtual ~CoreServices() = default;
    // Puts the ports served here into `ports`, which holds the core's own steps and the do-nothing bases.
    virtual void fill_ports(const CoreParts& core, CorePorts& ports) = 0;
};

}  // namespace kzo::app
