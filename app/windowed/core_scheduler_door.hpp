/*
 * Declares the calls through which the scheduler, grabber and Click'n'Load windows read and change
 * the core. Optional things come back as pointers or optionals that have to be tested first.
 */
#pragma once
// The door of the Scheduler, the link grabber and Click'n'Load over the running program's core.

#include "app/window/base/window_namespace.hpp"
#include "app/windowed/window_model_records.hpp"

namespace kzo::app {
struct AppCore;
}

namespace kzo::window {

class CoreSchedulerDoor final : public SchedulerDoor {
  public:
    explicit CoreSchedulerDoor(app::AppCore& core) : core_(core) {}

    void open_link_grabber(const std::vector<app::FoundLink>& links, std::string_view source) override;
    void take_cnl_posts() override;
    // Null while no site is waiting for an answer.
    const app::CnlSitePrompt* cnl_site_prompt() const override;
    void answer_cnl_prompt(app::CnlAnswer answer) override;
    const std::vector<app::GrabberLink>* grabber_links() const override;
    // Null when no grabber is open. It is not const because the caller may change the state it
    // gets.
    app::GrabberState* grabber() override;
    bool grabber_frame_work() override;
    std::vector<std::uint64_t> finish_grabber(app::GrabberAnswer answer) override;
    app::SchedulerState new_scheduler_state() const override;
    app::QueuesBefore carry_out_scheduler_requests(std::vector<app::SchedulerRequest> requests) override;
    std::optional<platform::WakeRefusal> wake_failure() const override;

  private:
    // Borrowed for the whole life of the door; every method goes through it.
    app::AppCore& core_;
};

}  // namespace kzo::window
