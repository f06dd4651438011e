#pragma once
// Reading the resume states of unfinished downloads at start, off the owning thread: one "resume states"
// thread per volume, every result over one channel that the owning thread drains.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/jobs/worker_start.hpp"
#include "app/core/ports/app_face.hpp"
#include "engine/part/resume_state.hpp"
#include "model/item.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

struct ResumeResult {
    std::uint64_t id = 0;
    std::optional<engine::ResumeState> state;
};

struct ResumeReads {
    std::optional<platform::Receiver<ResumeResult>> channel;  // none: nothing was read
    std::set<std::uint64_t> pending;
    // Items marked for a read and the path being read (an item marked but not pending had no thread);
    // an item leaves it when its result is applied.
    std::map<std::uint64_t, std::filesystem::path> marked;
    std::size_t threads = 0;  // how many readers started
};

using ResumeReader = std::function<std::optional<engine::ResumeState>(const std::filesystem::path&)>;

// Not Complete, no task of its own running, and no move, video, torrent, gallery, zip or remote part.
bool needs_resume_read(const model::Item& item, bool has_task);

// The root and at most the first two names of the path ("/home/ann" for "/home/ann/Downloads/a.zip");
// "." or ".." ends the walk.
std::string volume_key(const std::filesystem::path& path);

// Marks the items that need a read and starts the readers. `has_task` tells
// whether an item's task already runs. A reader stops once the receiving end is gone.
// Takes what a side file read at start says into its download while the download still waits where it was
// read and the file is its own (the same address): the bytes done, and the size and whether it can resume
// once a server answered. False when nothing changed.
bool take_resume_result(model::Item& item, const std::filesystem::path& read_at,
                        const engine::ResumeState& state);

ResumeReads start_resume_reads(const std::vector<model::Item>& items,
                               const std::function<bool(std::uint64_t)>& has_task, ResumeReader reader,
                               Repaint repaint, const WorkerStart& start);

}  // namespace kzo::app
