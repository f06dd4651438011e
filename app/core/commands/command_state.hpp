#pragma once
// What the commands keep in the application object between frames: the questions waiting for the user's
// answer, the limits a helper run started with, and the hooks into subsystems that come with their own
// components.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/model/item.hpp"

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
    bool with_files = false;
    bool answered = false;  // the window's own mark
    bool operator==(const DeleteConfirmation&) const = default;
};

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

// Hooks the commands call into parts that are not built here; each may be empty.
struct CommandSeams {
    // Keep-awake, wake timer and when-done actions after a queue started.
    std::function<void()> queue_power_step;
    // Plays the sound file of an event.
    std::function<void(const std::string& file)> play_sound;
    // The ids the list shows now, in display order; empty hook: every download in list order.
    std::function<std::vector<std::uint64_t>()> visible_ids;
    // A torrent is in use by other torrent work, so it stays in the list.
    std::function<bool(const model::Item& item)> torrent_in_use;
    // Takes the torrent out of the session (its files too with `with_files`, except `claimed` ones).
    std::function<void(const model::Item& item, bool with_files, std::vector<std::filesystem::path> claimed)>
        remove_torrent;
    // Takes a plain link out of the debrid service's list.
    std::function<void(const std::string& url)> remove_from_service_list;
};

}  // namespace kzo::app
