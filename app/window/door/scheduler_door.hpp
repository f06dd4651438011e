#pragma once
// The door of the Scheduler, the link grabber and Click'n'Load: what they read of the core and ask of it, on
// the window thread. WindowModel hands it out (window_model.hpp); app/windowed/core_scheduler_door.hpp
// implements it over the core.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"

namespace kzo::window {

struct SchedulerDoor {
    virtual ~SchedulerDoor() = default;

    // -- grabber: Click'n'Load and the link grabber --
    // The link grabber opened (asked for as a window) with links found at `source`, beside those it lists.
    virtual void open_link_grabber(const std::vector<app::FoundLink>& links, std::string_view source) = 0;
    // Click'n'Load posts taken to the grabber; a site's first links ask for the main window (a Main window
    // request).
    virtual void take_cnl_posts() = 0;
    // The Click'n'Load prompt about the site whose posted links wait, none while none is asked.
    virtual const app::CnlSitePrompt* cnl_site_prompt() const = 0;
    // Its answer: the site's links go to the link grabber on Allow, the choice is kept for a known site on
    // Allow and Block, the waiting posts of the site go, and the next site is asked.
    virtual void answer_cnl_prompt(app::CnlAnswer answer) = 0;
    // The links the link grabber lists, none while it is closed.
    virtual const std::vector<app::GrabberLink>* grabber_links() const = 0;
    // The open link grabber, which its window edits in place; none while it is closed.
    virtual app::GrabberState* grabber() = 0;
    // Its frame's work: listings and look-ups started and their results taken; true while a look-up runs.
    virtual bool grabber_frame_work() = 0;
    // The window's answer ends the grabber: the ticked links added (and started), or dropped; the ids added.
    virtual std::vector<std::uint64_t> finish_grabber(app::GrabberAnswer answer) = 0;

    // -- sched: the Scheduler --
    // The Scheduler's working copy as the window opens: the list's queues and the four limit settings.
    virtual app::SchedulerState new_scheduler_state() const = 0;
    // The frame's Scheduler requests carried out in order; the queue names before an Apply, if any.
    virtual app::QueuesBefore carry_out_scheduler_requests(std::vector<app::SchedulerRequest> requests) = 0;
    // Why the last attempt to set the wake timer failed, none after a success.
    virtual std::optional<platform::WakeRefusal> wake_failure() const = 0;
};

}  // namespace kzo::window
