#pragma once
// The parts a command step takes instead of the whole CommandContext: each names what the step reads and
// may change. They hold references only, so they are cheap to copy; the core's loop thread builds them and
// uses them, and no worker thread captures one (a worker gets copies: a repaint, a runtime pointer, values).

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/core/jobs/job_state.hpp"
#include "app/core/ports/app_face.hpp"
#include "app/core/ports/core_ports.hpp"
#include "app/core/view/list/list_state.hpp"
#include "engine/task/network_options.hpp"
#include "model/list_file.hpp"
#include "model/savers.hpp"
#include "model/settings.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::tools {
class HelperRelay;
}  // namespace kzo::tools

namespace kzo::engine {
class SpeedLimiter;
}  // namespace kzo::engine

namespace kzo::app {

struct CommandState;  // command_context.hpp

// The state a command changes: the list, the running jobs, the commands' own state, and the clock.
struct Store {
    ListState& list;
    JobState& jobs;
    CommandState& commands;
    const platform::Clock* clock;
};

// The settings, read through the object's pointer: a swap during the step is seen by the rest of it, and
// never frees a record the step still reads. `swap` is the object's own step: it also rewrites the
// connection choices and the helper relay, so a step that swaps changes more than the record.
struct SettingsDoor {
    const std::shared_ptr<const model::Settings>& current;
    const std::function<void(model::Settings)>& swap;
    const model::Settings& now() const { return *current; }
};

// What a request, probe, look-up or helper run goes out through.
struct Reach {
    engine::NetworkContext& network;  // the connection choices derived from the settings, the adapter's now
    const std::shared_ptr<tools::HelperRelay>& relay;
    const std::shared_ptr<platform::Runtime>& runtime;
    const std::shared_ptr<engine::SpeedLimiter>& limiter;  // the program-wide limit
};

// The face and the notice the next tick shows.
struct Tell {
    const std::shared_ptr<AppFace>& face;  // may be null
    std::optional<Notice>& pending_notice;
    // A repaint request bound to the face, for worker threads.
    Repaint repaint_fn() const { return face_repaint(face); }
};

// The list saver and the object's step that hands it the list as it is now.
struct ListSaving {
    const std::shared_ptr<model::FileSaver>& list_saver;
    const std::function<platform::IoResult<std::optional<model::ListSaveTarget>>()>& save_list;
};

// What starting a download reaches: the state, the settings, the way out and the components' ports.
struct Starter {
    Store store;
    SettingsDoor settings;
    Reach reach;
    const CorePorts& ports;
};

// A copy of the snapshot, changed by `change`, swapped in.
template <class Change>
void change_settings(const SettingsDoor& door, Change&& change) {
    model::Settings next = door.now();
    std::forward<Change>(change)(next);
    door.swap(std::move(next));
}

}  // namespace kzo::app
