#pragma once
// The door of the tray, the secondary windows and the start: what they read of the core and ask of it, on the
// window thread. WindowModel hands it out (window_model.hpp); app/windowed/core_tray_door.hpp implements it
// over the core.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"

namespace kzo::window {

struct TrayDoor {
    virtual ~TrayDoor() = default;

    // -- tray: the tray, the secondary windows and the start --
    // How this run started: shown, or hidden with the session or from the browser until a tray shows it.
    virtual app::StartMode start_mode() const = 0;
    // The downloads whose transfer has not ended yet, by id, also one that has left the list.
    virtual std::vector<std::uint64_t> transfers_running() const = 0;
    // How soon the core's tick wants a pass (its timers, retries, schedules, notices and saves); none when
    // it has nothing timed ahead.
    virtual std::optional<std::chrono::steady_clock::duration> tick_due_in() const = 0;
    // The notice posted for the notice window (by the core's tick or through notify), taken.
    virtual std::optional<app::Notice> take_posted_notice() = 0;
    // The request intake's notice, taken: each waits its turn behind the one shown.
    virtual std::optional<app::Notice> take_intake_notice() = 0;
    // The hand-offs the intake asks the user about since the last call, each a duplicate of a listed
    // download, in arrival order.
    virtual std::vector<app::DuplicatePrompt> take_duplicate_prompts() = 0;
    // A hand-off whose listed duplicate has gone, taken by the intake again as a new one.
    virtual void retake_handoff(app::Handoff request) = 0;
    // The user's duplicate choice (1 to 3) for a hand-off that duplicates download `existing`, carried out.
    virtual void answer_duplicate(app::Handoff request, std::uint64_t existing, std::uint8_t choice) = 0;

    // -- la: what the tray shows --
    // The downloads that finished while completion notices are snoozed; 0 while no snooze is on.
    virtual std::uint64_t finished_while_snoozed() const = 0;
    // The limit for all downloads together in force now, in bytes per second; none while it is off.
    virtual std::optional<std::uint64_t> limit_for_all() const = 0;

    // -- idle: the user's idle time --
    // How the user's idle time is read for the shared limit's "Only while I'm using the computer" (the
    // window's X connection); without one the user counts as active.
    virtual void read_input_idle_with(app::InputIdle reader) = 0;
};

}  // namespace kzo::window
