/*
 * Declares what the tray and the start need from the core: const questions about its state, and
 * take methods that remove what they return.
 */
#pragma once
// The door of the tray, the secondary windows and the start over the running program's core.

#include "app/window/base/window_namespace.hpp"
#include "app/windowed/window_model_records.hpp"

namespace kzo::app {
struct AppCore;
}

namespace kzo::window {

class CoreTrayDoor final : public TrayDoor {
  public:
    explicit CoreTrayDoor(app::AppCore& core) : core_(core) {}

    app::StartMode start_mode() const override;
    std::vector<std::uint64_t> transfers_running() const override;
    // An empty value is different from a zero duration, so test it before use.
    std::optional<std::chrono::steady_clock::duration> tick_due_in() const override;
    std::optional<app::Notice> take_posted_notice() override;
    // Call again while it returns something, since two sources share this method.
    std::optional<app::Notice> take_intake_notice() override;
    std::vector<app::DuplicatePrompt> take_duplicate_prompts() override;
    void retake_handoff(app::Handoff request) override;
    void answer_duplicate(app::Handoff request, std::uint64_t existing, std::uint8_t choice) override;
    std::uint64_t finished_while_snoozed() const override;
    std::optional<std::uint64_t> limit_for_all() const override;
    void read_input_idle_with(app::InputIdle reader) override;

  private:
    // The door reads the core afresh on every call and caches nothing.
    app::AppCore& core_;
};

}  // namespace kzo::window
