/*
 * Turns what the file, address, ZIP and batch windows ask into calls on the app functions that do
 * the work, handing each the parts of the core it needs. Questions read the core's live state,
 * while actions go through the intake context, the command context or the starter, fetched again
 * for each call and not kept here. File probes and ZIP reads answer through shared slots. Before
 * either begins, the login typed for the same address is looked up among the intake's file info
 * windows.
 */
#include "app/windowed/core_file_info_door.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/commands/queue_pick.hpp"
#include "app/core/grabber/handover.hpp"
#include "app/core/intake/handoffs/file_info_links.hpp"
#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/intake/handoffs/window_links.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/extraction_queue.hpp"
#include "app/core/remote/remote_link.hpp"
#include "app/core/setup/desktop_files.hpp"
#include "app/core/tick/cert_answers.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/view/jobs/question.hpp"
#include "app/core/view/links/entered_address.hpp"
#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

void CoreFileInfoDoor::add_entered_address(const std::string& address,
                                           const std::optional<app::EnteredLogin>& login) {
    // An address that is not accepted ends the call here, before the history or the intake is
    // touched.
    std::optional<net::Url> url = app::accepted_entered_address(address);
    if (!url) return;
    // The history text is made from the accepted URL alone; a login given separately is not passed
    // to it and joins the address only in the request below.
    app::change_settings(
        core_, [&](model::Settings& s) { app::add_to_history(s.url_history, app::history_text(*url)); });
    ipc::IpcRequest request;
    // The request carries the Add URL client name, then takes the same intake path as other window
    // links.
    request.client = std::string(app::kAddUrlClient);
    request.url = login ? app::address_with_login(*url, *login) : url->serialize();
    (void)app::take_window_links(core_.intake_context().links(), std::move(request));
}

void CoreFileInfoDoor::show_path_in_folder(const std::filesystem::path& path, bool moved_away) {
    app::show_in_folder_on_thread(core_.jobs.workers, path, moved_away);
}

const app::PendingQueuePick* CoreFileInfoDoor::queue_pick_question() const {
    // The pointer leads into the core's own optional, so it must not be kept past an answer or
    // anything else that resets or replaces the pick. It is null while no pick is pending.
    const auto& pick = core_.commands.starting.queue_pick;
    return pick ? &*pick : nullptr;
}

void CoreFileInfoDoor::answer_queue_pick(std::optional<app::QueueChoice> choice) {
    // The context is held in a local because both its store and its tell are used in the call
    // below. An empty choice is passed on as it is, for the core to interpret.
    const app::CommandContext ctx = core_.command_context();
    app::answer_queue_pick(ctx.store, *core_.settings, core_.ports, ctx.tell, choice);
}

const app::CertQuestion* CoreFileInfoDoor::cert_question() const {
    return app::current_cert_question(core_.tick);
}

void CoreFileInfoDoor::answer_cert_question(app::CertAnswer answer) {
    app::answer_cert_question(core_.command_context().starter(), core_.tick, answer);
}

void CoreFileInfoDoor::make_folder(const std::shared_ptr<FolderSlot>& slot,
                                   const std::filesystem::path& folder, std::function<void()> redraw) {
    (void)app::ask<std::filesystem::path, std::optional<app::FolderNotMade>>(
        core_.jobs.workers, slot, folder, app::kForever, app::create_folder_answer, std::move(redraw));
}

std::optional<std::string> CoreFileInfoDoor::debrid_label_for(const std::string& address) const {
    return app::debrid_label_for_link(*core_.settings, *core_.ports.debrid, address);
}

const std::vector<app::WaitingLink>& CoreFileInfoDoor::file_info_links() const {
    // Hands out the intake's own list, not a copy. References and iterators into it can dangle
    // once a call such as close_file_info changes the intake, so read it afresh afterwards.
    return core_.intake.file_info_windows;
}

std::size_t CoreFileInfoDoor::file_info_waiting() const {
    return core_.intake.waiting_handoffs.size();
}

std::shared_ptr<app::FileProbeSlot> CoreFileInfoDoor::probe_file(
    const std::string& address, const ipc::IpcRequest& request, bool no_debrid,
    const std::vector<app::CertAllowance>& allowed) {
    // The login typed with a window's address goes with that address only.
    std::optional<app::Login> login;
    // The loop does not stop at the first match, so the last window with this address and a login
    // wins. With two windows on one address holding logins A and B in that order, B is used; a
    // third without a login leaves B in place. With no match the probe goes out with an empty
    // login.
    for (const app::WaitingLink& link : core_.intake.file_info_windows)
        if (link.url == address && link.login) login = link.login;
    const app::CommandContext ctx = core_.command_context();
    return app::spawn_file_probe(ctx.reach, ctx.settings, *ctx.store.clock, *ctx.ports.debrid, ctx.tell.face,
                                 address, request, no_debrid, allowed, login);
}

std::optional<std::string> CoreFileInfoDoor::debrid_service_for(const std::string& address) const {
    const std::optional<net::Url> url = net::Url::parse(address);
    // Both checks come before the debrid port is asked, so an address that does not parse, or
    // debrid being switched off, costs no account look-up.
    if (!url || !core_.settings->debrid_on) return std::nullopt;
    // Asked each frame: by the host lists there now, never waiting for those on their way.
    const std::optional<app::DebridAccountFound> found =
        core_.ports.debrid->debrid_account_for(*core_.settings, *url);
    if (!found) return std::nullopt;
    return found->service;
}

model::CategoryKind CoreFileInfoDoor::category_of_file(std::string_view name) const {
    // A name the system port has no category for gets the value-initialized CategoryKind, so
    // callers always receive a category.
    return core_.ports.system->category_for_file_name(name).value_or(model::CategoryKind{});
}

std::optional<std::uint64_t> CoreFileInfoDoor::add_file_info_download(app::FileInfoDecision decision) {
    return app::add_file_info_download(core_.intake_context().links(), std::move(decision));
}

void CoreFileInfoDoor::close_file_info(std::uint32_t number, bool waiting_too) {
    app::close_file_info(core_.intake, core_.command_context().store, core_.face, number, waiting_too);
}

std::optional<std::uint64_t> CoreFileInfoDoor::start_file_info_now(const app::FileInfoDecision& decision) {
    // Uses the starter, where closing and dropping need only the store.
    return app::start_file_info_at_once(core_.intake, core_.command_context().starter(), decision);
}

void CoreFileInfoDoor::drop_file_info_download(std::uint32_t number) {
    app::drop_file_info_download(core_.intake, core_.command_context().store, number);
}

void CoreFileInfoDoor::carry_out_file_info_retargets() {
    app::carry_out_file_info_retargets(core_.intake, core_.starter(), core_.tell());
}

namespace {

// The login typed with a window's address goes with that address only.
app::ZipReadAsk with_login(const std::vector<app::WaitingLink>& windows, app::ZipReadAsk ask) {
    // The ask is taken by value, so the window's own copy stays without the login. As in
    // probe_file, the last matching window with a login wins, and without a match any login
    // already in the ask is kept.
    for (const app::WaitingLink& link : windows)
        if (link.url == ask.address && link.login) ask.login = link.login;
    return ask;
}

}  // namespace

std::shared_ptr<app::ZipLookSlot> CoreFileInfoDoor::look_inside_zip(const app::ZipReadAsk& ask) {
    const app::CommandContext ctx = core_.command_context();
    // Takes the same reach, settings, clock and debrid port as probe_file, so the look inside goes
    // out under the same conditions as the probe.
    return app::look_inside_zip(ctx.reach, ctx.settings, *ctx.store.clock, *ctx.ports.debrid, ctx.tell.face,
                                with_login(core_.intake.file_info_windows, ask));
}

std::shared_ptr<app::ZipListingSlot> CoreFileInfoDoor::read_zip_preview(const app::ZipReadAsk& ask) {
    const app::CommandContext ctx = core_.command_context();
    return app::read_zip_preview(ctx.reach, ctx.settings, *ctx.store.clock, *ctx.ports.debrid, ctx.tell.face,
                                 with_login(core_.intake.file_info_windows, ask));
}

std::vector<std::uint64_t> CoreFileInfoDoor::add_batch_downloads(const std::vector<std::string>& addresses,
                                                                 const std::optional<app::Login>& login,
                                                                 std::string_view folder) {
    const app::Starter st = core_.starter();
    // The default download folder goes along beside the chosen one, so the batch code has both at
    // hand when it places the files.
    return app::finish_batch(st.store, st.settings, *st.ports.system, addresses, login, folder,
                             core_.default_download_folder);
}

}  // namespace kzo::window
