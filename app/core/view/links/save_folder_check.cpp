#include "app/core/view/links/save_folder_check.hpp"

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
                             const fs::path& folder, std::optional<platform::ThreadStartFailure>* unstarted) {
    if (command != 0 && command != 1) {
        end_check(check);
        return FolderStep::Cancelled;
    }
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
    std::optional<platform::ThreadStartFailure> failure;
    {
        std::lock_guard lock(check.slot->mutex);
        if (starts) failure = check.slot->unstarted;
    }
    if (!failure) return FolderStep::Waiting;
    if (unstarted) *unstarted = failure;
    end_check(check);
    return FolderStep::Failed;
}

JobFailure folder_check_failure(const std::optional<platform::ThreadStartFailure>& unstarted) {
    return unstarted ? JobFailure(*unstarted) : JobFailure(PlainText{});
}

}  // namespace kzo::app
