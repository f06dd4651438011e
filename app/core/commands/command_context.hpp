#pragma once
// What the commands keep between frames (CommandState) and what a command reads and may change
// (CommandContext). The application object owns the states and hands out the context; a command never
// sees the rest of the object: what it asks of other components goes through their ports.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/categories/category_edit.hpp"
#include "app/core/commands/command_parts.hpp"
#include "app/core/commands/command_state.hpp"
#include "app/core/commands/start/start_state.hpp"
#include "app/core/jobs/job_state.hpp"
#include "app/core/jobs/move_failure.hpp"
#include "app/core/list/list_state.hpp"
#include "app/core/ports/app_face.hpp"
#include "app/core/ports/core_ports.hpp"
#include "engine/task/network_options.hpp"
#include "model/list_file.hpp"
#include "model/savers.hpp"
#include "model/settings.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::tools {
class HelperRelay;
}  // namespace kzo::tools

namespace kzo::app {

struct MoveOutcome {
    std::optional<std::filesystem::path> path;  // where the download is now (none: where it was)
    std::optional<MoveFailure> error;           // worded where the outcome is read
    std::optional<engine::RunError> sharing_error = std::nullopt;  // a torrent not shared again from there
};
struct PendingMove {
    std::uint64_t id = 0;
    platform::Receiver<MoveOutcome> channel;
};

struct CommandState {
    // Stopped and stopping ids, waiting starts, limit waits and overrides.
    StartState starting;
    std::vector<std::uint64_t> adapter_waits;   // stopped until the chosen network adapter is back
    std::vector<std::uint64_t> limit_restarts;  // stopped to start again with new speed limits
    std::optional<DeleteConfirmation> delete_confirmation;
    std::vector<RemovalAfterStop> removals_after_stop;
    std::optional<RedownloadConfirmation> redownload_confirmation;
    std::optional<DeleteQueueConfirmation> delete_queue_confirmation;
    std::optional<DeleteCategoryConfirmation> delete_category_confirmation;
    std::optional<CategoryEditorState> category_editor;  // the category editor open now
    std::uint64_t next_delete_request = 1;

    // Moves and renames: the downloads whose file dialog is outstanding, and the moves under way.
    std::optional<std::uint64_t> pending_move;
    std::vector<std::uint64_t> move_many_ids;
    std::vector<PendingMove> move_results;

    bool exit_requested = false;  // the Exit command ran; the face ends the program
    // The Add URL window was asked for this many times since the window last looked (the AddUrl command).
    std::uint32_t add_url_asks = 0;
    // The check the Check for updates command started; the updates window reads its result.
    std::shared_ptr<ProgramCheck> update_check;
};

// Built for each call; the references outlive it. The pointers of the object are read through, so a
// settings swap during a command is seen by the rest of it. A step takes the parts it reads
// (command_parts.hpp); the context converts to each, so callers that still hold it pass it as it is.
struct CommandContext {
    ListState& list;
    JobState& jobs;
    CommandState& commands;
    const std::shared_ptr<const model::Settings>& settings;
    engine::NetworkContext& network;  // the connection choices derived from `settings`, the adapter's now
    const std::shared_ptr<tools::HelperRelay>& relay;  // what a helper run with a bound adapter goes through
    const CorePorts& ports;
    const std::shared_ptr<AppFace>& face;  // may be null
    const std::shared_ptr<platform::Runtime>& runtime;
    const platform::Clock* clock;
    const std::shared_ptr<model::FileSaver>& list_saver;
    std::optional<Notice>& pending_notice;  // the notice the next tick shows
    // Makes the settings the snapshot, with what their changes need beyond the record (the object's step,
    // held by the object so that a part made from this context may outlive it).
    const std::function<void(model::Settings)>& swap_settings;
    // Hands the list as it is now to the list saver (the object's step, held by the object too).
    const std::function<platform::IoResult<std::optional<model::ListSaveTarget>>()>& save_list;

    // A repaint request bound to the face, for worker threads.
    Repaint repaint_fn() const { return face_repaint(face); }
    // The job queues a command hands work to, made as the tick makes them.
    void ensure_job_parts() const;

    // The parts, for a callee that takes one. One conversion each: a chain of two would not be taken.
    operator Store() const { return {list, jobs, commands, clock}; }
    operator SettingsDoor() const { return {settings, swap_settings}; }
    operator Reach() const { return {network, relay, runtime, jobs.limiter}; }
    operator Tell() const { return {face, pending_notice}; }
    operator ListSaving() const { return {list_saver, save_list}; }
    operator Starter() const { return {*this, *this, *this, ports}; }
    Store store() const { return *this; }
    Tell tell() const { return *this; }
};

// A copy of the snapshot, changed by `change`, swapped in.
template <class Change>
void change_settings(const CommandContext& ctx, Change&& change) {
    model::Settings next = *ctx.settings;
    std::forward<Change>(change)(next);
    ctx.swap_settings(std::move(next));
}

}  // namespace kzo::app
