/*
 * Holds the behaviour the core's ports have on their own, before any service replaces them.
 * use_services starts from own_ports, lets the services fill in theirs and then stores both in the
 * core. Calls that could hold up the window go to a thread or runtime handed in by the caller, and
 * a thread that cannot start leaves a log line. Where a port has nothing to work with, such as no
 * desktop or no runtime, it answers with a refusal, an empty value or nothing at all.
 */
#include "app/core/core_services.hpp"

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "app/core/app_core.hpp"
#include "app/core/files/start_destination.hpp"
#include "app/core/intake/answers/recent_downloads.hpp"
#include "app/core/intake/upkeep/pac_fetch.hpp"
#include "app/core/setup/host_registration.hpp"
#include "app/core/update/release_check.hpp"
#include "app/core/update/report.hpp"
#include "app/core/view/links/link_helpers.hpp"
#include "app/core/view/links/links.hpp"
#include "cnl/receiver.hpp"
#include "engine/task/network_options.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/desktop/share_sheet.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/process.hpp"
#include "platform/runtime/thread.hpp"
#include "tools/helpers/helper_fetch.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kRepairLogTarget = "kzo_app::app";
}  // namespace

void SystemPort::repair_browser_integration(platform::OwnedThreads& owner) {
    // The namespace has to be spelled out: inside this method the bare name would find the method
    // itself. The same holds for the other methods here that pass on to a function of their own
    // name.
    auto started = owner.start("repair-browsers", [] { app::repair_browser_integration(); });
    if (!started)
        log::warn(kRepairLogTarget, "browser integration: not repaired, no thread for it: " +
                                        platform::thread_start_failure_text(started.error()));
}

void SystemPort::start_pac_fetch(const model::Settings& settings, const engine::DownloadOptions& own,
                                 platform::Runtime* runtime, std::shared_ptr<net::ProxyScripts> scripts) {
    // Downloads read the script once it is there.
    if (runtime) spawn_pac_fetch(settings.proxy_script, own, *runtime, std::move(scripts));
}

// Only 1 to 65535 is taken from the hook. "9000" gives 9000, while "0", "70000" or a text without
// a leading number, which atoi reads as 0, falls back to kCnlPort.
std::uint16_t ClickNLoadPort::default_cnl_port() {
    if (auto port = platform::test_hook("KZO_TEST_CNL_PORT")) {
        int value = std::atoi(port->c_str());
        if (value > 0 && value < 65536) return static_cast<std::uint16_t>(value);
    }
    return cnl::kCnlPort;
}

// An empty result means no failure: the receiver was switched off, was already running or has just
// started.
std::optional<cnl::CnlFailure> ClickNLoadPort::start_click_n_load(bool cnl_on, PendingCnl& pending) {
    if (!cnl_on) {
        // The receiver goes before the queue is emptied; the other way round, a post arriving in
        // between would leave its package behind.
        cnl_receiver_.reset();
        std::lock_guard lock(pending.mutex);
        pending.packages.clear();
        return std::nullopt;
    }
    auto* running = static_cast<cnl::CnlReceiver*>(cnl_receiver_.get());
    // A receiver that is held but has stopped does not count, so the next call replaces it with a
    // new one.
    if (running && running->running()) return std::nullopt;
    // The callback keeps a bare pointer to the queue, so `pending` must outlive the receiver.
    PendingCnl* queue = &pending;
    auto receiver = std::make_shared<cnl::CnlReceiver>(cnl_port, [queue](cnl::CnlPost post) {
        CnlPackage package;
        package.name = std::move(post.package);
        package.links = std::move(post.links);
        // Has to come before the passwords are moved into the package, after which the post's list
        // can't be relied on.
        if (!post.passwords.empty()) package.password = post.passwords.front();
        package.passwords = std::move(post.passwords);
        package.site = std::move(post.site);
        std::function<void()> repaint;
        {
            // The mutex covers only the copying of the callback, so accept_cnl_package is entered
            // with it free.
            std::lock_guard lock(queue->mutex);
            repaint = queue->repaint;
        }
        return accept_cnl_package(*queue, std::move(package), repaint);
    });
    // The old receiver is let go before the new one starts, as both are meant for the same port.
    // If the start fails, the member stays empty and a later call tries again.
    cnl_receiver_.reset();
    if (auto failure = receiver->start(true)) return failure;
    cnl_receiver_ = std::move(receiver);
    return std::nullopt;
}

std::optional<cnl::CnlFailure> ClickNLoadPort::click_n_load_stopped() {
    auto* running = static_cast<cnl::CnlReceiver*>(cnl_receiver_.get());
    if (!running) return std::nullopt;
    return running->take_stop_failure();
}

std::vector<std::string> SystemPort::links_in_text(std::string_view text) {
    const FoundLinks found = app::links_in_text(text);
    std::vector<std::string> out;
    out.reserve(found.size());
    // Each address is copied into a string of its own, because `found` ends with this call.
    for (std::size_t i = 0; i < found.size(); ++i) out.emplace_back(found.address(i));
    return out;
}

LinkFileRead SystemPort::read_link_file(const fs::path& path) {
    // Text from a file goes through this port's own links_in_text, so files and pasted text are
    // searched by the same rules.
    return app::read_link_file(path, [this](std::string_view text) { return links_in_text(text); });
}

void SystemPort::report_deletion_failures(AppFace* face, const std::vector<DeletionFailure>& failures) {
    if (face) app::report_deletion_failures(*face, failures);
}

bool DesktopPort::test_run() {
    return panel_test_run();
}

std::optional<std::string> TorrentPort::torrent_magnet_link(const model::Item& item) {
    if (!item.torrent) return std::nullopt;
    return as_magnet_link(item.url);
}

std::string hand_off_log_text(const HandOffFailure& failure) {
    using Kind = HandOffFailure::Kind;
    // Each kind returns its own text; only ClipboardFailed brings the words along in the failure.
    // The empty text after the switch is left for a value that is none of the named kinds.
    switch (failure.kind) {
        case Kind::NoDesktop:
            return "no desktop to hand it to";
        case Kind::ClipboardBusy:
            return "the clipboard is in use in KZO";
        case Kind::NoClipboard:
            return "no clipboard to put it on";
        case Kind::ClipboardFailed:
            return failure.clipboard_words;
        case Kind::NoSharing:
            return std::string(platform::share_refusal_text(platform::ShareRefusal::NotAvailable));
    }
    return {};
}

// Without a desktop both hand-offs refuse at once and leave the file untouched.
std::expected<void, HandOffFailure> DesktopPort::copy_file(const fs::path& /*file*/) {
    return std::unexpected(HandOffFailure{HandOffFailure::Kind::NoDesktop, {}});
}

std::expected<void, HandOffFailure> DesktopPort::share_file(const fs::path& /*file*/) {
    return std::unexpected(HandOffFailure{HandOffFailure::Kind::NoDesktop, {}});
}

// Null means that no check was started. Otherwise the slot is returned at once and shared with the
// check, which is still running.
std::shared_ptr<ProgramCheck> UpdatePort::start_program_check(const model::Settings& /*settings*/,
                                                              const engine::DownloadOptions& options,
                                                              platform::Runtime* runtime) {
    if (!runtime) return nullptr;
    // A test run asks only the feed it names, never the maker's.
    const bool named_feed = platform::env_var("KZO_UPDATE_FEED").has_value();
    // A test run with KZO_UPDATE_FEED set passes this line; one without it ends here, before any
    // request is made.
    if (!named_feed && (panel_test_run() || platform::offscreen_test_mode())) return nullptr;
    CheckInputs inputs;
    inputs.addresses = update_addresses_from_process();
    inputs.options = options;
    engine::set_user_agent(inputs.options, std::string(tools::kToolsUserAgent));
    // The time limits are set on the copy in `inputs`, so the caller's download options keep their
    // own.
    inputs.options.connection.connect_timeout = std::chrono::seconds(20);
    inputs.options.connection.read_timeout = std::chrono::seconds(20);
    inputs.kind = install_kind();
    auto slot = std::make_shared<ProgramCheck>();
    start_update_check(*runtime, std::move(inputs), slot);
    return slot;
}

void UpdatePort::report_problem(platform::OwnedThreads& owner, platform::Launches& launches) {
    // The report reads the system's facts, which the window thread does not wait for.
    auto started = owner.start("report-problem", [&launches] {
        const platform::OpenAddressResult opened = report_environment(launches);
        if (opened.outcome == platform::OpenAddressOutcome::Refused)
            log::warn("kzo_app::app", "the problem report wasn't opened");
    });
    if (!started)
        log::warn("kzo_app::app", "report-problem: no thread to run it on: " +
                                      platform::thread_start_failure_text(started.error()));
}

// Gives the ids of all items in the core's order, with no filter applied.
std::vector<std::uint64_t> OwnViews::visible_ids() {
    std::vector<std::uint64_t> out;
    out.reserve(core_.items().size());
    for (const model::Item& item : core_.items()) out.push_back(item.id);
    return out;
}

std::optional<engine::Snapshot> OwnViews::other_run_snapshot(std::uint64_t id) {
    auto it = core_.jobs.tasks.find(id);
    // A task without `other` is treated like an unknown id: there is no snapshot to give.
    if (it == core_.jobs.tasks.end() || !it->second.other) return std::nullopt;
    return it->second.other->run_snapshot();
}

CorePorts own_ports(AppCore& core) {
    CorePorts ports;
    ports.views = std::make_shared<OwnViews>(core);
    return ports;
}

// The ports are built anew each time, so none filled by earlier services remain; a port the new
// services leave alone keeps its default. With null services the core gets just its own ports and
// no torrent side for the speed limit.
void use_services(AppCore& core, std::shared_ptr<CoreServices> services) {
    CorePorts ports = own_ports(core);
    if (services) services->fill_ports(core.core_parts(), ports);
    // The services that run torrents take the torrents' part of the global speed limit.
    core.intake.speed_share.torrents = std::dynamic_pointer_cast<TorrentLimitSide>(services);
    core.services = std::move(services);
    core.ports = std::move(ports);
}

}  // namespace kzo::app
