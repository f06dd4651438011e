#pragma once
// What the commands keep in the application object between frames: the questions waiting for the user's
// answer, the limits a helper run started with, and the hooks into subsystems that come with their own
// components.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/item.hpp"

namespace kzo::app {

// A run's download limits, as compared when the limits change.
struct SpeedLimits {
    bool per_download_on = false;
    std::uint64_t per_download_rate = 0;  // bytes per second
    bool overall_on = false;
    std::uint64_t overall_rate = 0;
    bool operator==(const SpeedLimits&) const = default;
};

// The question before downloads leave the list.
struct DeleteConfirmation {
    std::vector<std::uint64_t> ids;
    std::string first_name;
    std::size_t finished_files = 0;  // Complete, neither gallery nor remote-ZIP
    bool single_unfinished = false;
    bool with_files = false;  // the window's "Also delete" tick; starts set for Remove with files
    bool dont_show = false;   // the window's "Don't show this dialog again" tick
    bool answered = false;    // the window's own mark
    bool operator==(const DeleteConfirmation&) const = default;
};

// Downloads that leave the list once the runs stopped for it have ended; `done` is set then.
struct RemovalAfterStop {
    std::vector<std::uint64_t> ids;
    bool with_files = false;
    std::shared_ptr<bool> done;
};

// The question is shown as it is; the title stays English (it names the window) and is translated where
// shown.
struct RedownloadConfirmation {
    std::uint64_t id = 0;
    std::string question;
    std::string title;
    bool operator==(const RedownloadConfirmation&) const = default;
};

// Queue by index, as the Scheduler's rows show it.
struct DeleteQueueConfirmation {
    std::size_t queue = 0;
    std::string question;
    std::string title;
    bool operator==(const DeleteQueueConfirmation&) const = default;
};

// The question before a category is deleted; its downloads move to General unless the user chose to remove
// them (a running one moves all the same).
struct DeleteCategoryConfirmation {
    model::CategoryKind category;
    std::string question;
    bool remove_downloads = false;  // the window's choice
    bool operator==(const DeleteCategoryConfirmation&) const = default;
};

}  // namespace kzo::app
