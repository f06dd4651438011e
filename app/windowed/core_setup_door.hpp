/*
 * Declares how the setup windows start background work and collect its results. Calls that start
 * work take or return a shared slot or job, which lets the window and the worker both hold it. The
 * class itself keeps nothing but its reference to the core.
 */
#pragma once
// The door of the first start, helper programs, extension and update windows over the running program's core.

#include "app/core/helpers/helpers_window_jobs.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/windowed/window_model_records.hpp"

namespace kzo::app {
struct AppCore;
}

namespace kzo::window {

class CoreSetupDoor final : public SetupDoor {
  public:
    explicit CoreSetupDoor(app::AppCore& core) : core_(core) {}

    std::optional<app::UpdateCheckResult> update_check_result() const override;
    // Not const, because taking an offer removes it from the core.
    std::optional<app::ProgramRelease> take_update_offer() override;
    app::InstallKind install_kind() const override;
    std::shared_ptr<app::UpdateJob> start_program_update(const app::ProgramRelease& release) override;
    app::HelpersWindowState new_helpers_window() override;
    std::optional<std::chrono::milliseconds> collect_helpers_work(app::HelpersWindowState& state) override;
    // The definition spells the slot type as app::HelperJobSlot. Both spellings have to name the
    // same type, or the definition no longer matches this declaration.
    void start_helpers_job(
        app::HelpersJob job,
        std::shared_ptr<app::ResultSlot<std::expected<void, app::HelperFailure>>> slot) override;
    app::FirstStart first_start(bool extension_offered) override;
    bool install_setup_helper(tools::ToolKind kind, std::shared_ptr<app::SetupInstallSlot> slot) override;
    void look_for_js_runtime(
        std::optional<std::filesystem::path> tools,
        std::shared_ptr<app::ResultSlot<std::optional<tools::FoundProgram>>> slot) override;
    void probe_setup_helpers(platform::OwnedThreads& owner, platform::Sender<app::HelperPresence> answer,
                             std::filesystem::path tools, std::uint8_t tag) override;
    // The returned state holds a callback that points into the core, so it must not outlive it.
    app::ExtensionPageState extension_page_state() override;
    bool extension_step_needed() const override;

  private:
    // A plain reference: background work started here is handed parts of the core, which must stay
    // alive meanwhile.
    app::AppCore& core_;
};

}  // namespace kzo::window
