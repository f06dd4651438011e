/*
 * Keeps the application core and its services in one object that the window loop drives through
 * `LoopCore`. `build` makes the services, then the core from them, and joins the two; the loop
 * pass, the door, the counts and the exit question then work on that core until `stop` takes both
 * down. Those four use the core unchecked, so `build` has to come before them. The object lives on
 * the stack of `run_windowed_program` and so outlasts the whole `run_window` call.
 */
#include "app/windowed/windowed_program.hpp"

#include <expected>
#include <filesystem>
#include <memory>

#include "app/core/app_core.hpp"
#include "app/core/intake/panel/panel_files.hpp"
#include "app/core/loop_pass.hpp"
#include "app/core/program/program_services.hpp"
#include "app/core/shutdown.hpp"
#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_face.hpp"
#include "app/window/main/looks/look_follow.hpp"
#include "app/window/main/start/loop_core.hpp"
#include "app/window/main/start/run_window.hpp"
#include "app/windowed/core_window_model.hpp"
#include "app/windowed/window_follow.hpp"
#include "platform/files/known_folders.hpp"
#include "ui/icons/browser_icons.hpp"

namespace kzo::window {

namespace {

// The application object with the services the window's program hands it (the headless server's torrents,
// helper updates and phone remote control, and the desktop's file actions).
class ProgramCore final : public LoopCore {
  public:
    void build(LoopCoreParts parts) override {
        services_ = app::make_program_services(
            parts.runtime, parts.request_tx, [face = parts.face] { face->request_repaint(); },
            {.desktop = true,
             .remote_hosts = std::nullopt,
             .browser_icons = [](std::string_view key,
                                 std::uint32_t px) { return browser_file_icon(key, px); },
             .window_follow = x11_window_follow(platform::env_var("DISPLAY").value_or(""))});
        app::BuildOptions build;
        build.services = services_->services;
        app::recognise_portable_copy(build);
        // The requests and the store are moved out of `parts` here, so nothing below may read
        // them.
        core_ = app::build_app_state(parts.face, parts.runtime, std::move(parts.requests), parts.request_tx,
                                     std::move(parts.store), parts.mode, std::move(build));
        app::attach_program_services(*core_, *services_);
        // The saved look (or KZO_THEME's) before the first frame draws.
        apply_theme_choice(app::theme_name_override(core_->settings->theme), core_->repaint_fn());
    }

    // The door lives only for this call: `use` must not keep the reference.
    void with_door(WindowFace* face, const std::function<void(WindowModel&)>& use) override {
        CoreWindowModel door(*core_, face);
        use(door);
    }

    void run_loop_pass() override { app::run_loop_pass(core_->intake_context()); }

    bool exit_requested() const override { return core_->commands.exit_requested; }

    CoreCounts counts() const override {
        return {.downloads = core_->items().size(),
                .running = core_->jobs.tasks.size(),
                .queues = core_->queues().size()};
    }

    void set_file_clipboard(FileClipboard writer) override {
        // An empty writer is passed on as empty; wrapped in the lambda below, it would look set
        // and throw when called.
        if (!writer) {
            app::set_file_clipboard_writer({});
            return;
        }
        app::set_file_clipboard_writer([writer = std::move(writer)](const std::filesystem::path& file)
                                           -> std::expected<void, app::ClipboardError> {
            auto done = writer(file);
            if (!done)
                return std::unexpected(
                    app::ClipboardError{app::ClipboardError::Kind::Failed, std::move(done.error())});
            return {};
        });
    }

    void stop(std::optional<Deadline> deadline) override {
        // Makes a second stop, or one before `build`, do nothing.
        if (!core_) return;
        // The list is saved while core and services are both still whole; the services stop before
        // the core shuts down, and the core is destroyed before them.
        app::save_list_before_stop(*core_, deadline);
        app::stop_program_services(*services_);
        app::shutdown_app(*core_, deadline);
        core_.reset();
        services_.reset();
    }

  private:
    // Declared before the core, so that destruction without a `stop` also drops the core first.
    std::optional<app::ProgramServiceSet> services_;
    std::unique_ptr<app::AppCore> core_;
};

}  // namespace

int run_windowed_program(const std::vector<std::string>& arguments) {
    ProgramCore core;
    return run_window(arguments, core);
}

}  // namespace kzo::window
