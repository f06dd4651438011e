#pragma once
// A stand-in for the door of the first start, helper programs, extension and update windows: what a test sets
// is answered, every ask recorded (app/window/tests/fake_window_model.hpp gathers the families' stand-ins).

#include "app/core/view/geo.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fakes/fake_door_state.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::testing {

struct FakeSetupDoor : SetupDoor, virtual FakeDoorState {
    FakeSetupDoor();
    ~FakeSetupDoor() override;

    std::optional<app::UpdateCheckResult> check_answer;  // none: the check runs
    std::shared_ptr<app::CheckSlot> check_slot;          // a real check's slot, read before `check_answer`
    std::optional<app::ProgramRelease> update_offer;
    app::InstallKind copy_kind = app::InstallKind::TarGz;
    std::vector<app::ProgramRelease> updates_started;
    std::shared_ptr<app::UpdateJob> update_job;  // the job handed out; a fresh one when none is set
    std::optional<app::UpdateCheckResult> update_check_result() const override {
        if (check_slot) {
            std::lock_guard lock(check_slot->mutex);
            return check_slot->result;
        }
        return check_answer;
    }
    std::optional<app::ProgramRelease> take_update_offer() override {
        return std::exchange(update_offer, {});
    }
    app::InstallKind install_kind() const override { return copy_kind; }
    std::shared_ptr<app::UpdateJob> start_program_update(const app::ProgramRelease& release) override {
        updates_started.push_back(release);
        if (!update_job) update_job = std::make_shared<app::UpdateJob>();
        return update_job;
    }

    // What a new window's scan found, the change count, and the jobs asked for (answered by the test).
    std::optional<std::filesystem::path> helpers_tools;
    std::optional<app::HelpersState> helpers_scan;
    std::uint64_t helpers_changes = 0;
    std::vector<std::pair<app::HelpersJob, app::HelperJobSlot>> helpers_jobs;
    app::HelpersWindowState new_helpers_window() override {
        app::HelpersWindowState made;
        made.view.tools_folder = helpers_tools;
        made.view.scan = helpers_scan;
        made.view.scanned_at_generation = helpers_changes;
        return made;
    }
    // The real collection, at the change count the test set.
    std::optional<std::chrono::milliseconds> collect_helpers_work(app::HelpersWindowState& window) override {
        return app::collect_helpers_work(window, helpers_changes);
    }
    void start_helpers_job(app::HelpersJob job, app::HelperJobSlot slot) override {
        helpers_jobs.emplace_back(std::move(job), std::move(slot));
    }

    // The answer the first start gets (nothing asked by default), how often it was asked, and the installs
    // started with their slots (none start while `setup_installs_start` is false).
    app::FirstStart first_start_answer;
    int first_start_asks = 0;
    bool setup_installs_start = true;
    std::vector<std::pair<tools::ToolKind, std::shared_ptr<app::SetupInstallSlot>>> setup_installs;
    app::FirstStart first_start(bool) override {
        ++first_start_asks;
        return first_start_answer;
    }
    bool install_setup_helper(tools::ToolKind kind, std::shared_ptr<app::SetupInstallSlot> slot) override {
        if (!setup_installs_start) return false;
        setup_installs.emplace_back(kind, std::move(slot));
        return true;
    }
    // The real look-up, on the fake's own threads.
    void look_for_js_runtime(
        std::optional<std::filesystem::path> tools,
        std::shared_ptr<app::ResultSlot<std::optional<tools::FoundProgram>>> slot) override {
        app::start_js_runtime_lookup(*dns_threads, std::move(tools), std::move(slot));
    }
    // The real probe of the folder a test made.
    void probe_setup_helpers(platform::OwnedThreads& owner, platform::Sender<app::HelperPresence> answer,
                             std::filesystem::path tools, std::uint8_t tag) override {
        app::probe_setup_helpers(owner, std::move(answer), std::move(tools), tag);
    }

    // The browsers the probe finds and the status it answers (changed by a test at any time), and what the
    // page's buttons asked for; a set-up counts as an integration change.
    struct ExtensionWorld {
        std::mutex mutex;
        app::ExtensionStatus status;
        std::atomic<std::uint64_t> setups{0};
        std::vector<std::pair<std::string, std::string>> program_opens;  // (program, address)
        std::vector<std::string> desktop_opens;
    };
    std::vector<platform::InstalledBrowser> extension_browsers{{"Mozilla Firefox", "/usr/bin/firefox"}};
    std::shared_ptr<ExtensionWorld> extension_world = std::make_shared<ExtensionWorld>();
    void set_extension_status(app::ExtensionStatus status) {
        std::lock_guard lock(extension_world->mutex);
        extension_world->status = std::move(status);
    }
    bool extension_seen_here = false;
    bool extension_step_needed() const override {
        return live->advanced_integration && !live->extension_never_ask && !extension_seen_here;
    }
    app::ExtensionPageState extension_page_state() override {
        auto [sender, receiver] = platform::make_channel<app::BrowserList>();
        sender.send(extension_browsers);
        auto world = extension_world;
        auto page = app::extension_page_state(*dns_threads, std::move(receiver), [world] {
            std::lock_guard lock(world->mutex);
            return world->status;
        });
        page.generation = [world] { return world->setups.load(); };
        page.actions.start_setup = [world] { ++world->setups; };
        page.actions.open_in_program = [world](const std::filesystem::path& program,
                                               const std::string& address) {
            std::lock_guard lock(world->mutex);
            world->program_opens.emplace_back(program.string(), address);
        };
        page.actions.open_address = [world](const std::string& address) {
            std::lock_guard lock(world->mutex);
            world->desktop_opens.push_back(address);
        };
        return page;
    }
};

}  // namespace kzo::window::testing
