#pragma once
// A stand-in for the door of the Scheduler, the link grabber and Click'n'Load: what a test sets is answered,
// every ask recorded (app/window/tests/fake_window_model.hpp gathers the families' stand-ins).

#include "app/core/view/geo.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fakes/fake_door_state.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::testing {

struct FakeSchedulerDoor : SchedulerDoor, virtual FakeDoorState {
    FakeSchedulerDoor();
    ~FakeSchedulerDoor() override;

    std::vector<std::pair<std::vector<app::FoundLink>, std::string>> grabber_opens;
    void open_link_grabber(const std::vector<app::FoundLink>& links, std::string_view source) override {
        grabber_opens.emplace_back(links, std::string(source));
    }

    int cnl_posts = 0;  // how many posts the next take finds
    void take_cnl_posts() override {
        if (std::exchange(cnl_posts, 0) > 0) core_asks.push_back({app::WindowKind::Main});
    }

    // The Click'n'Load prompt set by the test, and the answers given to it (each closes it).
    std::optional<app::CnlSitePrompt> cnl_prompt;
    std::vector<app::CnlAnswer> cnl_answers;
    const app::CnlSitePrompt* cnl_site_prompt() const override { return cnl_prompt ? &*cnl_prompt : nullptr; }
    void answer_cnl_prompt(app::CnlAnswer answer) override {
        cnl_answers.push_back(answer);
        cnl_prompt.reset();
    }
    std::optional<std::vector<app::GrabberLink>> grabbed;
    // The grabber the window edits, and the answers it gave.
    std::optional<app::GrabberState> grabber_state;
    std::vector<app::GrabberAnswer> grabber_answers;
    app::GrabberState* grabber() override { return grabber_state ? &*grabber_state : nullptr; }
    bool grabber_frame_work() override { return false; }
    std::vector<std::uint64_t> finish_grabber(app::GrabberAnswer answer) override {
        grabber_answers.push_back(answer);
        grabber_state.reset();
        return {};
    }
    const std::vector<app::GrabberLink>* grabber_links() const override {
        return grabbed ? &*grabbed : nullptr;
    }

    // The requests handed over, in order; the fake's queues take an Apply's as the core does.
    std::vector<app::SchedulerRequest> scheduler_requests;
    std::optional<platform::WakeRefusal> wake_error;
    app::SchedulerState new_scheduler_state() const override {
        return app::new_scheduler_state(state, *live);
    }
    app::QueuesBefore carry_out_scheduler_requests(std::vector<app::SchedulerRequest> requests) override {
        app::QueuesBefore before;
        for (app::SchedulerRequest& r : requests) {
            if (auto* apply = std::get_if<app::SchedulerRequest::Apply>(&r.what)) {
                std::vector<std::string> names;
                for (const model::Queue& q : state.queues()) names.push_back(q.name);
                before = std::move(names);
                state.edit_queues(
                    [&](std::vector<model::Queue>& queues) { queues = apply->snapshot.queues; });
                state.queue_running.resize(state.queues().size(), false);
            }
            scheduler_requests.push_back(std::move(r));
        }
        return before;
    }
    std::optional<platform::WakeRefusal> wake_failure() const override { return wake_error; }
};

}  // namespace kzo::window::testing
