#pragma once
// A stand-in for the door of the tray, the secondary windows and the start: what a test sets is answered,
// every ask recorded (app/window/tests/fake_window_model.hpp gathers the families' stand-ins).

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fakes/fake_door_state.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::testing {

struct FakeTrayDoor : TrayDoor, virtual FakeDoorState {
    FakeTrayDoor();
    ~FakeTrayDoor() override;

    app::StartMode mode = app::StartMode::Shown;
    std::vector<std::uint64_t> transfers;  // the transfers that have not ended
    std::optional<std::chrono::steady_clock::duration> tick_due;
    std::optional<app::Notice> posted_notice, intake_notice;
    std::vector<app::DuplicatePrompt> duplicate_prompts;  // what the intake asks, handed to the next frame
    std::vector<app::Handoff> retaken;
    struct DuplicateAnswer {
        app::Handoff request;
        std::uint64_t existing = 0;
        std::uint8_t choice = 0;
    };
    std::vector<DuplicateAnswer> duplicate_answers;
    app::StartMode start_mode() const override { return mode; }
    std::vector<std::uint64_t> transfers_running() const override { return transfers; }
    std::optional<std::chrono::steady_clock::duration> tick_due_in() const override { return tick_due; }
    std::optional<app::Notice> take_posted_notice() override { return std::exchange(posted_notice, {}); }
    std::optional<app::Notice> take_intake_notice() override { return std::exchange(intake_notice, {}); }
    std::vector<app::DuplicatePrompt> take_duplicate_prompts() override {
        return std::exchange(duplicate_prompts, {});
    }
    void retake_handoff(app::Handoff request) override { retaken.push_back(std::move(request)); }
    void answer_duplicate(app::Handoff request, std::uint64_t existing, std::uint8_t choice) override {
        duplicate_answers.push_back({std::move(request), existing, choice});
    }

    std::uint64_t snoozed_finished = 0;  // what finished_while_snoozed reads
    std::uint64_t finished_while_snoozed() const override { return snoozed_finished; }
    std::optional<std::uint64_t> all_limit;  // what limit_for_all reads
    std::optional<std::uint64_t> limit_for_all() const override { return all_limit; }

    app::InputIdle idle_reader;  // what the window handed over
    void read_input_idle_with(app::InputIdle reader) override { idle_reader = std::move(reader); }
};

}  // namespace kzo::window::testing
