#pragma once
// What a program hands its core: the object that owns the components serving the core's ports. The core
// asks it once for them, when the core exists, and hands it the parts of itself a component may act on; a
// component keeps those from then on, so no port call carries the core. Without one the core has its own
// views and the do-nothing ports.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/commands/command_parts.hpp"
#include "app/core/commands/start_state.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/jobs/job_state.hpp"
#include "app/core/ports/app_face.hpp"
#include "app/core/ports/core_ports.hpp"
#include "app/core/view/list/list_state.hpp"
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
    StartState& starting;                         // the starts' waits: place look-ups, helper updates
    const std::shared_ptr<AppFace>& face;         // may be null
    const CorePorts& ports;
    // What a start reaches, as it is at the call (the object's step), for the component steps that add or
    // start a download or apply an answer as a command does. Called on the loop thread; no worker keeps the
    // parts.
    std::function<Starter()> starter;
};

class CoreServices : public std::enable_shared_from_this<CoreServices> {
  public:
    virtual ~CoreServices() = default;
    // Puts the ports served here into `ports`, which holds the core's own views and the do-nothing bases.
    virtual void fill_ports(const CoreParts& core, CorePorts& ports) = 0;
};

}  // namespace kzo::app
