/*
 * Finds out whether a folder exists without blocking the caller, who calls again until the step is
 * no longer Waiting. Command 1 begins a check, 0 goes on with it, and any other value cancels it.
 * The question runs on a thread that answers into the slot, and each outcome but Waiting ends the
 * check with a fresh slot.
 */
#include "app/core/files/save_folder_check.hpp"

#include <mutex>
#include <optional>

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

void end_check(FolderCheck& check) {
    check.slot = std::make_shared<FolderQuestionSlot>();  // a late answer goes to a slot nobody reads
    check.active = false;
}

}  // namespace

FolderStep check_save_folder(const std::function<void()>& repaint, FolderCheck& check, int command,
                             const fs::path& folder, std::string* error) {
    if (command != 0 && command != 1) {
        end_check(check);
        return FolderStep::Cancelled;
    }
    // A second command 1 during a check does not restart it but goes on as 0 would.
    if (command == 1 && !check.active) {
        end_check(check);
        check.active = true;
    }
    if (!check.active) return FolderStep::Waiting;
    bool starts = false;  // this ask starts the thread: nothing runs, and no answer for this folder is there
    {
        std::lock_guard lock(check.slot->mutex);
        starts = !check.slot->busy && !(check.slot->key && *check.slot->key == folder);
    }
    const std::optional<bool> found =
        ask<fs::path, bool>(*check.threads, check.slot, folder, kForever, check.question, repaint);
    if (found) {
        end_check(check);
        return *found ? FolderStep::Exists : FolderStep::Missing;
    }
    bool failed = false;
    {
        std::lock_guard lock(check.slot->mutex);
        // Only an ask that had to start a thread can fail this way: afterwards the slot is neither
        // busy nor holds this folder's answer. An answer that came in since the ask has left its
        // key, so it counts as Waiting and is picked up by the next call.
        failed = starts && !check.slot->busy && !(check.slot->key && *check.slot->key == folder);
    }
    if (!failed) return FolderStep::Waiting;
    if (error) *error = "asked: no thread to ask on";
    end_check(check);
    return FolderStep::Failed;
}

}  // namespace kzo::app
