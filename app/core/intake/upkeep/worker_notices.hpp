#pragma once
// Notices from threads that hold no reference to the window: any thread queues one in a process-wide list,
// wakes the face the owning thread last named, and the owning thread takes the whole list once a pass. Only
// the newest reaches the user; nothing is kept for later.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/intake/worker_notice.hpp"

namespace kzo::app {

class AppFace;

// Any thread; never waits for the owning thread. The pass that takes it comes without input.
void post_worker_notice(WorkerNotice notice);
void post_worker_notice(std::string title, std::string text);

// Any thread: a pass of the owning thread comes without input (work it looks at each pass is there).
void wake_owning_thread();

// Owning thread, each pass: the face a notice posted from now on wakes (held weakly: a worker may outlive
// it).
void wake_for_worker_notices(const std::shared_ptr<AppFace>& face);

// Owning thread: empties the list and gives its last entry; the others are dropped.
std::optional<WorkerNotice> take_worker_notice();

// Owning thread, when nobody sees notices: empties the list and gives every entry, oldest first.
std::vector<WorkerNotice> take_worker_notices();

}  // namespace kzo::app
