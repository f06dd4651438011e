#pragma once
// The door of the first start, helper programs, extension and update windows: what they read of the core and
// ask of it, on the window thread. WindowModel hands it out (window_model.hpp);
// app/windowed/core_setup_door.hpp implements it over the core.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"

namespace kzo::window {

struct SetupDoor {
    virtual ~SetupDoor() = default;

    // -- update: the update window --
    // The menu's update check: its answer, none while it runs (a check that cannot start has failed).
    virtual std::optional<app::UpdateCheckResult> update_check_result() const = 0;
    // A newer release the automatic check found, handed to the update window once.
    virtual std::optional<app::ProgramRelease> take_update_offer() = 0;
    // How this copy was installed, which names the update file that fits it.
    virtual app::InstallKind install_kind() const = 0;
    // Fetches, verifies and installs the release's file for this copy; the job tells how it goes.
    virtual std::shared_ptr<app::UpdateJob> start_program_update(const app::ProgramRelease& release) = 0;

    // -- helpers: the helper programs window --
    // A new window's state: the tools folder, a scan started (its first answer awaited briefly).
    virtual app::HelpersWindowState new_helpers_window() = 0;
    // One frame's collection of the window's work: finished jobs, the last scan, a new scan after a job or
    // when the helpers' change count moved; the wait after which the frame is drawn again while something
    // is outstanding.
    virtual std::optional<std::chrono::milliseconds> collect_helpers_work(app::HelpersWindowState& state) = 0;
    // The job started; its outcome lands in `slot` (at once when it cannot start).
    virtual void start_helpers_job(
        app::HelpersJob job,
        std::shared_ptr<app::ResultSlot<std::expected<void, app::HelperFailure>>> slot) = 0;

    // -- setup: the first start and the welcome window --
    // The first start's decision from the settings, the tools folder and the helpers found, logged as
    // "first start's setup: Need { ... }" when something is asked; `extension_offered` as this run left it.
    virtual app::FirstStart first_start(bool extension_offered) = 0;
    // The welcome window's install of one helper, run by a task of its own; false when none could start.
    virtual bool install_setup_helper(tools::ToolKind kind, std::shared_ptr<app::SetupInstallSlot> slot) = 0;
    // The JavaScript runtime looked for in `tools` and on the system, on a thread the core joins at exit.
    virtual void look_for_js_runtime(
        std::optional<std::filesystem::path> tools,
        std::shared_ptr<app::ResultSlot<std::optional<tools::FoundProgram>>> slot) = 0;
    // Which helpers `tools` holds, probed on a thread of `owner` and sent on `answer` with `tag`; a thread
    // that cannot start drops the sender.
    virtual void probe_setup_helpers(platform::OwnedThreads& owner,
                                     platform::Sender<app::HelperPresence> answer,
                                     std::filesystem::path tools, std::uint8_t tag) = 0;

    // -- extension: the browser extension page and window --
    // A new extension page: the installed-browser probe started (its list awaited up to 100 ms), the
    // integration's status asked on threads of its own, and what its buttons do (the host set-up, a
    // browser's program or the desktop opening an address).
    virtual app::ExtensionPageState extension_page_state() = 0;
    // Whether the extension is still to be offered: advanced integration on, never "Don't ask again", an
    // installed copy, and no extension seen yet.
    virtual bool extension_step_needed() const = 0;
};

}  // namespace kzo::window
