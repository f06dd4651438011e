#pragma once
// What the commands keep between frames (CommandState) and what a command reads and may change
// (CommandContext). The application object owns the states and hands out the context; a command never
// sees the rest of the object: what it asks of other components goes through their ports.

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "app/core/commands/command_parts.hpp"
#include "app/core/commands/download_places.hpp"
#include "app/core/commands/start_state.hpp"
#include "app/core/ports/move_failure.hpp"
#include "app/core/view/categories/category_edit.hpp"
#include "app/core/view/commands/command_state.hpp"
#include "platform/runtime/channel.hpp"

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
    std::uint64_t next_delete_request = 1;  // the number the next request handed to the deleter takes

    // Moves and renames: the downloads whose file dialog is outstanding, and the moves under way.
    std::optional<std::uint64_t> pending_move;
    std::vector<std::uint64_t> move_many_ids;
    std::vector<PendingMove> move_results;

    bool exit_requested = false;  // the Exit command ran; the face ends the program
    // The check the Check for updates command started; the updates window reads its result.
    std::shared_ptr<ProgramCheck> update_check;
    // The object's download folders, set when it is built: where an assistant's downloads may write and
    // delete.
    std::optional<DownloadFolders> folders;
};

// Built for each call from the parts (command_parts.hpp), which refer to the object's members, so a part
// taken from it outlives it. The settings are read through the object's pointer, so a settings swap during
// a command is seen by the rest of it. A step takes the parts it reads; a caller names each part it
// passes (no conversion does it silently), so a call shows what the step may change.
struct CommandContext {
    Store store;
    SettingsDoor settings;
    Reach reach;
    const CorePorts& ports;
    Tell tell;
    ListSaving saving;

    Starter starter() const { return {store, settings, reach, ports}; }
};

}  // namespace kzo::app
