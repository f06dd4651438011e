#pragma once
// The save-folder check a download window keeps while its Start Download or Download Later waits: whether
// the folder exists (or, with the file question, whether a file is in the way), asked on one "asked" thread
// at a time (app/core/view/jobs/question.hpp) and stepped once a frame on the window thread, which never
// waits for it. A thread that cannot start answers at once with the system's failure, so the window's Start
// works again.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/view/jobs/job_failure.hpp"
#include "app/core/view/jobs/question.hpp"

namespace kzo::app {

enum class FolderStep : std::uint8_t { Waiting = 0, Exists = 1, Cancelled = 2, Missing = 3, Failed = 4 };

using FolderQuestionSlot = Question<std::filesystem::path, bool>;

struct FolderCheck {
    std::shared_ptr<FolderQuestionSlot> slot = std::make_shared<FolderQuestionSlot>();
    // Whether the path is an existing folder (a file for the file check); run on the "asked" thread.
    std::function<bool(const std::filesystem::path&)> question = folder_exists_answer;
    bool active = false;
    // Last: the "asked" thread is joined as the check goes.
    std::shared_ptr<OwnedThreads> threads = std::make_shared<OwnedThreads>();
};

// One step for `folder` (already absolute). Command 1 starts (a fresh question: an answer from before never
// counts) or goes on, 0 polls, anything else cancels (answers Cancelled). Answers Waiting until the thread
// answered for this folder, then Exists or Missing (the check ends either way), or Failed with why no thread
// could start (the check ends).
FolderStep check_save_folder(const std::function<void()>& repaint, FolderCheck& check, int command,
                             const std::filesystem::path& folder,
                             std::optional<platform::ThreadStartFailure>* unstarted = nullptr);
// Why a check ended without its answer, as a window keeps it until it draws it (`job_failure_text`): the
// thread that could not start, or empty words for none.
JobFailure folder_check_failure(const std::optional<platform::ThreadStartFailure>& unstarted);

}  // namespace kzo::app
