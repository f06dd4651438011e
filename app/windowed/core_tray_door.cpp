/*
 * Gives the tray and start-up code short views of the core's state and hands over its waiting
 * notices and prompts. The take methods swap the stored value for an empty one, so each notice or
 * prompt is delivered once and the caller is then responsible for it. Duplicate prompts and
 * repeated handoffs go back into the core through the links part of the intake context.
 */
#include "app/windowed/core_tray_door.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/intake/handoffs/duplicate_answers.hpp"
#include "app/core/intake/upkeep/notices.hpp"
#include "app/core/intake/upkeep/speed_share.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/extraction_queue.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/window/base/window_namespace.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::window {

app::StartMode CoreTrayDoor::start_mode() const {
    return core_.start_mode;
}

// Ended tasks can still be in the map, so they are filtered out: with task 4 running and task 9
// ended, the result is {4}.
std::vector<std::uint64_t> CoreTrayDoor::transfers_running() const {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, task] : core_.jobs.tasks) {
        if (!task.ended()) ids.push_back(id);
    }
    return ids;
}

std::optional<std::chrono::steady_clock::duration> CoreTrayDoor::tick_due_in() const {
    return core_.tick.frame_after;
}

std::optional<app::Notice> CoreTrayDoor::take_posted_notice() {
    return std::exchange(core_.tick.pending_notice, std::nullopt);
}

// Gives at most one notice per call. If both are waiting, the first call returns the current one
// and leaves the port notice for the next call.
std::optional<app::Notice> CoreTrayDoor::take_intake_notice() {
    if (auto notice = std::exchange(core_.intake.current_notice, std::nullopt)) return notice;
    // A Click'n'Load port held by another program, at start or later: told in its turn.
    return std::exchange(core_.intake.cnl_notice, std::nullopt);
}

// The core's queue is emptied first, then its prompts are moved into a vector in the same order,
// so none is copied.
std::vector<app::DuplicatePrompt> CoreTrayDoor::take_duplicate_prompts() {
    std::deque<app::DuplicatePrompt> prompts = std::exchange(core_.intake.duplicates.prompts, {});
    return {std::make_move_iterator(prompts.begin()), std::make_move_iterator(prompts.end())};
}

void CoreTrayDoor::retake_handoff(app::Handoff request) {
    app::take_handoff(core_.intake_context().links(), std::move(request));
}

void CoreTrayDoor::answer_duplicate(app::Handoff request, std::uint64_t existing, std::uint8_t choice) {
    app::answer_duplicate_prompt(core_.intake_context().links(), std::move(request), existing, choice);
}

// The count is reported only while the snooze is active at the current UTC second; otherwise the
// result is 0 whatever is stored. Nothing is reset here.
std::uint64_t CoreTrayDoor::finished_while_snoozed() const {
    const std::int64_t now = platform::utc_secs(core_.clock->system_now());
    const app::CompletionState& completion = core_.completion;
    return app::snooze_active(completion.snooze, now) ? completion.snoozed_completions : 0;
}

std::optional<std::uint64_t> CoreTrayDoor::limit_for_all() const {
    return core_.intake.speed_share.applied_global;
}

// Replaces any reader set earlier. It stays in the core after this call, so whatever it captures
// must live as long.
void CoreTrayDoor::read_input_idle_with(app::InputIdle reader) {
    core_.intake.speed_share.input_idle = std::move(reader);
}

}  // namespace kzo::window
