/*
 * Serves the Options window and the category editor from the running core: it reports the present
 * state, starts tests and lookups in the background, and writes edited settings back. Slow work
 * goes to the core's workers or lookup threads, and several calls hand back a shared slot, job or
 * receiver that the window can look at on later frames. The remote methods find their server
 * through remote_server_of, and the pairing ones share a job whose lock settles whether a code is
 * made or withdrawn.
 */
#include "app/windowed/core_options_door.hpp"
#include "app/windowed/settings_edit.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/debrid/account_sign_in_job.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/remote/remote_link.hpp"
#include "app/core/settings/category_save.hpp"
#include "app/core/settings/settings_apply.hpp"
#include "app/core/setup/desktop_files.hpp"
#include "app/core/setup/integration_status.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/view/categories/categories.hpp"
#include "app/core/view/jobs/question.hpp"
#include "app/window/base/window_namespace.hpp"
#include "engine/task/network_options.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::window {

// Gives a pointer into the core's optional, or null when no editor is open. The pointer must not
// be kept past answer_category_editor, which empties that optional.
app::CategoryEditorState* CoreOptionsDoor::category_editor() {
    auto& open = core_.commands.category_editor;
    if (!open) return nullptr;
    // Fills the editor on first use, from the saved settings. A state without a category is handed
    // out as it is. The new state is complete before the assignment, so reading the category from
    // the state being replaced is fine.
    if (!open->loaded && open->category)
        open = app::category_editor_for(*core_.settings, *open->category, core_.default_download_folder);
    return &*open;
}

std::optional<model::CategoryKind> CoreOptionsDoor::answer_category_editor(bool save) {
    // Takes the editor out of the core before looking at the answer, so saving and cancelling both
    // close it. A second answer finds nothing and returns nullopt.
    auto open = std::exchange(core_.commands.category_editor, std::nullopt);
    if (!open || !save) return std::nullopt;
    model::CategoryKind saved;
    // The kind is set inside the callback, so the return below relies on the edit having run it by
    // then.
    edit_core_settings(core_, [&](model::Settings& s) {
        saved = app::apply_category_edit(s, *open, core_.default_download_folder);
    });
    return saved;
}

app::OptionsOpening CoreOptionsDoor::options_opening() const {
    // The braces pass a default CategoryKind, so the window gets that category's folder beside the
    // general download folder.
    return app::options_opening(*core_.settings,
                                app::category_folder(*core_.settings, {}, core_.default_download_folder),
                                core_.default_download_folder);
}

app::CompleteSnooze CoreOptionsDoor::completion_snooze() const {
    const std::int64_t now = platform::utc_secs(core_.clock->system_now());
    // A snooze that has run out is reported as a default one, while the stored value stays
    // untouched; end_completion_snooze is the call that changes it.
    return app::snooze_active(core_.completion.snooze, now) ? core_.completion.snooze : app::CompleteSnooze{};
}

void CoreOptionsDoor::end_completion_snooze() {
    app::end_snooze_by_hand(core_.command_context().settings, core_.completion);
}

std::shared_ptr<platform::Receiver<app::ToolSurvey>> CoreOptionsDoor::start_tool_survey() {
    return std::make_shared<platform::Receiver<app::ToolSurvey>>(
        app::start_tool_survey(core_.jobs.workers, *core_.settings));
}

void CoreOptionsDoor::confirm_options(const model::Settings& at_open, const model::Settings& edited,
                                      const app::OptionsTexts& texts) {
    // Passes the settings as they were at opening beside the edited ones, so the apply step has
    // both to compare.
    app::confirm_options(core_.settings_targets(), at_open, edited, texts);
}

std::shared_ptr<app::DnsTestSlot> CoreOptionsDoor::start_dns_test(net::DnsChoice choice,
                                                                  std::function<void()> done) {
    return app::start_dns_test(core_.jobs.lookup_threads, std::move(choice), app::dns_test_host(),
                               std::move(done));
}

std::shared_ptr<app::ConnectionTestSlot> CoreOptionsDoor::start_connection_test(
    const model::Settings& edited, std::vector<net::Adapter> adapters, std::function<void()> done) {
    // The options are built from the edited settings rather than the saved ones, so choices not
    // yet confirmed can be tried out.
    return app::start_connection_test(core_.jobs.lookup_threads,
                                      app::connection_test_options(edited, adapters, core_.network.scripts()),
                                      app::trace_page_address(), std::move(done));
}

void CoreOptionsDoor::check_7zip_program(std::filesystem::path path,
                                         std::shared_ptr<app::SevenZipCheckSlot> slot) {
    app::start_7zip_check(core_.jobs.lookup_threads, std::move(path), std::move(slot));
}

std::shared_ptr<platform::Receiver<app::SevenZipLookup>> CoreOptionsDoor::start_7zip_lookup() {
    return std::make_shared<platform::Receiver<app::SevenZipLookup>>(
        app::start_7zip_lookup(core_.jobs.lookup_threads));
}

namespace {
// Null when there is no remote control or when it is not a RemoteLink, as dynamic_cast gives null
// in both cases. The server is reached through the link, so a worker using this pointer must hold
// the link too; start_pairing_job does so by copying the shared pointer.
remote::RemoteServer* remote_server_of(const app::AppCore& core) {
    auto* link = dynamic_cast<app::RemoteLink*>(core.intake.remote_control.get());
    return link != nullptr ? &link->server() : nullptr;
}
}  // namespace

std::optional<app::RemoteView> CoreOptionsDoor::remote_view() const {
    remote::RemoteServer* server = remote_server_of(core_);
    // The empty optional keeps a missing server apart from a running one that has no paired
    // devices.
    if (server == nullptr) return std::nullopt;
    return app::RemoteView{server->read_remote_status(), server->list_remote_addresses(),
                           server->read_remote_fingerprint(), server->list_paired_devices()};
}

namespace {
// On a worker: the settings put into force (a start may make a certificate), then the code, unless the
// window went first. The window's half-second repaints show the result.
std::shared_ptr<app::PairingCodeJob> start_pairing_job(app::AppCore& core, remote::RemoteServer& server,
                                                       std::optional<model::Settings> edited) {
    auto job = std::make_shared<app::PairingCodeJob>();
    // The worker keeps what it calls, whatever the core drops meanwhile.
    auto body = [remote = core.ports.remote, link = core.intake.remote_control, &server, job,
                 edited = std::move(edited)] {
        // Holds the lock just for the read. It is free again while remote control starts, so a
        // window being closed does not wait for a slow start.
        const auto withdrawn = [&job] {
            std::lock_guard lock(job->lock);
            return job->withdrawn;
        };
        // With no edited settings, as from new_pairing_code, the start is skipped and the job goes
        // straight to the code.
        if (edited && remote && !withdrawn()) remote->start_remote_control(*edited);
        {
            // Tested again because the window may have closed during the start. Test and making
            // share one hold of the lock: either the withdrawal comes first and no code is made,
            // or it waits and then clears the code just made.
            std::lock_guard lock(job->lock);
            if (!job->withdrawn) (void)server.make_pairing_code();
        }
        // Set on the withdrawn path as well, so whoever watches the job sees it end.
        job->done = true;
    };
    // Without a thread the body does not run, so done is set here in its place; otherwise the job
    // would look unfinished for good.
    if (const auto started = core.jobs.workers.start("pairing", body); !started) {
        log::warn("kzo_app::remote", "pairing: no thread to make the code on: " +
                                         platform::thread_start_failure_text(started.error()));
        job->done = true;
    }
    return job;
}
}  // namespace

std::shared_ptr<app::PairingCodeJob> CoreOptionsDoor::start_remote_pairing(const model::Settings& edited) {
    remote::RemoteServer* server = remote_server_of(core_);
    if (server == nullptr) return nullptr;
    // The settings are copied into the job, so the window can go on editing while the worker runs.
    return start_pairing_job(core_, *server, edited);
}

std::optional<app::PairingWindowView> CoreOptionsDoor::pairing_view() const {
    remote::RemoteServer* server = remote_server_of(core_);
    if (server == nullptr) return std::nullopt;
    return app::pairing_window_view(server->list_remote_addresses(), server->read_pairing_state());
}

std::shared_ptr<app::PairingCodeJob> CoreOptionsDoor::new_pairing_code() {
    remote::RemoteServer* server = remote_server_of(core_);
    if (server == nullptr) return nullptr;
    return start_pairing_job(core_, *server, std::nullopt);
}

void CoreOptionsDoor::withdraw_pairing_code(const std::shared_ptr<app::PairingCodeJob>& job) {
    // A null job skips the flag and leaves just the clearing. The flag must be set before the code
    // is cleared: in the other order the worker could make a new code in between, and that code
    // would stay.
    if (job) {
        std::lock_guard lock(job->lock);
        job->withdrawn = true;
    }
    if (remote::RemoteServer* server = remote_server_of(core_)) server->clear_pairing_code();
}

void CoreOptionsDoor::forget_remote_device(const std::string& id) {
    if (remote::RemoteServer* server = remote_server_of(core_)) server->remove_paired_device(id);
}

std::vector<net::Adapter> CoreOptionsDoor::network_adapters() const {
    return net::list_adapters();
}

void CoreOptionsDoor::play_sound(const std::filesystem::path& file) {
    core_.ports.desktop->play_sound(file);
}

app::SignInStore CoreOptionsDoor::sign_in_store() {
    return app::sign_in_store(core_.jobs.workers, model::keychain_handle(), core_.secrets_in_list);
}

bool CoreOptionsDoor::account_sign_in_listed(const model::DebridAccount& account) {
    return app::account_entry_listed(*model::keychain_handle(), account);
}

void CoreOptionsDoor::start_account_sign_in(app::AccountSignInRequest request) {
    app::start_account_sign_in(core_.jobs.lookup_threads, core_.jobs.closing, std::move(request),
                               core_.network.own_request_options());
}

app::BrowserTestRequest CoreOptionsDoor::browser_test_request(bool advanced) {
    app::BrowserTestRequest r;
    r.check = app::integration_status;
    r.advanced = advanced;
    // Either a portable copy or a run from the temporary folder is enough to withhold the setup.
    r.setup_offered = !core_.portable && !app::runs_from_temp_folder();
    r.generation = app::status_generation;
    const app::Repaint repaint = core_.repaint_fn();
    // The door lives for one frame; the button is pressed in a later one.
    r.start_setup = [threads = &core_.jobs.lookup_threads, repaint] {
        app::start_host_setup(*threads, repaint);
    };
    r.wake = repaint;
    // Points into the core, as the capture in start_setup does, so the request must not outlive
    // the core.
    r.threads = &core_.jobs.lookup_threads;
    return r;
}

}  // namespace kzo::window
